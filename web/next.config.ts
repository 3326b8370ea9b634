import type { NextConfig } from "next";

// The bundle is a static export embedded into the desktop executable. The build id
// is the git revision (set by scripts/build.mjs) so two builds of one revision are
// byte-identical and desktop-version.json names the same deployment.
const nextConfig: NextConfig = {
  output: "export",
  trailingSlash: true,
  images: { unoptimized: true },
  poweredByHeader: false,
  productionBrowserSourceMaps: false,
  generateBuildId: async () => process.env.TALLYVINE_BUILD_ID || "development",
};

export default nextConfig;
