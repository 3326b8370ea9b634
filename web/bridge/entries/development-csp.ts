// Injected script, development mode only: the page's content security policy.
// `config` is the argument the shell passes to the compiled script.
import { installDevelopmentCsp } from "../development-csp";
import type { DevelopmentCspConfig } from "../types";

declare const config: DevelopmentCspConfig;

installDevelopmentCsp(document, config);
