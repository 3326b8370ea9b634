// Injected script: links that open a new window go to the shell's opener.
import { installOpener } from "../opener";

installOpener(document, window.__TALLYVINE__);
