// The line icons of the sign-in and registration pages, drawn inline (24-unit grid,
// 2-unit round strokes in the current colour) so that the pages need no icon library.
import type { ReactNode } from "react";

export interface IconProps {
  className?: string;
}

function LineIcon({ className = "h-4 w-4", children }: IconProps & { children: ReactNode }) {
  return (
    <svg
      aria-hidden="true"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      className={className}
    >
      {children}
    </svg>
  );
}

export const ArrowLeftIcon = ({ className }: IconProps) => (
  <LineIcon className={className}>
    <path d="m12 19-7-7 7-7M19 12H5" />
  </LineIcon>
);

export const ArrowRightIcon = ({ className }: IconProps) => (
  <LineIcon className={className}>
    <path d="M5 12h14m-7-7 7 7-7 7" />
  </LineIcon>
);

export const ExternalLinkIcon = ({ className }: IconProps) => (
  <LineIcon className={className}>
    <path d="M15 3h6v6M10 14 21 3M18 13v6a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h6" />
  </LineIcon>
);

/** A spinner; give it "animate-spin". */
export const SpinnerIcon = ({ className }: IconProps) => (
  <LineIcon className={className}>
    <path d="M21 12a9 9 0 1 1-6.219-8.56" />
  </LineIcon>
);

export const LockIcon = ({ className }: IconProps) => (
  <LineIcon className={className}>
    <rect width="18" height="11" x="3" y="11" rx="2" ry="2" />
    <path d="M7 11V7a5 5 0 0 1 10 0v4" />
  </LineIcon>
);

export const MailIcon = ({ className }: IconProps) => (
  <LineIcon className={className}>
    <path d="m22 7-8.991 5.727a2 2 0 0 1-2.009 0L2 7" />
    <rect x="2" y="4" width="20" height="16" rx="2" />
  </LineIcon>
);

export const BadgeCheckIcon = ({ className }: IconProps) => (
  <LineIcon className={className}>
    <path d="M3.85 8.62a4 4 0 0 1 4.78-4.77 4 4 0 0 1 6.74 0 4 4 0 0 1 4.78 4.78 4 4 0 0 1 0 6.74 4 4 0 0 1-4.77 4.78 4 4 0 0 1-6.75 0 4 4 0 0 1-4.78-4.77 4 4 0 0 1 0-6.76Z" />
    <path d="m9 12 2 2 4-4" />
  </LineIcon>
);

export const BuildingIcon = ({ className }: IconProps) => (
  <LineIcon className={className}>
    <path d="M10 12h4M10 8h4M14 21v-3a2 2 0 0 0-4 0v3M6 10H4a2 2 0 0 0-2 2v7a2 2 0 0 0 2 2h16a2 2 0 0 0 2-2V9a2 2 0 0 0-2-2h-2M6 21V5a2 2 0 0 1 2-2h8a2 2 0 0 1 2 2v16" />
  </LineIcon>
);

export const ShieldCheckIcon = ({ className }: IconProps) => (
  <LineIcon className={className}>
    <path d="M20 13c0 5-3.5 7.5-7.66 8.95a1 1 0 0 1-.67-.01C7.5 20.5 4 18 4 13V6a1 1 0 0 1 1-1c2 0 4.5-1.2 6.24-2.72a1.17 1.17 0 0 1 1.52 0C14.51 3.81 17 5 19 5a1 1 0 0 1 1 1z" />
    <path d="m9 12 2 2 4-4" />
  </LineIcon>
);

export const MonitorSmartphoneIcon = ({ className }: IconProps) => (
  <LineIcon className={className}>
    <path d="M18 8V6a2 2 0 0 0-2-2H4a2 2 0 0 0-2 2v7a2 2 0 0 0 2 2h8M10 19v-3.96 3.15M7 19h5" />
    <rect width="6" height="10" x="16" y="12" rx="2" />
  </LineIcon>
);

export const TruckIcon = ({ className }: IconProps) => (
  <LineIcon className={className}>
    <path d="M14 18V6a2 2 0 0 0-2-2H4a2 2 0 0 0-2 2v11a1 1 0 0 0 1 1h2M15 18H9M19 18h2a1 1 0 0 0 1-1v-3.65a1 1 0 0 0-.22-.624l-3.48-4.35A1 1 0 0 0 17.52 8H14" />
    <circle cx="17" cy="18" r="2" />
    <circle cx="7" cy="18" r="2" />
  </LineIcon>
);

export const KeyIcon = ({ className }: IconProps) => (
  <LineIcon className={className}>
    <path d="M2.586 17.414A2 2 0 0 0 2 18.828V21a1 1 0 0 0 1 1h3a1 1 0 0 0 1-1v-1a1 1 0 0 1 1-1h1a1 1 0 0 0 1-1v-1a1 1 0 0 1 1-1h.172a2 2 0 0 0 1.414-.586l.814-.814a6.5 6.5 0 1 0-4-4z" />
    <circle cx="16.5" cy="7.5" r=".5" fill="currentColor" />
  </LineIcon>
);

export const UsersIcon = ({ className }: IconProps) => (
  <LineIcon className={className}>
    <path d="M16 21v-2a4 4 0 0 0-4-4H6a4 4 0 0 0-4 4v2M16 3.128a4 4 0 0 1 0 7.744M22 21v-2a4 4 0 0 0-3-3.87" />
    <circle cx="9" cy="7" r="4" />
  </LineIcon>
);
