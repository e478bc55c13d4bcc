import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { CharacterWindow } from "./CharacterWindow";
import type { SessionStore } from "./sessionStore";
import type { Preferences, SettingsStore } from "./settingsStore";
import { useSetting } from "./useSettings";
import type { WindowSession } from "./windowSession";

/** How long a message stays in the banner strip. */
const BANNER_MS = 6000;
const MAX_BANNERS = 4;

interface Banner {
  id: number;
  text: string;
}

interface Props {
  productName: string;
  version: string;
  desktop: boolean;
  win: WindowSession;
  store: SessionStore;
  settings: SettingsStore;
}

export function App({ productName, version, desktop, win, store, settings }: Props) {
  const prefs = useSetting<Preferences | null>(settings, "preferences");
  const [banners, setBanners] = useState<Banner[]>([]);
  const nextBanner = useRef(1);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

  const showBanner = useCallback((text: string) => {
    const id = nextBanner.current++;
    setBanners((list) => [...list, { id, text }].slice(-MAX_BANNERS));
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setBanners((list) => list.filter((b) => b.id !== id));
    }, BANNER_MS);
    timers.current.add(timer);
  }, []);

  const attempt = useCallback(
    (action: () => void) => {
      try {
        action();
      } catch (error) {
        showBanner(error instanceof Error ? error.message : String(error));
      }
    },
    [showBanner],
  );

  return (
    <div class="app">
      <header class="top-bar">
        <h1 class="title" title={`${productName} ${version}`}>
          {productName}
        </h1>
        <span class="version">v{version}</span>
        <span class="mode">{desktop ? "Desktop" : "Browser mode"}</span>
      </header>
      {banners.length > 0 && (
        <div class="banners" role="status">
          {banners.map((b) => (
            <div key={b.id} class="banner" data-testid="banner">
              {b.text}
            </div>
          ))}
        </div>
      )}
      <main class="stage">
        <CharacterWindow
          win={win}
          store={store}
          desktop={desktop}
          name="Character 1"
          attempt={attempt}
          keepInput={prefs?.keepInput === true}
          historyButton={prefs?.historyButton === true}
          onTargetChosen={(target) => attempt(() => settings.write("target", target))}
        />
      </main>
    </div>
  );
}
