// JavaScript side of the core's host calls: each forwards to the CoreHost object
// given to the module as `Module.kestrelHost`. Byte arrays are copied out of the
// module's memory, so the host may keep them.
mergeInto(LibraryManager.library, {
  km_host_now: function () {
    return Module['kestrelHost'].now();
  },
  km_host_set_timer: function (id, ms) {
    Module['kestrelHost'].setTimer(id >>> 0, ms);
  },
  km_host_clear_timer: function (id) {
    Module['kestrelHost'].clearTimer(id >>> 0);
  },
  km_host_emit: function (json) {
    Module['kestrelHost'].emit(UTF8ToString(json));
  },
  km_host_invoke: function (callId, command, argsJson) {
    Module['kestrelHost'].invoke(callId >>> 0, UTF8ToString(command), UTF8ToString(argsJson));
  },
  km_host_listen: function (listenerId, event) {
    Module['kestrelHost'].listen(listenerId >>> 0, UTF8ToString(event));
  },
  km_host_unlisten: function (listenerId) {
    Module['kestrelHost'].unlisten(listenerId >>> 0);
  },
  km_host_ws_open: function (sock, url) {
    Module['kestrelHost'].wsOpen(sock >>> 0, UTF8ToString(url));
  },
  km_host_ws_send: function (sock, bytes, length, isText) {
    var copy = HEAPU8.slice(bytes, bytes + length);
    Module['kestrelHost'].wsSend(sock >>> 0, copy, !!isText);
  },
  km_host_ws_close: function (sock) {
    Module['kestrelHost'].wsClose(sock >>> 0);
  },
  km_host_storage_get__deps: ['$stringToNewUTF8'],
  km_host_storage_get: function (key) {
    var value = Module['kestrelHost'].storageGet(UTF8ToString(key));
    return typeof value === 'string' ? stringToNewUTF8(value) : 0;
  },
  km_host_storage_set: function (key, value) {
    return Module['kestrelHost'].storageSet(UTF8ToString(key), UTF8ToString(value)) ? 1 : 0;
  },
  km_host_storage_remove: function (key) {
    Module['kestrelHost'].storageRemove(UTF8ToString(key));
  },
  // A host without these operations answers as a failed request or an empty cache.
  km_host_http_get: function (callId, url) {
    var host = Module['kestrelHost'];
    if (typeof host.httpGet === 'function') host.httpGet(callId >>> 0, UTF8ToString(url));
    else setTimeout(function () { Module['_km_http_done'](callId >>> 0, 0, 0); }, 0);
  },
  km_host_cache_get: function (callId, key) {
    var host = Module['kestrelHost'];
    if (typeof host.cacheGet === 'function') host.cacheGet(callId >>> 0, UTF8ToString(key));
    else setTimeout(function () { Module['_km_cache_done'](callId >>> 0, 0, 0); }, 0);
  },
  km_host_cache_put: function (key, text) {
    var host = Module['kestrelHost'];
    if (typeof host.cachePut === 'function') host.cachePut(UTF8ToString(key), UTF8ToString(text));
  },
});
