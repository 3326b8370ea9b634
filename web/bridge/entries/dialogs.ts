// Injected script: alert and confirm through the shell's dialogs.
import { installDialogs } from "../dialogs";

installDialogs(window, window.__TALLYVINE__);
