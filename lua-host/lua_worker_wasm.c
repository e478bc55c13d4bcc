/* The Lua worker's WebAssembly exports: lua_host.h with replies handed to the page's
 * `kmReply(type, text)` (given when the module is created). Only luaWorkerModule.ts calls
 * these. */
#include <emscripten.h>

#include "lua_host.h"

/* type is read up to its terminating NUL, but text only for length bytes, since echo and error
   replies can pass a length shorter than the string behind the pointer. */
EM_JS(void, km_worker_reply_js, (const char *type, const char *text, size_t length), {
  Module["kmReply"](UTF8ToString(type), UTF8ToString(text, length));
});

/* Adapts the host's reply callback to the page; the context is ignored, as km_worker_new passes
   NULL. */
static void reply(void *context, const char *type, const char *text, size_t length) {
  (void)context;
  km_worker_reply_js(type, text, length);
}

/* Each export forwards unchanged, so the page must call one km_worker_new (0 when the state cannot
   be made), then setters, then one km_worker_exec, after which the pointer is freed and must not
   be used again. */
EMSCRIPTEN_KEEPALIVE km_lua_run *km_worker_new(void) { return km_lua_new(reply, NULL); }
EMSCRIPTEN_KEEPALIVE void km_worker_add_match(km_lua_run *run, const char *text, size_t length) {
  km_lua_add_match(run, text, length);
}
EMSCRIPTEN_KEEPALIVE void km_worker_set_name(km_lua_run *run, const char *text, size_t length) {
  km_lua_set_name(run, text, length);
}
EMSCRIPTEN_KEEPALIVE void km_worker_set_value_text(km_lua_run *run, const char *key, const char *text, size_t length) {
  km_lua_set_value_text(run, key, text, length);
}
EMSCRIPTEN_KEEPALIVE void km_worker_set_value_number(km_lua_run *run, const char *key, double value) {
  km_lua_set_value_number(run, key, value);
}
EMSCRIPTEN_KEEPALIVE void km_worker_set_args(km_lua_run *run, const char *text, size_t length) {
  km_lua_set_args(run, text, length);
}
EMSCRIPTEN_KEEPALIVE void km_worker_exec(km_lua_run *run, const char *code, size_t length) {
  km_lua_exec(run, code, length);
}
