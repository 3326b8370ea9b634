"use client";

import { lazy, Suspense, useEffect, useState, type ComponentType, type LazyExoticComponent } from "react";
import { DesktopBridgeLoader } from "@/runtime/bridge/DesktopBridgeLoader";

// Each piece is its own lazily loaded chunk, rendered in the page only and never
// pre-rendered: they read browser state (connection, storage, the window's fetch)
// that does not exist at build time, and keeping them out of the first chunks keeps
// the start page light. React's own lazy components do this without the
// framework's dynamic-import wrapper, whose code would otherwise ship with every page.

function Nothing() {
  return null;
}

function piece(load: () => Promise<{ default: ComponentType }>): LazyExoticComponent<ComponentType> {
  // These pieces are best effort: a chunk that fails to load leaves the page as it is.
  return lazy(() => load().catch(() => ({ default: Nothing })));
}

const OfflineBanner = piece(() => import("./OfflineBanner"));
const ServerActionVersionGuard = piece(() => import("./ServerActionVersionGuard"));
const PlanLimitNoticeModal = piece(() => import("./PlanLimitNoticeModal"));
const Toaster = piece(() => import("./Toaster"));
const NetworkStatusToasts = piece(() => import("./NetworkStatusToasts"));

const PIECES = [OfflineBanner, ServerActionVersionGuard, PlanLimitNoticeModal, Toaster, NetworkStatusToasts];

/** The application-wide client-only pieces of every page. */
export function AppRuntime() {
  const [mounted, setMounted] = useState(false);
  useEffect(() => setMounted(true), []);
  return (
    <>
      {/* The desktop bridge comes first. Its loader is a few lines that import the
          bridge itself once the page has mounted. */}
      <DesktopBridgeLoader />
      {mounted &&
        PIECES.map((Piece, index) => (
          // One boundary each, so a slow chunk holds back only its own piece.
          <Suspense key={index} fallback={null}>
            <Piece />
          </Suspense>
        ))}
    </>
  );
}
