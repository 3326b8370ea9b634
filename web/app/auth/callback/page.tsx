export { default } from "@/views/auth/DesktopAuthCallbackPageClient";
