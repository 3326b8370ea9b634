import AppEntry from "./AppEntry";

export default function Page() {
  return <AppEntry />;
}
