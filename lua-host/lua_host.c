/* The Lua sandbox of one script run (see lua_host.h). Written in C: Lua raises errors with
 * longjmp, which must not cross frames that have cleanup to do. */
#include "lua_host.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

struct km_lua_run {
  lua_State *L;
  size_t used; /* bytes the state holds */
  int outputs; /* send, echo and print calls so far */
  lua_Integer matches; /* entries given to km_lua_add_match */
  km_lua_reply_fn reply;
  void *context;
};

static const char kTooMuchOutput[] = "Script produced too much output.";
static const char kBadSend[] = "send expects a command of up to 2,048 characters.";

/* Every allocation of the state goes through here: one that would take the state past the
 * ceiling fails, which Lua reports as "not enough memory". */
static void *limited_alloc(void *ud, void *ptr, size_t osize, size_t nsize) {
  km_lua_run *run = (km_lua_run *)ud;
  const size_t old = ptr ? osize : 0;
  if (nsize == 0) {
    free(ptr);
    run->used -= old;
    return NULL;
  }
  if (nsize > old && run->used - old + nsize > KM_LUA_MEMORY_LIMIT) return NULL;
  void *next = realloc(ptr, nsize);
  if (next) run->used = run->used - old + nsize;
  return next;
}

/* The number of bytes of the first `max` characters of UTF-8 text. */
static size_t prefix_bytes(const char *text, size_t length, size_t max) {
  size_t chars = 0;
  for (size_t i = 0; i < length; ++i) {
    if (((unsigned char)text[i] & 0xC0) == 0x80) continue; /* continuation byte */
    if (chars == max) return i;
    ++chars;
  }
  return length;
}

static size_t char_count(const char *text, size_t length) {
  size_t chars = 0;
  for (size_t i = 0; i < length; ++i) {
    if (((unsigned char)text[i] & 0xC0) != 0x80) ++chars;
  }
  return chars;
}

/* Raises `message` as it is, without a position. */
static int raise_text(lua_State *L, const char *message) {
  lua_pushstring(L, message);
  return lua_error(L);
}

static km_lua_run *run_of(lua_State *L) {
  void *ud = NULL;
  lua_getallocf(L, &ud);
  return (km_lua_run *)ud;
}

static void count_output(lua_State *L, km_lua_run *run) {
  if (++run->outputs > KM_LUA_MAX_OUTPUTS) raise_text(L, kTooMuchOutput);
}

/* Numbers in their shortest decimal form; a float with a whole value has no fraction. */
static void push_number_text(lua_State *L, int index) {
  char buf[64];
  if (lua_isinteger(L, index)) {
    snprintf(buf, sizeof buf, LUA_INTEGER_FMT, (LUAI_UACINT)lua_tointeger(L, index));
  } else {
    const double d = (double)lua_tonumber(L, index);
    if (isnan(d)) {
      strcpy(buf, "nan");
    } else if (isinf(d)) {
      strcpy(buf, d > 0 ? "inf" : "-inf");
    } else if (d == 0) {
      strcpy(buf, "0");
    } else if (d == floor(d) && fabs(d) < 1e21) {
      snprintf(buf, sizeof buf, "%.0f", d);
    } else {
      for (int precision = 1; precision <= 17; ++precision) {
        snprintf(buf, sizeof buf, "%.*g", precision, d);
        if (strtod(buf, NULL) == d) break;
      }
    }
  }
  lua_pushstring(L, buf);
}

/* Pushes the text of one echoed value. */
static void push_value_text(lua_State *L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNIL:
      lua_pushliteral(L, "null");
      break;
    case LUA_TNUMBER:
      push_number_text(L, index);
      break;
    case LUA_TSTRING:
      lua_pushvalue(L, index);
      break;
    default:
      luaL_tolstring(L, index, NULL); /* true/false as written; tables and functions by __tostring or kind */
      break;
  }
}

static int lua_send(lua_State *L) {
  km_lua_run *run = run_of(L);
  count_output(L, run);
  size_t length = 0;
  const char *text = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : NULL;
  if (!text || char_count(text, length) > KM_LUA_MAX_TEXT) return raise_text(L, kBadSend);
  run->reply(run->context, "send", text, length);
  return 0;
}

/* echo and print: the arguments as text, joined with tabs. */
static int lua_echo(lua_State *L) {
  km_lua_run *run = run_of(L);
  count_output(L, run);
  const int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; ++i) {
    if (i > 1) luaL_addchar(&b, '\t');
    push_value_text(L, i);
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  size_t length = 0;
  const char *text = lua_tolstring(L, -1, &length);
  run->reply(run->context, "echo", text, prefix_bytes(text, length, KM_LUA_MAX_TEXT));
  return 0;
}

/* Runs a short piece of setup code; the state is fresh, so this cannot fail in practice. */
static void setup(lua_State *L, const char *code) {
  if (luaL_loadstring(L, code) == LUA_OK) lua_pcall(L, 0, 0, 0);
  lua_settop(L, 0);
}

