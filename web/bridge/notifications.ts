// The page's Notification interface through the shell's native notifications.
// A notification is shown when it is constructed; "show" or "error" fires once
// the shell has answered. Permission is whatever the shell last answered.
import type { ShellApi } from "./types";

type Permission = "default" | "denied" | "granted";

interface ShellNotificationOptions {
  body?: unknown;
  tag?: unknown;
  icon?: unknown;
  data?: unknown;
}

type Handler = ((this: unknown, event: Event) => unknown) | null;

export function installNotifications(win: Window, shell: ShellApi | undefined): void {
  if (!shell) return;
  const api: ShellApi = shell;
  let permission: Permission = "default";
  class ShellNotification extends EventTarget {
    declare title: string;
    declare body: string;
    declare tag: string;
    declare icon: string;
    declare data: unknown;
    declare onshow: Handler;
    declare onerror: Handler;
    declare onclick: Handler;
    declare onclose: Handler;
    constructor(title: unknown, options: ShellNotificationOptions = {}) {
      super();
      this.title = String(title);
      this.body = options.body === undefined ? "" : String(options.body);
      this.tag = options.tag === undefined ? "" : String(options.tag);
      this.icon = options.icon === undefined ? "" : String(options.icon);
      this.data = options.data === undefined ? null : options.data;
      this.onshow = null;
      this.onerror = null;
      this.onclick = null;
      this.onclose = null;
      const fire = (type: "show" | "error") => {
        const event = new Event(type);
        this.dispatchEvent(event);
        const handler = this[`on${type}`];
        if (typeof handler === "function") handler.call(this, event);
      };
      api.invoke("notification.notify", { title: this.title, body: this.body, tag: this.tag }).then(
        () => fire("show"),
        () => fire("error"),
      );
    }
    close() {}
    static get permission(): Permission {
      return permission;
    }
    static async requestPermission(callback?: (permission: Permission) => void): Promise<Permission> {
      try {
        permission = (await api.invoke("notification.request_permission", {})) as Permission;
      } catch {
        permission = "denied";
      }
      if (typeof callback === "function") callback(permission);
      return permission;
    }
  }
  Object.defineProperty(win, "Notification", { value: ShellNotification, writable: true, configurable: true });
}
