/**
 * The content security policy of config/app.json as one text, for the entry page's
 * meta element (browser mode). cmake/ContentSecurityPolicy.cmake builds the same text
 * for the desktop shell's header; both answer the cases in
 * cmake/tests/content_security_policy_cases.json.
 *
 * The directives and their sources come from `csp` in file order, except that
 * connect-src starts with what the configuration's addresses need:
 * - every game endpoint (`endpoints`, in name order): a ws:// or http:// address gives
 *   its ws and http origins, a wss:// or https:// address its wss and https origins;
 * - the update endpoint (`update.endpoint`): its origin;
 * followed by the fixed sources listed under `csp["connect-src"]`. Each source appears
 * once, where it first occurs. Without a connect-src in `csp` the derived one comes
 * last (when there is anything to derive).
 */

export interface PolicyConfig {
  endpoints?: Record<string, string>;
  update?: { endpoint?: string };
  csp?: Record<string, string[]>;
}

const defaultPorts: Record<string, string> = { ws: "80", http: "80", wss: "443", https: "443" };

/**
 * An absolute URL's scheme and "//host[:port]" in lower case, without the scheme's
 * default port; null when the text is not an absolute URL with a host.
 */
export function urlOrigin(url: string): { scheme: string; rest: string } | null {
  const parts = /^([A-Za-z][A-Za-z0-9+.-]*):\/\/([^/?#]*)/.exec(url);
  if (!parts) return null;
  const scheme = parts[1].toLowerCase();
  // Any user name and password before "@" are not part of the origin.
  const authority = parts[2].replace(/^.*@/, "").toLowerCase();
  const hostPort = /^(\[[0-9a-f:.]+\]|[^:[]+)(:([0-9]*))?$/.exec(authority);
  if (!hostPort) return null;
  let port = (hostPort[3] ?? "").replace(/^0+([0-9])/, "$1");
  if (defaultPorts[scheme] === port) port = "";
  return { scheme, rest: `//${hostPort[1]}${port ? `:${port}` : ""}` };
}

/** The connect-src sources of one game endpoint; throws for an unusable address. */
export function endpointSources(url: string): string[] {
  const origin = urlOrigin(url);
  if (origin && (origin.scheme === "ws" || origin.scheme === "http")) {
    return [`ws:${origin.rest}`, `http:${origin.rest}`];
  }
  if (origin && (origin.scheme === "wss" || origin.scheme === "https")) {
    return [`wss:${origin.rest}`, `https:${origin.rest}`];
  }
  throw new Error(`the game endpoint "${url}" is not a ws://, wss://, http:// or https:// address with a host`);
}

/** The connect-src source of the update endpoint (none when it is empty); throws for an unusable address. */
export function updateSources(url: string): string[] {
  if (url === "") return [];
  const origin = urlOrigin(url);
  if (origin && (origin.scheme === "http" || origin.scheme === "https")) return [`${origin.scheme}:${origin.rest}`];
  throw new Error(`the update endpoint "${url}" is not an http:// or https:// address with a host`);
}

/** The policy as one text ("directive source …; directive …"); throws for an unusable address. */
export function contentSecurityPolicy(config: PolicyConfig): string {
  const endpoints = config.endpoints ?? {};
  const derived = [
    ...Object.keys(endpoints)
      .sort()
      .flatMap((name) => endpointSources(endpoints[name])),
    ...(config.update?.endpoint === undefined ? [] : updateSources(config.update.endpoint)),
  ];
  const directives = Object.entries(config.csp ?? {});
  if (derived.length > 0 && !directives.some(([name]) => name === "connect-src")) {
    directives.push(["connect-src", []]);
  }
  return directives
    .map(([name, sources]) => {
      const all = name === "connect-src" ? [...derived, ...sources] : sources;
      return [name, ...new Set(all)].join(" ");
    })
    .join("; ");
}
