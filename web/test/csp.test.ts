import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { contentSecurityPolicy, endpointSources, type PolicyConfig, updateSources } from "../csp";

// The cases cmake/ContentSecurityPolicy.cmake answers too (CTest shell_content_security_policy).
interface SourcesCase {
  url: string;
  sources?: string[];
  error?: string;
}
const here = dirname(fileURLToPath(import.meta.url));
const readJson = (path: string): unknown => JSON.parse(readFileSync(join(here, path), "utf8"));
const cases = readJson("../../cmake/tests/content_security_policy_cases.json") as {
  endpoints: SourcesCase[];
  updates: SourcesCase[];
  policies: { config: string; policy?: string; error?: string }[];
};
const appConfig = readJson("../../config/app.json") as PolicyConfig;

/** The answer as the case writes it: the value, or "error: " + the thrown text. */
function answer<T>(run: () => T): T | string {
  try {
    return run();
  } catch (error) {
    return `error: ${(error as Error).message}`;
  }
}
const expected = (c: { error?: string }, value: unknown) => (c.error === undefined ? value : `error: ${c.error}`);

describe("content security policy", () => {
  it.each(cases.endpoints)("game endpoint $url", (c) => {
    expect(answer(() => endpointSources(c.url))).toEqual(expected(c, c.sources));
  });

  it.each(cases.updates)("update endpoint $url", (c) => {
    expect(answer(() => updateSources(c.url))).toEqual(expected(c, c.sources));
  });

  it.each(cases.policies)("policy of $config", (c) => {
    expect(answer(() => contentSecurityPolicy(JSON.parse(c.config) as PolicyConfig))).toEqual(expected(c, c.policy));
  });

  it("lets the page reach every configured endpoint, the update server and the fixed sources", () => {
    const connect = contentSecurityPolicy(appConfig)
      .split("; ")
      .find((directive) => directive.startsWith("connect-src "))
      ?.split(" ")
      .slice(1);
    const wanted = [
      ...Object.values(appConfig.endpoints ?? {}).flatMap((url) => {
        const origin = new URL(url).origin.replace(/^http/, "ws");
        return [origin, origin.replace(/^ws/, "http")];
      }),
      new URL(appConfig.update?.endpoint ?? "").origin,
      ...(appConfig.csp?.["connect-src"] ?? []),
    ];
    expect(wanted.length).toBeGreaterThan(4);
    expect(connect).toEqual(expect.arrayContaining(wanted));
    expect(new Set(connect).size).toBe(connect?.length);
  });

  it("lets the page play the media the configured media base names", () => {
    const media = contentSecurityPolicy(appConfig)
      .split("; ")
      .find((directive) => directive.startsWith("media-src "))
      ?.split(" ")
      .slice(1);
    const base = (appConfig as PolicyConfig & { mediaBase?: string }).mediaBase ?? "";
    expect(media).toContain(new URL(base).origin);
  });
});
