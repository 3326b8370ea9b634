import { SplashEmblem, SplashGlows } from "./SplashArt";
import SplashScreen from "./SplashScreen";

export default function Page() {
  return <SplashScreen glows={<SplashGlows />} emblem={<SplashEmblem />} />;
}
