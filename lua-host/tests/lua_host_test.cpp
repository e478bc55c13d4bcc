/*
 * Drives lua_host end to end: each test builds a run through the run helper, which records every
 * reply in order as a (type, text) pair, then compares the whole list. Because km_lua_exec frees
 * the run, each case makes a fresh run and no state carries between scripts. The cases cover how
 * values become text, the send limit counted in characters, the output and memory ceilings, the
 * reduced library set, the globals scripts see and how errors are reported.
 */
#include "lua_host.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Reply = std::pair<std::string, std::string>;
using Replies = std::vector<Reply>;

// The inputs of one run: matches go in order, so the first becomes line and the rest matches[1],
// matches[2] and so on; an unset args means km_lua_set_args is never called, leaving arguments as
// '' and args empty.
struct Request {
  std::vector<std::string> matches;
  std::string name = "Vex";
  std::optional<std::string> args;
};

// Copies exactly length bytes, since the text behind the pointer can run on past length when echo
// cuts a longer Lua string.
void collect(void* context, const char* type, const char* text, size_t length) {
  static_cast<Replies*>(context)->emplace_back(type, std::string(text, length));
}

// Every run also gets values.name equal to the name, values.hp 45 (whole, so stored as an integer
// and echoed as 45) and values.ratio 0.5, which the echo cases rely on.
Replies run(const std::string& code, const Request& request = {}) {
  Replies replies;
  km_lua_run* r = km_lua_new(collect, &replies);
  // ASSERT_* macros need a function returning void, so a failed creation is only recorded here.
  EXPECT_NE(r, nullptr);
  for (const std::string& m : request.matches) km_lua_add_match(r, m.data(), m.size());
  km_lua_set_name(r, request.name.data(), request.name.size());
  km_lua_set_value_text(r, "name", request.name.data(), request.name.size());
  km_lua_set_value_number(r, "hp", 45);
  km_lua_set_value_number(r, "ratio", 0.5);
  if (request.args) km_lua_set_args(r, request.args->data(), request.args->size());
  km_lua_exec(r, code.data(), code.size());
  return replies;
}

// Every run that finishes without an error ends with this reply, whose text is empty.
const Reply kDone{"done", ""};

// Traced through push_number_text: 1.0 is a whole float, so %.0f gives 1; 0.1 first reads back
// equal at one significant digit; 1/3 needs sixteen; -2.5e-7 reads back at two digits, in exponent
// form; 2^53 is a whole float below 1e21, so it prints without a fraction.
TEST(LuaHost, EchoConvertsEachValueAndJoinsWithTabs) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"echo(nil)", "null"},
      {"echo(1, 'a')", "1\ta"},
      {"echo(1.0)", "1"},
      {"echo(0.1)", "0.1"},
      {"echo(1/3)", "0.3333333333333333"},
      {"echo(-2.5e-7)", "-2.5e-07"},
      {"echo(2^53)", "9007199254740992"},
      {"echo(true, false)", "true\tfalse"},
      {"echo()", ""},
      {"print('x', nil, 3)", "x\tnull\t3"},
      {"echo(setmetatable({}, {__tostring = function() return 'T' end}))", "T"},
      {"echo(values.hp, values.ratio, values.name)", "45\t0.5\tVex"},
  };
  for (const auto& [code, shown] : cases) {
    EXPECT_EQ(run(code), (Replies{{"echo", shown}, kDone})) << code;
  }
}

// The limit counts characters, not bytes: 2,048 two-byte characters make 4,096 bytes and still
// pass, while 2,049 one-byte characters fail. A number or a missing argument fails with the same
// message, and since the error ends the run, no done reply follows.
TEST(LuaHost, SendRepliesWithTheCommandAndRefusesOthers) {
  EXPECT_EQ(run("send('north') send('kill ' .. name)"), (Replies{{"send", "north"}, {"send", "kill Vex"}, kDone}));
  const Reply bad{"error", "send expects a command of up to 2,048 characters."};
  EXPECT_EQ(run("send(5)"), (Replies{bad}));
  EXPECT_EQ(run("send()"), (Replies{bad}));
  EXPECT_EQ(run("send(string.rep('a', 2049))"), (Replies{bad}));
  // 2,048 characters of two bytes each are still one command.
  const Replies wide = run("send(string.rep('\xc3\xa9', 2048))");
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_EQ(wide[0].second.size(), 4096u);
}

