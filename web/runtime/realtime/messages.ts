// The messages of the realtime stream, validated before they are routed.
import { z } from "zod";

// The page's content-security policy has no 'unsafe-eval', which zod's compiled
// validators need; the interpreted path gives the same answers.
z.config({ jitless: true });

const connectedMessage = z.object({
  type: z.literal("connected"),
  channel: z.string(),
  cursor: z.string().optional(),
});
const reconnectMessage = z.object({ type: z.literal("reconnect"), timestamp: z.number() });
const errorMessage = z.object({ type: z.literal("error"), error: z.string() });
const disconnectedMessage = z.object({ type: z.literal("disconnected"), channels: z.array(z.string()) });
const pingMessage = z.object({ type: z.literal("ping"), timestamp: z.number() });

export const controlMessage = z.discriminatedUnion("type", [
  connectedMessage,
  reconnectMessage,
  errorMessage,
  disconnectedMessage,
  pingMessage,
]);

export const dataMessage = z.object({
  id: z.string(),
  data: z.unknown(),
  event: z.string(),
  channel: z.string(),
});

export type ControlMessage = z.infer<typeof controlMessage>;
export type RealtimeDataMessage = z.infer<typeof dataMessage>;

export type RealtimeMessage =
  { kind: "control"; message: ControlMessage } | { kind: "data"; message: RealtimeDataMessage } | { kind: "other" };

/** Sorts a parsed stream message into control, data or neither. */
export function classifyMessage(value: unknown): RealtimeMessage {
  const control = controlMessage.safeParse(value);
  if (control.success) return { kind: "control", message: control.data };
  const data = dataMessage.safeParse(value);
  if (data.success) return { kind: "data", message: data.data };
  return { kind: "other" };
}
