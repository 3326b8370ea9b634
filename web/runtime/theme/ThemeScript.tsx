// Applies the stored appearance to <html> while the document is parsed, before
// anything is drawn and before the page's scripts run, so that a dark choice never
// flashes light. It is part of the exported HTML only; no page script carries it.
import { THEME_STORAGE_KEY } from "./theme-choice";

export const THEME_SCRIPT =
  "(function(){var r=document.documentElement,t;" +
  `try{t=localStorage.getItem(${JSON.stringify(THEME_STORAGE_KEY)})}catch(e){}` +
  'if(t!=="light"&&t!=="dark")t=matchMedia("(prefers-color-scheme: dark)").matches?"dark":"light";' +
  'r.classList.remove("light","dark");r.classList.add(t);r.style.colorScheme=t})()';

/** The inline script that applies the stored appearance. */
export function ThemeScript() {
  return <script dangerouslySetInnerHTML={{ __html: THEME_SCRIPT }} />;
}
