"use client";

import { DesktopBridgeLoader } from "@/runtime/bridge/DesktopBridgeLoader";
import NetworkStatusToasts from "./NetworkStatusToasts";
import OfflineBanner from "./OfflineBanner";
import PlanLimitNoticeModal from "./PlanLimitNoticeModal";
import ServerActionVersionGuard from "./ServerActionVersionGuard";
import Toaster from "./Toaster";

/**
 * The client-only pieces of AppRuntime in their order, the desktop bridge first;
 * one chunk, loaded after the page mounts. The bridge's loader then fetches the
 * bridge itself.
 */
export default function RuntimePieces() {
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
