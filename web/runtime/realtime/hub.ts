// The connection logic behind RealtimeAppProvider: one server-sent-events stream
// per page, shared by every subscriber, resumed per channel from its last cursor.
import type { RealtimeDataMessage, RealtimeMessage } from "./messages";

export type RealtimeStatus = "disconnected" | "connecting" | "connected" | "error";
export type RealtimeCallback = (message: RealtimeDataMessage) => void;

export const REALTIME_ENDPOINT = "/api/realtime";
export const MAX_RECONNECT_ATTEMPTS = 3;
const CONNECT_DEBOUNCE_MS = 25;
const WATCHDOG_MS = 75_000;

interface Subscriber {
  channels: Set<string>;
  callback: RealtimeCallback;
}

export interface RealtimeHubOptions {
  onStatus: (status: RealtimeStatus) => void;
  /** The base the endpoint path is resolved against; the page's own origin. */
  origin?: () => string;
  now?: () => number;
}

// The message rules (zod, about 30 kB compressed) load with the first subscriber;
// every page mounts the provider but few ever subscribe.
let classify: ((value: unknown) => RealtimeMessage) | null = null;
let loadingRules: Promise<void> | null = null;

export function loadRealtimeMessageRules(): Promise<void> {
  loadingRules ??= import("./messages").then((module) => {
    classify = module.classifyMessage;
  });
  return loadingRules;
}

export function reconnectDelayMs(attempts: number): number {
  return Math.min(1000 * attempts, 10_000);
}

/** The stream URL: every channel, then each channel's resume point. */
export function buildStreamUrl(
  base: string,
  channels: string[],
  cursors: ReadonlyMap<string, string>,
  replayTimestamp: number,
): string {
  const query = new URLSearchParams();
  for (const channel of channels) query.append("channel", channel);
  for (const channel of channels) {
    query.append(`last_ack_${encodeURIComponent(channel)}`, cursors.get(channel) ?? String(replayTimestamp));
  }
  return `${new URL(REALTIME_ENDPOINT, base).href}?${query.toString()}`;
}

