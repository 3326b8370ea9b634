import type { ReactNode } from "react";

/** The start page is dark whatever theme the user chose. */
export default function DesktopStartLayout({ children }: { children: ReactNode }) {
  return (
    <div className="dark" style={{ colorScheme: "dark" }}>
      {children}
    </div>
  );
}
