// Injected script, in the bridge's own script world: the isolated bridge.
// `config` is the argument the shell passes to the compiled script.
import { installBridge, type BridgeWindow } from "../channel";
import type { BridgeConfig } from "../types";

declare const config: BridgeConfig;

installBridge(window as unknown as BridgeWindow, config);
