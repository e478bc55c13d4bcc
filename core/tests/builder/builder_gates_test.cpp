/*
 * Checks the builder gate helpers against fixed answers. It covers the feature texts read from an
 * engine snapshot and the row-by-row checks on a Builder.Access list. It also covers the view
 * texts made for each row, the parameters built for an access change, and the reading of change
 * and travel answers. Each answer has the same shape: an "events" array of package and data pairs,
 * built here by small helpers.
 */
#include "kestrel/builder/builder_gates.h"

#include <gtest/gtest.h>

namespace kestrel::builder {
namespace {

// Takes the row by value and returns the copy with one key replaced, so the shared valid row stays
// untouched and calls can be nested.
Json with(Json row, const std::string& key, const Json& value) {
  row[key] = value;
  return row;
}

// Wraps the data as the only Builder.Access event in an events array, the shape readAccessList and
// readAccessChange read.
Json accessAnswer(const Json& data) { return Json{{"events", Json::array({{{"package", "Builder.Access"}, {"data", data}}})}}; }

TEST(BuilderFeatures, TextsForUnreportedPartialAndImplementedFeatures) {
  // One feature per status: "a" implemented gives no text, "b" partial gives its own detail, "c"
  // planned gives a generic text, and a key missing from the snapshot gives a different "not
  // reported" text.
  const Json snapshot{{"engineFeatures",
                       {{"a", {{"status", "implemented"}}}, {"b", {{"status", "partial"}, {"detail", "Soon."}}}, {"c", {{"status", "planned"}}}}}};
  EXPECT_EQ(featureText(snapshot, "a"), "");
  EXPECT_EQ(featureText(snapshot, "b"), "Soon.");
  EXPECT_EQ(featureText(snapshot, "c"), "c is not fully implemented by this engine.");
  EXPECT_EQ(featureText(snapshot, "builder.access"), "builder.access availability has not been reported by this engine.");
}

TEST(BuilderAccess, ListAnswersAreCheckedRowByRow) {
  // A row that passes every check: scope -1, an empty grantor and a grantedAt of 0 are all
  // accepted. Each failing case below changes one field of it.
  const Json row{{"name", "Ann"}, {"scope", -1}, {"owner", false}, {"grantor", ""}, {"grantedAt", 0}};
  struct Case {
    const char* what;
    Json answer;
    std::string error;  // "" for success
  };
  // Exactly one Builder.Access event is needed, so two events or none give kInvalidAccessResponse.
  // A refusal with text returns that text, and one without text gives kInvalidAccessList. A
  // 20-character name, a digit in the name, scope 1000 or a negative time gives
  // kInvalidAccessRecord. Zones 0 and 999 pass, while zone 1000 fails.
  const std::vector<Case> cases = {
      {"good", accessAnswer({{"ok", true}, {"text", ""}, {"rows", Json::array({row})}, {"zones", {0, 999}}}), ""},
      {"two packages", Json{{"events", {{{"package", "Builder.Access"}, {"data", {}}}, {{"package", "Builder.Access"}, {"data", {}}}}}}, kInvalidAccessResponse},
      {"none", Json{{"events", Json::array()}}, kInvalidAccessResponse},
      {"refused with text", accessAnswer({{"ok", false}, {"text", "Not yours."}}), "Not yours."},
      {"refused", accessAnswer({{"ok", false}}), kInvalidAccessList},
      {"long name", accessAnswer({{"ok", true}, {"text", ""}, {"rows", Json::array({with(row, "name", std::string(20, 'a'))})}, {"zones", Json::array()}}), kInvalidAccessRecord},
      {"digit in name", accessAnswer({{"ok", true}, {"text", ""}, {"rows", Json::array({with(row, "name", "Ann2")})}, {"zones", Json::array()}}), kInvalidAccessRecord},
      {"scope", accessAnswer({{"ok", true}, {"text", ""}, {"rows", Json::array({with(row, "scope", 1000)})}, {"zones", Json::array()}}), kInvalidAccessRecord},
      {"negative time", accessAnswer({{"ok", true}, {"text", ""}, {"rows", Json::array({with(row, "grantedAt", -1)})}, {"zones", Json::array()}}), kInvalidAccessRecord},
      {"zone", accessAnswer({{"ok", true}, {"text", ""}, {"rows", Json::array()}, {"zones", {1000}}}), kInvalidAccessZones},
  };
  for (const auto& c : cases) {
    auto r = readAccessList(c.answer);
    // Success is mapped to the empty string, so one comparison covers both outcomes, and the case
    // name is printed when it differs.
    EXPECT_EQ(r.ok ? std::string() : r.error, c.error) << c.what;
  }
  // The second row nests three changes: scope 7, owner true and grantor "Zed".
  const Json shown = accessRowsForView(Json::array({row, with(with(with(row, "scope", 7), "owner", true), "grantor", "Zed")}));
  // Scope -1 is shown as "All zones", and an empty grantor is shown as "unknown".
  EXPECT_EQ(shown[0].at("scopeText"), "All zones");
  EXPECT_EQ(shown[0].at("grantorText"), "unknown");
  EXPECT_EQ(shown[1].at("scopeText"), "Zone 7");
  EXPECT_EQ(shown[1].at("typeText"), "Owner");
}

TEST(BuilderAccess, ChangesNeedANameAndAZone) {
  // Grant and revoke send the scope under "scope" as given, whether "all" or a number.
  EXPECT_EQ(accessChangeParams("grant", "Ann", "all").value, (Json{{"name", "Ann"}, {"scope", "all"}}));
  EXPECT_EQ(accessChangeParams("revoke", "Ann", 12).value, (Json{{"name", "Ann"}, {"scope", 12}}));
  // An owner change sends "zone" instead of "scope", turns the string "30" into the number 30, and
  // accepts the name "none".
  EXPECT_EQ(accessChangeParams("owner", "none", "30").value, (Json{{"name", "none"}, {"zone", 30}}));
  // Each refused input gives the same kEnterBuilderNameAndZone text. The inputs are an empty name,
  // zone 1000, a scope of "x", "all" for an owner change, a name with a space, and the unknown
  // change "delete".
  for (const auto& [change, name, scope] : std::vector<std::tuple<std::string, std::string, Json>>{
           {"grant", "", "all"}, {"grant", "Ann", 1000}, {"grant", "none", "x"}, {"owner", "Ann", "all"},
           {"owner", "Bo b", 3}, {"delete", "Ann", 3}}) {
    EXPECT_EQ(accessChangeParams(change, name, scope).error, kEnterBuilderNameAndZone) << change << name << scope;
  }
  EXPECT_EQ(readAccessChange(accessAnswer({{"ok", true}, {"text", ""}})).value, kAccessSaved);
  EXPECT_EQ(readAccessChange(accessAnswer({{"ok", false}, {"text", ""}})).error, kAccessChangeFailed);
  // "ok" must be a boolean; the number 1 makes the whole answer invalid rather than a failed
  // change.
  EXPECT_EQ(readAccessChange(accessAnswer({{"ok", 1}, {"text", ""}})).error, kInvalidAccessResponse);
}

TEST(BuilderTravel, AnswersAndTheirTexts) {
  // Wraps the data as the single Builder.Result event of an answer.
  auto result = [](const Json& r) { return Json{{"events", {{{"package", "Builder.Result"}, {"data", r}}}}}; };
  // Success without a message gives the stock kTravelArrived text.
  EXPECT_EQ(readTravelAnswer(true, result({{"ok", true}}), "").value, kTravelArrived);
  EXPECT_EQ(readTravelAnswer(true, result({{"ok", true}, {"message", "Whoosh."}}), "").value, "Whoosh.");
  EXPECT_EQ(readTravelAnswer(true, result({{"ok", false}, {"message", "No such room."}}), "").error, "No such room.");
  // An answer with no Builder.Result event gives kTravelNeedsUpdate.
  EXPECT_EQ(readTravelAnswer(true, Json{{"events", Json::array()}}, "").error, kTravelNeedsUpdate);
  // When the request itself failed, the answer is null and the given error text is returned
  // unchanged.
  EXPECT_EQ(readTravelAnswer(false, nullptr, "Unknown method.").error, "Unknown method.");
}

}  // namespace
}  // namespace kestrel::builder