km_lua_run *km_lua_new(km_lua_reply_fn reply, void *context) {
  km_lua_run *run = (km_lua_run *)calloc(1, sizeof *run);
  if (!run) return NULL;
  run->reply = reply;
  run->context = context;
  run->L = lua_newstate(limited_alloc, run);
  if (!run->L) {
    free(run);
    return NULL;
  }
  lua_State *L = run->L;
  static const luaL_Reg libs[] = {
      {LUA_GNAME, luaopen_base},          {LUA_COLIBNAME, luaopen_coroutine}, {LUA_TABLIBNAME, luaopen_table},
      {LUA_STRLIBNAME, luaopen_string},   {LUA_MATHLIBNAME, luaopen_math},    {LUA_UTF8LIBNAME, luaopen_utf8},
      {NULL, NULL}};
  for (const luaL_Reg *lib = libs; lib->func; ++lib) {
    luaL_requiref(L, lib->name, lib->func, 1);
    lua_pop(L, 1);
  }
  /* No files, and `load` takes source text only (never precompiled chunks). */
  setup(L,
        "dofile = nil; loadfile = nil\n"
        "do local rawload = load\n"
        "  load = function(chunk, chunkname, mode, ...)\n"
        "    if select('#', ...) > 0 then return rawload(chunk, chunkname, 't', ...) end\n"
        "    return rawload(chunk, chunkname, 't')\n"
        "  end\n"
        "end\n"
        "matches = {}; line = ''; name = ''; values = {}; args = {}; arguments = ''");
  lua_register(L, "send", lua_send);
  lua_register(L, "echo", lua_echo);
  lua_register(L, "print", lua_echo);
  return run;
}

void km_lua_add_match(km_lua_run *run, const char *text, size_t length) {
  lua_State *L = run->L;
  lua_pushlstring(L, text, length);
  if (run->matches++ == 0) {
    lua_setglobal(L, "line");
    return;
  }
  lua_getglobal(L, "matches");
  lua_insert(L, -2);
  lua_rawseti(L, -2, run->matches - 1);
  lua_pop(L, 1);
}

void km_lua_set_name(km_lua_run *run, const char *text, size_t length) {
  lua_pushlstring(run->L, text, length);
  lua_setglobal(run->L, "name");
}

static void set_value(lua_State *L, const char *key) {
  lua_getglobal(L, "values");
  lua_insert(L, -2);
  lua_setfield(L, -2, key);
  lua_pop(L, 1);
}

void km_lua_set_value_text(km_lua_run *run, const char *key, const char *text, size_t length) {
  lua_pushlstring(run->L, text, length);
  set_value(run->L, key);
}

void km_lua_set_value_number(km_lua_run *run, const char *key, double value) {
  if (value == floor(value) && fabs(value) < 9007199254740992.0) {
    lua_pushinteger(run->L, (lua_Integer)value);
  } else {
    lua_pushnumber(run->L, value);
  }
  set_value(run->L, key);
}

static int is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

void km_lua_set_args(km_lua_run *run, const char *text, size_t length) {
  lua_State *L = run->L;
  lua_pushlstring(L, text, length);
  lua_setglobal(L, "arguments");
  lua_newtable(L);
  lua_Integer n = 0;
  size_t i = 0;
  while (i < length) {
    while (i < length && is_space(text[i])) ++i;
    const size_t start = i;
    while (i < length && !is_space(text[i])) ++i;
    if (i > start) {
      lua_pushlstring(L, text + start, i - start);
      lua_rawseti(L, -2, ++n);
    }
  }
  lua_setglobal(L, "args");
}

void km_lua_exec(km_lua_run *run, const char *code, size_t length) {
  lua_State *L = run->L;
  int status = luaL_loadbufferx(L, code, length, "=script", "t");
  if (status == LUA_OK) status = lua_pcall(L, 0, 0, 0);
  char *message = NULL;
  size_t messageLength = 0;
  if (status != LUA_OK) {
    size_t n = 0;
    const char *text = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER ? lua_tolstring(L, -1, &n) : NULL;
    char fallback[80];
    if (!text) {
      snprintf(fallback, sizeof fallback, "(error object is a %s value)", luaL_typename(L, -1));
      text = fallback;
      n = strlen(fallback);
    }
    messageLength = prefix_bytes(text, n, KM_LUA_MAX_TEXT);
    message = (char *)malloc(messageLength + 1);
    if (message) {
      memcpy(message, text, messageLength);
      message[messageLength] = '\0';
    }
  }
  lua_close(L);
  km_lua_reply_fn reply = run->reply;
  void *context = run->context;
  free(run);
  if (status == LUA_OK) {
    reply(context, "done", "", 0);
  } else if (message) {
    reply(context, "error", message, messageLength);
    free(message);
  } else {
    static const char kNoMemory[] = "not enough memory";
    reply(context, "error", kNoMemory, sizeof kNoMemory - 1);
  }
}
