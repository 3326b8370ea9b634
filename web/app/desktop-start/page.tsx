import SplashScreen from "./SplashScreen";

export default function Page() {
  return <SplashScreen />;
}
