// The toasts of the sign-in and registration pages. The toast library is loaded
// with the first toast, not with the page; the root layout mounts its viewport.
import type { ExternalToast } from "sonner";

type ToastKind = "error" | "info";

function show(kind: ToastKind, message: string, options?: ExternalToast): void {
  void import("sonner").then(
    ({ toast }) => {
      if (options === undefined) toast[kind](message);
      else toast[kind](message, options);
    },
    () => undefined,
  );
}

export const pageToast = {
  error: (message: string, options?: ExternalToast) => show("error", message, options),
  info: (message: string, options?: ExternalToast) => show("info", message, options),
};
