// The catalogue of builder requests: what each sends, which answer packages it reads,
// how many pages it may take and the text of a list that does not finish; and the
// requests that only the direct engine interface carries, with their refusal texts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/base/json.h"
#include "kestrel/builder/builder_channel.h"

namespace kestrel::builder {

struct RequestKind {
  std::string_view operation;  // "zones", "zone overview", ...
  std::string_view package;    // the request package
  std::vector<std::string_view> answers;
  int pageLimit = 0;             // 0: not paged
  std::string_view limitText;    // "" when the list just stops at the limit
};

// Paged and single requests of the builder channel, by operation name.
const std::vector<RequestKind>& requestCatalogue();
const RequestKind* requestKind(std::string_view operation);

struct DirectOnly {
  std::string_view operation;
  std::string_view package;  // the request package, or its family ("Builder.Trig.")
  std::string_view refusal;  // the text without the direct engine interface
};
const std::vector<DirectOnly>& directOnlyRequests();
// The refusal text of a request package that needs the direct interface, else "".
std::string_view directOnlyRefusal(std::string_view package);

// Reads every page of a paged request on the channel: sends `page` from 0 with the
// parameters, collects each answer's `rows` while its `more` is true, and stops at the
// kind's page limit (failing with its text when it has one). `done` gets the rows.
void readPages(BuilderChannel& channel, const RequestKind& kind, OrderedJson params,
               std::function<void(bool ok, const Json& rows, const std::string& error)> done);

}  // namespace kestrel::builder
