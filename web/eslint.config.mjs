// Lint rules of the front-end: the framework's own (Next.js, with React, hooks and
// imports), its TypeScript rules, and on top of them the full recommended set of
// jsx-a11y, since the sign-in forms and the public pages are for everyone. A hook
// whose dependencies are wrong (an effect that keeps a stale timer or callback) is
// an error, not a warning.
import nextCoreWebVitals from "eslint-config-next/core-web-vitals";
import nextTypeScript from "eslint-config-next/typescript";
import jsxA11y from "eslint-plugin-jsx-a11y";

const config = [
  {
    ignores: ["out/**", ".next/**", "node_modules/**", "cache/**", "next-env.d.ts"],
  },
  ...nextCoreWebVitals,
  ...nextTypeScript,
  {
    // The plugin is registered by the framework's configuration; only its rules are added.
    rules: {
      ...jsxA11y.flatConfigs.recommended.rules,
      "react-hooks/exhaustive-deps": "error",
      // A leading underscore marks a name that is there on purpose without being
      // read: a parameter that a mock's signature needs, or a property left out of
      // a rest object.
      "@typescript-eslint/no-unused-vars": [
        "warn",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", ignoreRestSiblings: true },
      ],
    },
  },
];

export default config;
