export { default } from "@/views/bridge/RemoteWebBridgePage";
