// window.alert and window.confirm through the shell's native dialogs.
import type { ShellApi } from "./types";

export function installDialogs(win: Window, shell: ShellApi | undefined): void {
  if (!shell) return;
  win.alert = (message?: unknown) => {
    shell.invoke("dialog.message", { message: message === undefined ? "" : String(message) }).catch(() => {});
  };
  // A page that awaits confirm gets the answer; one that does not gets a promise.
  (win as { confirm: (message?: unknown) => unknown }).confirm = async (message?: unknown) =>
    shell.invoke("dialog.confirm", { message: message === undefined ? "" : String(message) });
}
