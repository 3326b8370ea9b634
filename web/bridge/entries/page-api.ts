// Injected script: the page API. `config` is the argument the shell passes to
// the compiled script (see web/scripts/build-bridge.mjs).
import { installPageApi } from "../page-api";
import type { PageApiConfig } from "../types";

declare const config: PageApiConfig;

installPageApi(window, config);