// One counter is shared by send, echo and print, and it is checked before the argument: the 41st
// call raises, so 40 sends plus one error give 41 replies. Echo text and error messages are cut to
// 2,048 characters instead of being refused.
TEST(LuaHost, TheFortyFirstOutputFailsAndEchoesAreCut) {
  const Replies replies = run("for i = 1, 41 do send('c' .. i) end");
  ASSERT_EQ(replies.size(), 41u);
  EXPECT_EQ(replies[39], (Reply{"send", "c40"}));
  EXPECT_EQ(replies[40], (Reply{"error", "Script produced too much output."}));
  // Echo and print count too.
  EXPECT_EQ(run("for i = 1, 20 do echo(i) print(i) end echo('x')").back(),
            (Reply{"error", "Script produced too much output."}));

  const Replies cut = run("echo(string.rep('\xc3\xa9', 3000))");
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].second, [] {
    std::string s;
    for (int i = 0; i < 2048; ++i) s += "\xc3\xa9";
    return s;
  }());
  const Replies longError = run("error(string.rep('e', 5000), 0)");
  EXPECT_EQ(longError, (Replies{{"error", std::string(2048, 'e')}}));
}

// 13 MiB exceeds the 12 MiB ceiling kept by the allocator, and a table of ten million integers
// grows past it too, while 4 MiB stays below.
TEST(LuaHost, AStringPastTheMemoryCeilingFailsWithLuasMessage) {
  EXPECT_EQ(run("local s = string.rep('x', 13 * 1024 * 1024)"), (Replies{{"error", "not enough memory"}}));
  EXPECT_EQ(run("local t = {} for i = 1, 1e7 do t[i] = i end"), (Replies{{"error", "not enough memory"}}));
  // Below the ceiling is fine.
  EXPECT_EQ(run("local s = string.rep('x', 4 * 1024 * 1024) echo(#s)"), (Replies{{"echo", "4194304"}, kDone}));
}

// Each refused call reaches a global or field that is nil in this state, so Lua's error mentions a
// nil value: dofile and loadfile are cleared by setup code, and the io, os, debug and package
// libraries are never opened.
TEST(LuaHost, OnlyTheSafeLibrariesAreThere) {
  const std::vector<std::string> refused = {"io.write('x')", "os.exit()", "require('os')", "dofile('/etc/passwd')",
                                            "loadfile('/etc/passwd')", "debug.getinfo(1)", "package.loadlib('x', 'y')"};
  for (const std::string& code : refused) {
    const Replies replies = run(code);
    ASSERT_EQ(replies.size(), 1u) << code;
    EXPECT_EQ(replies[0].first, "error") << code;
    EXPECT_NE(replies[0].second.find("nil value"), std::string::npos) << replies[0].second;
  }
  EXPECT_EQ(run("echo(type(string), type(table), type(math), type(utf8), type(coroutine))"),
            (Replies{{"echo", "table\ttable\ttable\ttable\ttable"}, kDone}));
  // Source text loads; precompiled chunks do not.
  EXPECT_EQ(run("echo(load('return 1 + 1')())"), (Replies{{"echo", "2"}, kDone}));
  // load is wrapped to force mode 't', so a chunk from string.dump gives nil and an error that
  // mentions binary.
  EXPECT_EQ(run("local f, e = load(string.dump(function() end)) echo(f == nil, (e:find('binary')) ~= nil)"),
            (Replies{{"echo", "true\ttrue"}, kDone}));
}

// With no matches, line stays '' and matches stays empty. args splits on runs of white space and
// drops space at either end, while arguments keeps the text as given; without km_lua_set_args,
// both keep their defaults.
TEST(LuaHost, MatchesLineNameAndArguments) {
  const std::string show =
      "echo(line, #matches, matches[1], name, arguments, #args, args[1], args[2])";
  EXPECT_EQ(run(show, {{}, "Vex", "north"}), (Replies{{"echo", "\t0\tnull\tVex\tnorth\t1\tnorth\tnull"}, kDone}));
  EXPECT_EQ(run(show, {{"a goblin arrives", "goblin"}, "Ana", "  kill   the\tgoblin "}),
            (Replies{{"echo", "a goblin arrives\t1\tgoblin\tAna\t  kill   the\tgoblin \t3\tkill\tthe"}, kDone}));
  EXPECT_EQ(run("echo(#args, arguments)"), (Replies{{"echo", "0\t"}, kDone}));
}

// A message gains the chunk name script and a line number unless error is called with level 0; an
// error object that is not a string or number is described by its type.
TEST(LuaHost, ErrorsReportTheirMessage) {
  EXPECT_EQ(run("error('boom')"), (Replies{{"error", "script:1: boom"}}));
  EXPECT_EQ(run("error({})"), (Replies{{"error", "(error object is a table value)"}}));
  EXPECT_EQ(run("echo('a') x = = 1"), (Replies{{"error", "script:1: unexpected symbol near '='"}}));
  // Output before a failure stays given.
  EXPECT_EQ(run("send('n') error('stop', 0)"), (Replies{{"send", "n"}, {"error", "stop"}}));
}

}  // namespace
