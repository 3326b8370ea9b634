"use client";

import dynamic from "next/dynamic";
import { DesktopBridgeLoader } from "@/runtime/bridge/DesktopBridgeLoader";

// Each piece is its own lazily loaded chunk, rendered in the page only and never
// pre-rendered: they read browser state (connection, storage, the window's fetch)
// that does not exist at build time, and keeping them out of the first chunks keeps
// the start page light.

// The desktop bridge comes first. Its loader is a few lines that import the bridge
// itself once the page has mounted, so it needs no lazy wrapper of its own.
const OfflineBanner = dynamic(() => import("./OfflineBanner"), { ssr: false });
const ServerActionVersionGuard = dynamic(() => import("./ServerActionVersionGuard"), { ssr: false });
const PlanLimitNoticeModal = dynamic(() => import("./PlanLimitNoticeModal"), { ssr: false });
const Toaster = dynamic(() => import("./Toaster"), { ssr: false });
const NetworkStatusToasts = dynamic(() => import("./NetworkStatusToasts"), { ssr: false });

/** The application-wide client-only pieces of every page. */
export function AppRuntime() {
  return (
    <>
      <DesktopBridgeLoader />
      <OfflineBanner />
      <ServerActionVersionGuard />
      <PlanLimitNoticeModal />
      <Toaster />
      <NetworkStatusToasts />
    </>
  );
}
