// Injected script: the Notification interface through the shell.
import { installNotifications } from "../notifications";

installNotifications(window, window.__TALLYVINE__);
