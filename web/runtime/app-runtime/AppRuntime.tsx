"use client";

import dynamic from "next/dynamic";

// Each piece is its own lazily loaded chunk, rendered in the page only and never
// pre-rendered: they read browser state (connection, storage, the window's fetch)
// that does not exist at build time, and keeping them out of the first chunks keeps
// the start page light.

// Slot 1: DesktopBridgeLoader (the desktop bridge) mounts here, ahead of the other
// pieces, once it exists.
const OfflineBanner = dynamic(() => import("./OfflineBanner"), { ssr: false });
const ServerActionVersionGuard = dynamic(() => import("./ServerActionVersionGuard"), { ssr: false });
const PlanLimitNoticeModal = dynamic(() => import("./PlanLimitNoticeModal"), { ssr: false });
const Toaster = dynamic(() => import("./Toaster"), { ssr: false });
const NetworkStatusToasts = dynamic(() => import("./NetworkStatusToasts"), { ssr: false });

/** The application-wide client-only pieces of every page. */
export function AppRuntime() {
  return (
    <>
      {/* Slot 1: <DesktopBridgeLoader /> */}
      <OfflineBanner />
      <ServerActionVersionGuard />
      <PlanLimitNoticeModal />
      <Toaster />
      <NetworkStatusToasts />
    </>
  );
}
