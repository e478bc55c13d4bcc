/*
 * Storage namespace for Kestrel Moor New Client.
 *
 * Loaded as a classic script ahead of every other script of the page. It replaces
 * window.localStorage with a view of the real storage in which every key carries the
 * prefix "kestrel-moor-new-client:": getItem/setItem/removeItem add the prefix,
 * key()/length/clear() see only the keys under the prefix (returned without it), and
 * property access (localStorage.theme) behaves the same way. Keys of other owners are
 * neither visible nor touched. Loading the script a second time changes nothing.
 *
 * "storage" events still carry the full stored key and the real storage area.
 */
(function (win) {
  "use strict";
  var PREFIX = "kestrel-moor-new-client:";
  var MARK = "__KESTREL_STORAGE_NAMESPACE__";
  if (!win || win[MARK]) return;

  var raw;
  try {
    raw = win.localStorage;
  } catch (e) {
    return; // storage disabled for this page: nothing to wrap
  }
  if (!raw) return;

  function names() {
    var out = [];
    for (var i = 0, n = raw.length; i < n; i++) {
      var k = raw.key(i);
      if (k !== null && k.lastIndexOf(PREFIX, 0) === 0) out.push(k.slice(PREFIX.length));
    }
    return out;
  }

  function need(args, count, op) {
    if (args.length < count) {
      throw new TypeError(
        "Failed to execute '" +
          op +
          "' on 'Storage': " +
          count +
          " argument" +
          (count > 1 ? "s" : "") +
          " required, but only " +
          args.length +
          " present.",
      );
    }
  }

  var api = {
    getItem: function getItem(key) {
      need(arguments, 1, "getItem");
      return raw.getItem(PREFIX + key);
    },
    setItem: function setItem(key, value) {
      need(arguments, 2, "setItem");
      raw.setItem(PREFIX + key, value);
    },
    removeItem: function removeItem(key) {
      need(arguments, 1, "removeItem");
      raw.removeItem(PREFIX + key);
    },
    key: function key(index) {
      need(arguments, 1, "key");
      var all = names();
      var i = Number(index) >>> 0;
      return i < all.length ? all[i] : null;
    },
    clear: function clear() {
      var all = names();
      for (var i = 0; i < all.length; i++) raw.removeItem(PREFIX + all[i]);
    },
  };

  function isApi(p) {
    return p === "length" || Object.prototype.hasOwnProperty.call(api, p);
  }

  // The target inherits from Storage.prototype so that instanceof and toString still
  // say "Storage"; every access is answered by the traps below.
  var target = Object.create(Object.getPrototypeOf(raw));
  var view = new Proxy(target, {
    get: function (t, p) {
      if (p === "length") return names().length;
      if (typeof p === "string" && isApi(p)) return api[p];
      if (typeof p !== "string" || p in t) return t[p];
      var v = raw.getItem(PREFIX + p);
      return v === null ? undefined : v;
    },
    set: function (t, p, v) {
      if (typeof p !== "string") {
        t[p] = v;
        return true;
      }
      raw.setItem(PREFIX + p, v);
      return true;
    },
    has: function (t, p) {
      if (typeof p === "string" && raw.getItem(PREFIX + p) !== null) return true;
      return p in t;
    },
    deleteProperty: function (t, p) {
      if (typeof p !== "string") return delete t[p];
      raw.removeItem(PREFIX + p);
      return true;
    },
    ownKeys: function () {
      return names();
    },
    getOwnPropertyDescriptor: function (t, p) {
      if (typeof p !== "string") return undefined;
      var v = raw.getItem(PREFIX + p);
      if (v === null) return undefined;
      return { value: v, writable: true, enumerable: true, configurable: true };
    },
  });

  try {
    Object.defineProperty(win, "localStorage", {
      configurable: true,
      enumerable: true,
      get: function () {
        return view;
      },
    });
    Object.defineProperty(win, MARK, { value: PREFIX, configurable: false, enumerable: false, writable: false });
  } catch (e) {
    if (win.console) win.console.error("storage namespace could not be installed", e);
  }
})(window);