export class RealtimeHub {
  private readonly subscribers = new Map<string, Subscriber>();
  private readonly cursors = new Map<string, string>();
  private replayTimestamp: number | null = null;
  private stream: EventSource | null = null;
  private attempts = 0;
  private status: RealtimeStatus = "disconnected";
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private watchdogTimer: ReturnType<typeof setTimeout> | null = null;
  private debounceTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly options: RealtimeHubOptions) {}

  getStatus(): RealtimeStatus {
    return this.status;
  }

  register(key: string, channels: string[], callback: RealtimeCallback): void {
    this.subscribers.set(key, { channels: new Set(channels), callback });
    void loadRealtimeMessageRules().catch(() => {
      // A rules chunk that cannot load ends in the error status at connect time.
    });
    this.scheduleConnect();
  }

  unregister(key: string): void {
    const subscriber = this.subscribers.get(key);
    if (subscriber) {
      for (const channel of subscriber.channels) this.cursors.delete(channel);
      this.subscribers.delete(key);
    }
    if (this.subscribers.size === 0) {
      this.clearTimer("debounceTimer");
      this.disconnect();
    } else {
      this.scheduleConnect();
    }
  }

  /** Ends the stream for good: no timer survives and the attempt count starts over. */
  disconnect(): void {
    this.closeStream();
    this.clearTimer("reconnectTimer");
    this.clearTimer("watchdogTimer");
    this.clearTimer("debounceTimer");
    this.attempts = 0;
    this.setStatus("disconnected");
  }

  private scheduleConnect(): void {
    this.clearTimer("debounceTimer");
    this.debounceTimer = setTimeout(() => {
      this.debounceTimer = null;
      this.connect();
    }, CONNECT_DEBOUNCE_MS);
  }

  private connect(replayTimestamp?: number): void {
    const timestamp = replayTimestamp ?? this.replayTimestamp ?? this.now();
    this.replayTimestamp = timestamp;
    const channels = this.channels();
    if (channels.length === 0) return;
    if (!classify) {
      // Open the stream once the message rules are in; nothing can be routed before.
      loadRealtimeMessageRules().then(
        () => {
          if (this.subscribers.size > 0) this.connect(timestamp);
        },
        () => this.setStatus("error"),
      );
      return;
    }
    if (this.attempts >= MAX_RECONNECT_ATTEMPTS) {
      console.error("Max reconnection attempts reached.");
      this.setStatus("error");
      return;
    }
    this.closeStream();
    this.clearTimer("reconnectTimer");
    this.clearTimer("watchdogTimer");
    this.setStatus("connecting");
    let stream: EventSource;
    try {
      stream = new EventSource(buildStreamUrl(this.origin(), channels, this.cursors, timestamp), {
        withCredentials: false,
      });
    } catch {
      this.setStatus("error");
      return;
    }
    this.stream = stream;
    stream.onopen = () => {
      if (this.stream !== stream) return;
      this.attempts = 0;
      this.setStatus("connected");
      this.restartWatchdog();
    };
    stream.onmessage = (event: MessageEvent) => {
      if (this.stream !== stream) return;
      let parsed: unknown;
      try {
        parsed = JSON.parse(String(event.data));
      } catch (error) {
        console.error("Error parsing message:", error);
        return;
      }
      this.restartWatchdog();
      const reconnectAt = this.route(parsed);
      if (reconnectAt !== null) this.connect(reconnectAt);
    };
    stream.onerror = () => {
      // An error from a stream that was replaced or closed by us is stale.
      if (this.stream !== stream) return;
      // While the browser reconnects the stream on its own, let it.
      if (stream.readyState === EventSource.CONNECTING) return;
      if (stream.readyState === EventSource.CLOSED) console.warn("Connection closed, reconnecting...");
      this.setStatus("disconnected");
      if (this.attempts < MAX_RECONNECT_ATTEMPTS) {
        this.attempts += 1;
        this.clearTimer("reconnectTimer");
        this.reconnectTimer = setTimeout(() => {
          this.reconnectTimer = null;
          this.connect();
        }, reconnectDelayMs(this.attempts));
      } else {
        this.setStatus("error");
      }
    };
  }

  /** Routes one message; answers the replay time when the server asks for a reconnect. */
  private route(value: unknown): number | null {
    const sorted = classify ? classify(value) : { kind: "other" as const };
    if (sorted.kind === "control") {
      const message = sorted.message;
      if (message.type === "connected" && message.cursor !== undefined) {
        this.cursors.set(message.channel, message.cursor);
      }
      return message.type === "reconnect" ? message.timestamp : null;
    }
    if (sorted.kind === "data") {
      const message = sorted.message;
      this.cursors.set(message.channel, message.id);
      for (const subscriber of [...this.subscribers.values()]) {
        if (!subscriber.channels.has(message.channel)) continue;
        try {
          subscriber.callback(message);
        } catch (error) {
          // One failing subscriber must not starve the others.
          console.error(error);
        }
      }
    }
    return null;
  }

  private restartWatchdog(): void {
    this.clearTimer("watchdogTimer");
    this.watchdogTimer = setTimeout(() => {
      this.watchdogTimer = null;
      console.warn("Connection timed out, reconnecting...");
      this.connect();
    }, WATCHDOG_MS);
  }

  private channels(): string[] {
    const all = new Set<string>();
    for (const subscriber of this.subscribers.values()) for (const channel of subscriber.channels) all.add(channel);
    return [...all];
  }

  private closeStream(): void {
    const stream = this.stream;
    this.stream = null;
    stream?.close();
  }

  private clearTimer(name: "reconnectTimer" | "watchdogTimer" | "debounceTimer"): void {
    const timer = this[name];
    if (timer !== null) clearTimeout(timer);
    this[name] = null;
  }

  private setStatus(status: RealtimeStatus): void {
    if (this.status === status) return;
    this.status = status;
    this.options.onStatus(status);
  }

  private origin(): string {
    return this.options.origin?.() ?? window.location.origin;
  }

  private now(): number {
    return this.options.now?.() ?? Date.now();
  }
}
