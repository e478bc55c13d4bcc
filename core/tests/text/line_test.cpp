#include "kestrel/text/line.h"

#include <gtest/gtest.h>

namespace kestrel::text {
namespace {

TEST(Line, RecordCarriesEveryMarkOnlyWhenPresent) {
  Style red;
  red.fg = Color::rgb(255, 0, 0);
  red.bg = Color::palette(4);
  red.underline = true;
  Line line;
  line.text = "Ann the sword";
  line.runs = {text::Run{"Ann", red, EffectMark{3, 'g'}, EntityRef{"player", 0, "Ann"}, std::nullopt},
               text::Run{" the ", {}, EffectMark{4, 0}, std::nullopt, Hyperlink{Hyperlink::Kind::Help, "sword"}},
               text::Run{"sword", {}, std::nullopt, EntityRef{"obj", 12, std::nullopt},
                   Hyperlink{Hyperlink::Kind::Web, "https://example.com/"}}};
  line.tag = "room";
  line.ref = EntityRef{"obj", 12, std::nullopt};
  line.typed = true;
  line.gamePrompt = true;
  line.inspectionRef = Json{{"source", "room"}, {"id", "a1"}};
  line.highlight = "rgb(255,235,59)";

  EXPECT_EQ(toJson(line),
            Json::parse(R"J({"text":"Ann the sword","runs":[
              {"text":"Ann","style":{"fg":"rgb(255,0,0)","bg":4,"underline":true},
               "effect":{"id":3,"kind":"g"},"ref":{"kind":"player","vnum":0,"name":"Ann"}},
              {"text":" the ","effect":{"id":4},"link":{"kind":"help","value":"sword"}},
              {"text":"sword","ref":{"kind":"obj","vnum":12},"link":{"kind":"web","value":"https://example.com/"}}],
              "tag":"room","ref":{"kind":"obj","vnum":12},"typed":true,"gamePrompt":true,
              "inspectionRef":{"source":"room","id":"a1"},"highlight":"rgb(255,235,59)"})J"));
  EXPECT_EQ(toJson(makeLine("")), (Json{{"text", ""}, {"runs", Json::array()}}));
}

TEST(Line, BlankTextIsWhiteSpaceOnly) {
  for (const char* blank : {"", " ", "\t \r\n", "\xc2\xa0", "\xe3\x80\x80 "}) EXPECT_TRUE(isBlankText(blank)) << blank;
  for (const char* text : {"a", "  .", "\xc3\xa9", "\xe2\x80\x8b"}) EXPECT_FALSE(isBlankText(text)) << text;
}

}  // namespace
}  // namespace kestrel::text
