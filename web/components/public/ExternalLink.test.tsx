import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { openExternalUrl } from "@/runtime/bridge/open-external-url";
import { ExternalLink } from "./ExternalLink";

vi.mock("@/runtime/bridge/open-external-url", () => ({ openExternalUrl: vi.fn() }));

describe("ExternalLink", () => {
  it.each([
    { name: "the system opener takes the address", opened: true, windowOpened: false },
    { name: "no opener takes it: a new window instead", opened: false, windowOpened: true },
  ])("$name", async ({ opened, windowOpened }) => {
    vi.mocked(openExternalUrl).mockImplementation(() =>
      opened ? Promise.resolve() : Promise.reject(new Error("no opener")),
    );
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    render(<ExternalLink href="mailto:privacidad@tallyvine.com">privacidad@tallyvine.com</ExternalLink>);
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    fireEvent(screen.getByRole("link"), click);
    expect(click.defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(openExternalUrl).toHaveBeenCalledWith("mailto:privacidad@tallyvine.com"));
    await vi.waitFor(() => expect(open.mock.calls.length).toBe(windowOpened ? 1 : 0));
    if (windowOpened)
      expect(open).toHaveBeenCalledWith("mailto:privacidad@tallyvine.com", "_blank", "noopener,noreferrer");
  });
});
