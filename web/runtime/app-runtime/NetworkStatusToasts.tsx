"use client";

import { CloudOff, Wifi, WifiOff, type LucideIcon } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { isNetworkUnavailable } from "@/runtime/offline/connectivity";

const POLL_MS = 2500;
const MODE_TOAST_DELAY_MS = 250;

type Tone = "destructive" | "info" | "success";

const TONE_CLASSES: Record<Tone, { card: string; tile: string }> = {
  destructive: { card: "border-destructive/30", tile: "bg-destructive/15 text-destructive" },
  info: { card: "border-info/30", tile: "bg-info/15 text-info" },
  success: { card: "border-success/30", tile: "bg-success/15 text-success" },
};

function NetworkToastCard({
  icon: Icon,
  tone,
  title,
  text,
}: {
  icon: LucideIcon;
  tone: Tone;
  title: string;
  text: string;
}) {
  const classes = TONE_CLASSES[tone];
  return (
    <div
      className={`flex w-[min(92vw,24rem)] items-start gap-3 rounded-xl border bg-card p-3 text-card-foreground shadow-lg backdrop-blur ${classes.card}`}
    >
      <div className={`flex size-9 shrink-0 items-center justify-center rounded-lg ${classes.tile}`}>
        <Icon className="size-4" aria-hidden="true" />
      </div>
      <div className="min-w-0">
        <p className="text-sm font-semibold">{title}</p>
        <p className="text-xs text-muted-foreground">{text}</p>
      </div>
    </div>
  );
}

function showNetworkToast(id: string, duration: number, card: Parameters<typeof NetworkToastCard>[0]): void {
  toast.custom(() => <NetworkToastCard {...card} />, { id, duration });
}

/** Announces losing and regaining the connection, and keeps a live region current. */
export default function NetworkStatusToasts() {
  const [online, setOnline] = useState(true);
  const announced = useRef<boolean | null>(null);

  useEffect(() => {
    // Each loss of the connection announces the offline mode 250 ms later, whatever
    // happens in between; only unmounting cancels the announcement.
    const modeTimers = new Set<ReturnType<typeof setTimeout>>();
    const apply = (nowOnline: boolean) => {
      setOnline(nowOnline);
      const previous = announced.current;
      if (previous === nowOnline) return;
      announced.current = nowOnline;
      if (!nowOnline) {
        showNetworkToast("offline-connection-lost", 5200, {
          icon: WifiOff,
          tone: "destructive",
          title: "Sin conexión a internet",
          text: "Mantendremos la app operativa con datos locales cuando sea posible.",
        });
        const modeTimer = setTimeout(() => {
          modeTimers.delete(modeTimer);
          showNetworkToast("offline-mode-enabled", 6500, {
            icon: CloudOff,
            tone: "info",
            title: "Modo offline activado automáticamente",
            text: "Las acciones compatibles quedarán pendientes y se sincronizarán al volver la conexión.",
          });
        }, MODE_TOAST_DELAY_MS);
        modeTimers.add(modeTimer);
      } else if (previous === false) {
        showNetworkToast("online-connection-restored", 4200, {
          icon: Wifi,
          tone: "success",
          title: "Conexión restaurada",
          text: "La app reintentará sincronizar cualquier cambio pendiente.",
        });
      }
    };
    const check = () => apply(!isNetworkUnavailable());
    const onOffline = () => apply(false);
    const onOnline = () => apply(true);
    check();
    const poll = setInterval(check, POLL_MS);
    window.addEventListener("offline", onOffline);
    window.addEventListener("online", onOnline);
    return () => {
      clearInterval(poll);
      for (const timer of modeTimers) clearTimeout(timer);
      window.removeEventListener("offline", onOffline);
      window.removeEventListener("online", onOnline);
    };
  }, []);

  return (
    <div role="status" aria-live="polite" className="sr-only" data-network-status={online ? "online" : "offline"}>
      {online ? "Conectado" : "Sin conexión"}
    </div>
  );
}
