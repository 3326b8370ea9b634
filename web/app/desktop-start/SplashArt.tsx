// The still parts of the splash: the glows, the caption and the emblem. They are
// drawn on the server and never change, so they are in the exported HTML and not
// in the page's script; SplashScreen places them.

// The arc is a quarter of the circle of radius 92 drawn, three quarters left out.
const ARC_RADIUS = 92;
const ARC_LENGTH = 2 * Math.PI * ARC_RADIUS;
const ARC_DASH = `${(ARC_LENGTH / 4).toFixed(2)} ${((ARC_LENGTH * 3) / 4).toFixed(2)}`;

export function SplashGlows() {
  return (
    <>
      <div className="tallyvine-splash-glow tallyvine-splash-glow-top" aria-hidden="true" />
      <div className="tallyvine-splash-glow tallyvine-splash-glow-bottom" aria-hidden="true" />
    </>
  );
}

export function SplashEmblem() {
  return (
    <>
      <p className="tallyvine-splash-caption">{"Tallyvine \u00a0Negocios"}</p>

      <div className="tallyvine-splash-emblem" aria-hidden="true">
        <div className="tallyvine-splash-pulse" />
        <div className="tallyvine-splash-ring-outer" />
        <div className="tallyvine-splash-ring-dashed" />
        <svg className="tallyvine-splash-arc" viewBox="0 0 200 200" width="200" height="200">
          <circle
            cx="100"
            cy="100"
            r={ARC_RADIUS}
            fill="none"
            strokeWidth="3"
            strokeLinecap="round"
            strokeDasharray={ARC_DASH}
          />
        </svg>
        {/* A plain image: a fixed local file, in the exported HTML before any script runs. Decoded
            with the frame that shows it, or the engine paints the first frames without it. */}
        {/* eslint-disable-next-line @next/next/no-img-element */}
        <img
          className="tallyvine-splash-logo"
          src="/tallyvine-icon.png"
          width={160}
          height={160}
          alt=""
          decoding="sync"
          fetchPriority="high"
        />
      </div>
    </>
  );
}
