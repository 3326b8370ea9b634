"use client";

// The theme library's provider as it is, which stores the choice under "theme". A
// re-export rather than a wrapper component, so the shared first script carries
// no module of ours for it.
export { ThemeProvider } from "next-themes";
