/*
 * Table-driven test of the argument readers. Each case wraps a reader call in a lambda and
 * compares the returned JSON value with the expected one. For an error case it checks the exact
 * ArgumentError text. Together the cases cover missing, null, wrongly typed and out-of-range
 * values, plus rounding and optional defaults.
 */
#include "common/arguments.h"

#include <gtest/gtest.h>

#include <functional>

namespace kestrel::shell::app {
namespace {

using nlohmann::json;

struct Case {
  const char* what;
  // Deferred, so the reader runs inside the loop's try block and its exception is caught per case.
  std::function<json()> read;
  json expected;      // when error is empty
  std::string error;  // expected ArgumentError text
};

TEST(Arguments, ReadsAndChecksEachKind) {
  // Cases to note: a tab is accepted but a newline is not. 10.6 rounds to 11, while 3e9 and the
  // text "10" are refused. Sizes run from 1 to 65535, a logical size keeps its fraction, and a
  // non-object argument list reads as a missing argument.
  const Case cases[] = {
      {"string", [] { return json(stringArg({{"label", "pop-a"}}, "label")); }, "pop-a", ""},
      {"string missing", [] { return json(stringArg(json::object(), "label")); }, nullptr, "missing argument \"label\""},
      {"string null", [] { return json(stringArg({{"label", nullptr}}, "label")); }, nullptr,
       "missing argument \"label\""},
      {"string wrong type", [] { return json(stringArg({{"label", 5}}, "label")); }, nullptr,
       "invalid argument \"label\": expected a string"},
      {"string control character", [] { return json(stringArg({{"title", "a\nb"}}, "title")); }, nullptr,
       "invalid argument \"title\": expected a string without control characters"},
      {"string tab allowed", [] { return json(stringArg({{"title", "a\tb"}}, "title")); }, "a\tb", ""},
      {"string too long", [] { return json(stringArg({{"title", std::string(9, 'x')}}, "title", 8)); }, nullptr,
       "invalid argument \"title\": expected a string of at most 8 bytes"},
      {"bool", [] { return json(boolArg({{"value", true}}, "value")); }, true, ""},
      {"bool as number", [] { return json(boolArg({{"value", 1}}, "value")); }, nullptr,
       "invalid argument \"value\": expected true or false"},
      {"bool missing", [] { return json(boolArg(json::object(), "value")); }, nullptr, "missing argument \"value\""},
      {"optional bool absent", [] { return json(optionalBoolArg(json::object(), "focus", true)); }, true, ""},
      {"optional bool null", [] { return json(optionalBoolArg({{"focus", nullptr}}, "focus", true)); }, true, ""},
      {"optional bool given", [] { return json(optionalBoolArg({{"focus", false}}, "focus", true)); }, false, ""},
      {"optional bool wrong", [] { return json(optionalBoolArg({{"focus", "no"}}, "focus", true)); }, nullptr,
       "invalid argument \"focus\": expected true or false"},
      {"position", [] { return json(positionArg({{"x", -1920}}, "x")); }, -1920, ""},
      {"position rounds", [] { return json(positionArg({{"x", 10.6}}, "x")); }, 11, ""},
      {"position too large", [] { return json(positionArg({{"x", 3e9}}, "x")); }, nullptr,
       "invalid argument \"x\": expected a whole number of pixels from -2147483648 to 2147483647"},
      {"position text", [] { return json(positionArg({{"x", "10"}}, "x")); }, nullptr,
       "invalid argument \"x\": expected a whole number of pixels from -2147483648 to 2147483647"},
      {"size", [] { return json(sizeArg({{"width", 800}}, "width")); }, 800, ""},
      {"size zero", [] { return json(sizeArg({{"width", 0}}, "width")); }, nullptr,
       "invalid argument \"width\": expected a number of pixels from 1 to 65535"},
      {"size negative", [] { return json(sizeArg({{"width", -4}}, "width")); }, nullptr,
       "invalid argument \"width\": expected a number of pixels from 1 to 65535"},
      {"size huge", [] { return json(sizeArg({{"height", 70000}}, "height")); }, nullptr,
       "invalid argument \"height\": expected a number of pixels from 1 to 65535"},
      {"logical size keeps fraction", [] { return json(logicalSizeArg({{"width", 420.5}}, "width")); }, 420.5, ""},
      {"arguments not an object", [] { return json(stringArg(json::array({"x"}), "label")); }, nullptr,
       "missing argument \"label\""},
  };
  // A case with an empty error must return a value. Otherwise the reader must throw ArgumentError
  // with exactly that text.
  for (const Case& c : cases) {
    if (c.error.empty()) {
      EXPECT_EQ(c.read(), c.expected) << c.what;
    } else {
      try {
        c.read();
        // Reached only when the reader returned normally. A different exception type escapes the
        // loop and fails the whole test.
        ADD_FAILURE() << c.what << ": no error";
      } catch (const ArgumentError& e) {
        EXPECT_EQ(e.what(), c.error) << c.what;
      }
    }
  }
}

}  // namespace
}  // namespace kestrel::shell::app
