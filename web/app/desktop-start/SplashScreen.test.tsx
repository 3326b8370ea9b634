import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import Page from "./page";
import SplashScreen, { loadTaglines } from "./SplashScreen";
import { TAGLINES } from "./taglines";
import { useSplashTimers } from "./use-splash-timers";

const router = vi.hoisted(() => ({ replace: vi.fn(), push: vi.fn(), prefetch: vi.fn() }));
vi.mock("next/navigation", () => ({ useRouter: () => router }));
vi.mock("@/lib/supabase/client", () => ({ createClient: vi.fn() }));

beforeAll(async () => {
  // The taglines after the first load with the page; here they are in from the start.
  await loadTaglines();
});

beforeEach(() => {
  router.replace.mockClear();
  router.prefetch.mockClear();
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

function advance(ms: number) {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
}

describe("splash timers", () => {
  it("rotates the ten taglines every 1800 ms and starts over", () => {
    const { result } = renderHook(() => useSplashTimers(() => {}));
    expect([result.current.tagline, result.current.previousTagline]).toEqual([0, null]);
    act(() => result.current.skip()); // the rotation goes on while the page fades out
    advance(1799);
    expect(result.current.tagline).toBe(0);
    advance(1);
    expect([result.current.tagline, result.current.previousTagline]).toEqual([1, 0]);
    advance(1800 * 9);
    expect([result.current.tagline, result.current.previousTagline]).toEqual([0, 9]);
  });

  it("grows the dots every 450 ms up to three and empties them", () => {
    const { result } = renderHook(() => useSplashTimers(() => {}));
    const seen = [result.current.dots];
    for (let i = 0; i < 5; i += 1) {
      advance(450);
      seen.push(result.current.dots);
    }
    expect(seen).toEqual(["", ".", "..", "...", "", "."]);
  });

  it("moves the progress with the time since mounting and finishes at 2600 ms, leaving 300 ms later", () => {
    const done = vi.fn();
    const { result } = renderHook(() => useSplashTimers(done));
    advance(1300);
    expect(result.current.progress).toBe(50);
    advance(1250);
    expect(result.current.leaving).toBe(false);
    advance(50);
    expect(result.current.progress).toBe(100);
    expect(result.current.leaving).toBe(true);
    advance(299);
    expect(done).not.toHaveBeenCalled();
    advance(1);
    expect(done).toHaveBeenCalledOnce();
    advance(10_000);
    expect(done).toHaveBeenCalledOnce();
  });

  it("stops every timer when the page goes away", () => {
    const done = vi.fn();
    const { unmount, result } = renderHook(() => useSplashTimers(done));
    advance(1000);
    act(() => result.current.skip());
    unmount();
    expect(vi.getTimerCount()).toBe(0);
    advance(10_000);
    expect(done).not.toHaveBeenCalled();
  });
});

describe("SplashScreen", () => {
  it("goes to the session check about 2.9 s after the start with no click", () => {
    render(<SplashScreen />);
    advance(2899);
    expect(router.replace).not.toHaveBeenCalled();
    advance(1);
    expect(router.replace).toHaveBeenCalledExactlyOnceWith("/app-entry");
  });

  it("fetches the session check's route while it plays", () => {
    render(<SplashScreen />);
    expect(router.prefetch).toHaveBeenCalledWith("/app-entry");
  });

  it.each([700, 1500])("offers Omitir from 700 ms on; skipping at %i ms leaves 300 ms later", (at) => {
    const { container } = render(<SplashScreen />);
    advance(699);
    expect(screen.queryByRole("button", { name: "Omitir" })).toBeNull();
    advance(at - 699);
    fireEvent.click(screen.getByRole("button", { name: "Omitir" }));
    expect(container.firstElementChild?.classList.contains("tallyvine-splash-leaving")).toBe(true);
    advance(299);
    expect(router.replace).not.toHaveBeenCalled();
    advance(1);
    expect(router.replace).toHaveBeenCalledExactlyOnceWith("/app-entry");
    advance(5000);
    expect(router.replace).toHaveBeenCalledOnce();
  });

  it("shows the caption, the emblem, the status line and the tagline with the line beneath it", () => {
    render(<Page />);
    expect(
      document.querySelector(".tallyvine-splash-content > .tallyvine-splash-emblem img")?.getAttribute("src"),
    ).toBe("/tallyvine-icon.png");
    expect(document.querySelectorAll(".tallyvine-splash > .tallyvine-splash-glow")).toHaveLength(2);
    const caption = document.querySelector(".tallyvine-splash-caption");
    expect(caption?.textContent).toBe("Tallyvine \u00a0Negocios");
    expect(screen.getByText("Iniciando")).toBeTruthy();
    expect(screen.getByText(TAGLINES[0][0])).toBeTruthy();
    expect(screen.getByText(TAGLINES[0][1])).toBeTruthy();
    advance(1800);
    // The old line leaves while the new one enters.
    expect(screen.getByText(TAGLINES[0][0]).closest("p")?.className).toContain("tallyvine-splash-line-leave");
    expect(screen.getByText(TAGLINES[1][0]).closest("p")?.className).toContain("tallyvine-splash-line-enter");
  });
});
