// ESLint for web/: one rule, the direction of imports. The core's wrapper and types
// (src/core/) and the platform adapters (src/platform/) sit below the views and never
// import from them. Formatting is Prettier's (npm run format).

import tseslint from "typescript-eslint";

export default [
  { ignores: ["dist/", "test-results/", "playwright-report/", "src/core/generated/"] },
  {
    files: ["src/core/**/*.{ts,tsx}", "src/platform/**/*.{ts,tsx}"],
    languageOptions: { parser: tseslint.parser },
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              regex: "(^|/)views(/|$)",
              message: "src/core/ and src/platform/ must not import from src/views/: the views depend on them, not the other way round.",
            },
          ],
        },
      ],
    },
  },
];
