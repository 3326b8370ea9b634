// The appearance menu: an icon button that opens "Claro", "Oscuro" and "Sistema".
// The button's face is drawn here, on the server: a sun, or a moon while the page
// is dark, switched by the theme class that the theme script puts on <html> before
// the page is drawn, so the right one shows from the first frame and no page script
// carries either picture.
import { ThemeToggleButton } from "./ThemeToggleButton";
import { MoonIcon, SunIcon } from "./theme-icons";

/**
 * The appearance menu. Takes no props; place it beside a visible "Apariencia"
 * label. The choice goes to the theme provider of the root layout, which stores it.
 */
export function ThemeToggle() {
  return (
    <ThemeToggleButton>
      <SunIcon className="h-4 w-4 dark:hidden" />
      <MoonIcon className="hidden h-4 w-4 dark:block" />
      <span className="sr-only">Cambiar apariencia</span>
    </ThemeToggleButton>
  );
}

export default ThemeToggle;
