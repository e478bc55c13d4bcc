/*
 * Holds the static tables of builder operations and runs paged reads. Each catalogue entry gives
 * an operation name, the package sent, the expected answer packages, a page limit and a text for
 * hitting that limit. A second table lists packages refused without the direct engine API, with a
 * refusal sentence for each. readPages drives one operation page by page through a BuilderChannel.
 * It gathers rows until the engine stops reporting more or the page limit is reached.
 */
#include "kestrel/builder/builder_requests.h"

#include <memory>

namespace kestrel::builder {

const std::vector<RequestKind>& requestCatalogue() {
  // readPages stops after this many pages. With an empty limit text, reaching the limit counts as
  // success with the rows so far; otherwise it fails with that text.
  static const std::vector<RequestKind> kinds = {
      {"zones", "Builder.Zones", {"Builder.Zones", "Builder.Meta"}, 0, ""},
      {"zone overview", "Builder.ZoneOverview", {"Builder.ZoneOverview"}, 100,
       "The zone list was too long to finish loading."},
      {"list", "Builder.List", {"Builder.List"}, 200, ""},
      {"get", "Builder.Get", {"Builder.Data"}, 0, ""},
      {"preview", "Builder.Preview", {"Builder.Data"}, 0, ""},
      {"set", "Builder.Set", {"Builder.Result", "Builder.Data"}, 0, ""},
      {"create", "Builder.New", {"Builder.New"}, 0, ""},
      {"uses", "Builder.Uses", {"Builder.Uses"}, 0, ""},
      {"delete", "Builder.Delete", {"Builder.Deleted"}, 0, ""},
      {"loads", "Builder.Loads", {"Builder.Loads"}, 0, ""},
      {"object values", "Builder.ObjectValues", {"Builder.ObjectValues"}, 11, "The item spell list did not finish loading."},
      {"resets", "Builder.Resets", {"Builder.Resets"}, 400, ""},
      {"special procedures", "Builder.Specs.Catalog", {"Builder.Specs.Catalog"}, 100, ""},
      {"forge rules", "Builder.Forge.Get", {"Builder.Forge"}, 60, ""},
      {"script catalogue", "Builder.Trig.Catalog", {"Builder.Trig.Catalog"}, 20,
       "The game script catalog did not finish loading."},
      {"script commands", "Builder.Trig.Commands", {"Builder.Trig.Commands"}, 20,
       "The game script command catalog did not finish loading."},
      {"script fields", "Builder.Trig.Fields", {"Builder.Trig.Fields"}, 20,
       "The game script field catalog did not finish loading."},
      {"script error log", "Builder.Trig.Errors", {"Builder.Trig.Errors"}, 10,
       "The game script error log did not finish loading."},
      {"trigger list", "Builder.Trig.List", {"Builder.Trig.List"}, 1000, "The trigger list did not finish loading."},
      {"attachments", "Builder.Trig.Attachments", {"Builder.Trig.Attachments"}, 1000,
       "The attachment list did not finish loading."},
  };
  // The static is built once on first use, so entry addresses stay valid for requestKind and
  // PageRead to keep.
  return kinds;
}

const RequestKind* requestKind(std::string_view operation) {
  for (const auto& k : requestCatalogue()) {
    if (k.operation == operation) return &k;
  }
  // An unknown operation gives null.
  return nullptr;
}

const std::vector<DirectOnly>& directOnlyRequests() {
  static const std::vector<DirectOnly> list = {
      {"validate", "Builder.Validate", "Atomic preview requires the direct engine API."},
      {"commit", "Builder.Batch", "Atomic changes require the direct engine API."},
      {"history", "Builder.History", "Revision history requires the direct engine API."},
      {"revert", "Builder.Revert", "Restoring a revision requires the direct engine API."},
      {"zone map", "Builder.Zone.Map", "World map info needs the direct engine API."},
      {"player", "Builder.Player.", "The player editor needs the direct engine API."},
      {"export pass and pieces", "Builder.Codex.", "The builder Library needs the direct engine API."},
      {"Forge configuration", "Builder.Forge.Config.", "Prototype Forge configuration requires the direct engine API."},
  };
  return list;
}

std::string_view directOnlyRefusal(std::string_view package) {
  for (const auto& d : directOnlyRequests()) {
    // A trailing dot marks a family that matches any package with that prefix. Other entries match
    // exactly or as a dotted sub-package: "Builder.Batch.X" matches, "Builder.BatchX" does not.
    const bool family = d.package.ends_with('.');
    if (family ? package.starts_with(d.package) : (package == d.package || package.starts_with(std::string(d.package) + "."))) {
      return d.refusal;
    }
  }
  // An empty view means the package is not direct-only.
  return {};
}

namespace {

// State shared by every page's callback. The shared_ptr captured in each callback keeps it alive
// after readPages returns.
struct PageRead {
  BuilderChannel* channel = nullptr;
  const RequestKind* kind = nullptr;
  OrderedJson params;
  Json rows = Json::array();
  int page = 0;
  std::function<void(bool, const Json&, const std::string&)> done;
};

void nextPage(const std::shared_ptr<PageRead>& read) {
  // Example: a limit of 20 with limit text. After 20 pages with more still true, the read fails
  // with the text, and the collected rows are dropped.
  if (read->page >= read->kind->pageLimit) {
    if (read->kind->limitText.empty()) {
      read->done(true, read->rows, {});
    } else {
      read->done(false, nullptr, std::string(read->kind->limitText));
    }
    return;
  }
  OrderedJson params = read->params;
  params["page"] = read->page;
  // Only the first expected answer package is used, and no result package is given. So a
  // Builder.Result does not end a page read.
  const std::string answer(read->kind->answers.front());
  read->channel->request(std::string(read->kind->package), params, dataAnswer(answer),
                         [read](bool ok, const Json& data, const std::string& error) {
                           if (!ok) return read->done(false, nullptr, error);
                           // A page without a rows array adds nothing but still counts as a page.
                           if (const Json* rows = findField(data, "rows"); rows && rows->is_array()) {
                             for (const Json& r : *rows) read->rows.push_back(r);
                           }
                           ++read->page;
                           // A missing or non-boolean "more" ends the read.
                           if (!boolField(data, "more")) return read->done(true, read->rows, {});
                           nextPage(read);
                         });
}

}  // namespace

void readPages(BuilderChannel& channel, const RequestKind& kind, OrderedJson params,
               std::function<void(bool ok, const Json& rows, const std::string& error)> done) {
  auto read = std::make_shared<PageRead>();
  read->channel = &channel;
  read->kind = &kind;
  // Non-object params are replaced, so the page number can be set.
  read->params = params.is_object() ? std::move(params) : OrderedJson::object();
  read->done = std::move(done);
  nextPage(read);
}

}  // namespace kestrel::builder
