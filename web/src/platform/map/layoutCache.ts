// The layout cache: the client's IndexedDB database, store "files", keyed by the load's
// layout key. Every access fails soft: an error reads as no entry, a failed write is ignored.

import type { LayoutResult } from "./protocol";

export const CACHE_DB = "kestrel-moor-new-client-codex";
export const CACHE_VERSION = 1;
export const CACHE_STORE = "files";

export interface LayoutCache {
  get(key: string): Promise<LayoutResult | null>;
  put(key: string, layout: LayoutResult): Promise<void>;
}

function openDb(factory: IDBFactory): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = factory.open(CACHE_DB, CACHE_VERSION);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(CACHE_STORE)) request.result.createObjectStore(CACHE_STORE);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
    request.onblocked = () => reject(new Error("blocked"));
  });
}

function done<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

export function idbLayoutCache(factory: () => IDBFactory | undefined = () => globalThis.indexedDB): LayoutCache {
  let db: Promise<IDBDatabase> | null = null;
  const database = () => {
    const f = factory();
    if (!f) return Promise.reject(new Error("no IndexedDB"));
    db ??= openDb(f).catch((error: unknown) => {
      db = null;
      throw error;
    });
    return db;
  };
  return {
    async get(key) {
      try {
        const value = await done((await database()).transaction(CACHE_STORE, "readonly").objectStore(CACHE_STORE).get(key));
        return value && typeof value === "object" && "rooms" in value && "zones" in value ? (value as LayoutResult) : null;
      } catch {
        return null;
      }
    },
    async put(key, layout) {
      try {
        await done((await database()).transaction(CACHE_STORE, "readwrite").objectStore(CACHE_STORE).put(layout, key));
      } catch {
        // A full or refused store only costs a later re-layout.
      }
    },
  };
}
