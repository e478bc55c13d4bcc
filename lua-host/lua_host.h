/* The Lua sandbox of one script run: a fresh Lua 5.4 state with a memory ceiling, the
 * reduced library set and the globals scripts see (send, echo/print, matches, line, name,
 * values, args, arguments). The same source runs natively (tests, against the
 * distribution's Lua) and in the Lua worker's WebAssembly module.
 *
 * Use: km_lua_new, then the setters, then km_lua_exec once (it runs the code, reports
 * every reply and frees the run). Replies: "send" and "echo" with their text, then exactly
 * one "done" (empty text) or "error" (the message, at most KM_LUA_MAX_TEXT characters). */
#ifndef KM_LUA_HOST_H
#define KM_LUA_HOST_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KM_LUA_MEMORY_LIMIT ((size_t)12 * 1024 * 1024)
#define KM_LUA_MAX_OUTPUTS 40
#define KM_LUA_MAX_TEXT 2048

typedef void (*km_lua_reply_fn)(void *context, const char *type, const char *text, size_t length);

typedef struct km_lua_run km_lua_run;

/* A new run, or NULL when its state cannot be made. */
km_lua_run *km_lua_new(km_lua_reply_fn reply, void *context);
/* Appends to the matches: the first call gives `line`, later ones matches[1], matches[2], … */
void km_lua_add_match(km_lua_run *run, const char *text, size_t length);
void km_lua_set_name(km_lua_run *run, const char *text, size_t length);
void km_lua_set_value_text(km_lua_run *run, const char *key, const char *text, size_t length);
void km_lua_set_value_number(km_lua_run *run, const char *key, double value);
/* The arguments text: `arguments` as given, `args` its words split at white space. */
void km_lua_set_args(km_lua_run *run, const char *text, size_t length);
/* Runs the code to completion, replies "done" or "error", and frees the run. */
void km_lua_exec(km_lua_run *run, const char *code, size_t length);

#ifdef __cplusplus
}
#endif

#endif
