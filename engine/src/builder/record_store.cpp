/*
 * Keeps the builders' records in memory and mirrors them to one JSON file. The constructor runs
 * load once, which either takes the whole file or moves it aside and starts empty. Request lists
 * are turned into Operation and Expectation values by parseOperations and parseExpectations;
 * applyBatch, put and revert then build a full copy of the record map, give each changed record a
 * new revision through bump, and hand the copy to commit. commit swaps the copy in and calls save,
 * which rewrites the whole file atomically, and it swaps the old map back if saving fails.
 */
#include "builder/record_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace kestrel::engine::builder {
namespace {

using nlohmann::json;

// A kind is 1 to 32 characters, starts with a lower-case letter and otherwise uses lower-case
// letters, digits, '_', '.' or '-': "zone.map" passes, while "Zone", "9zone" and "" fail.
bool validKind(const std::string& kind) {
  if (kind.empty() || kind.size() > 32 || kind[0] < 'a' || kind[0] > 'z') return false;
  for (char c : kind)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-')) return false;
  return true;
}

// On failure, `error` holds the text for the client and the result is empty, so callers can return
// the error as it is.
std::optional<RecordKey> keyOf(const json& item, std::string& error) {
  if (!item.is_object()) {
    error = "Each entry must be an object with a kind and a vnum.";
    return std::nullopt;
  }
  const auto kind = item.find("kind");
  const auto vnum = item.find("vnum");
  if (kind == item.end() || !kind->is_string() || !validKind(kind->get<std::string>())) {
    error = "Each entry needs a record kind (lower-case letters, digits, '_', '.' or '-').";
    return std::nullopt;
  }
  // The range is checked as long long before narrowing to int, so a number too large for int is
  // refused rather than wrapped; 999999999 fits in a 32-bit int.
  if (vnum == item.end() || !vnum->is_number_integer() || vnum->get<long long>() < 0 ||
      vnum->get<long long>() > 999999999) {
    error = "Each entry needs a vnum (a whole number from 0).";
    return std::nullopt;
  }
  return RecordKey{kind->get<std::string>(), vnum->get<int>()};
}

// These are the same field names that load reads back from each history entry.
json revisionJson(const Revision& r) {
  return json{{"revision", r.revision}, {"data", r.data}, {"author", r.author}, {"time", r.time}};
}

// Writes `text` to `path` so that a crash leaves either the old or the new file.
bool writeAtomically(const std::filesystem::path& path, const std::string& text) {
  // The temporary file sits in the target's own directory, so the rename stays within one
  // filesystem and replaces the target in a single step.
  const std::filesystem::path temp = path.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  // write may take fewer bytes than asked, so the loop resumes at `done`; a result of 0 counts as
  // failure so the loop cannot spin forever.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // fsync comes before the rename, so the name never points to contents that are not yet on disk.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  // Syncing the directory makes the rename itself durable; a failure here is ignored because the
  // new file is already in place.
  const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// Wall-clock seconds, the default for now_ and for revision times.
std::int64_t systemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string describe(const RecordKey& key) { return key.kind + " #" + std::to_string(key.vnum); }

// now_ must be set before load runs, because a damaged file is renamed using now_.
RecordStore::RecordStore(std::filesystem::path dataDir, const Log& log)
    : path_(std::move(dataDir) / kFileName), log_(log), now_(systemNow) {
  load();
}

const Record* RecordStore::find(const RecordKey& key) const {
  const auto it = records_.find(key);
  return it == records_.end() ? nullptr : &it->second;
}

// A missing file is not an error: the store just starts empty. The file is parsed with exceptions
// turned off, so bad JSON shows up as a discarded value.
void RecordStore::load() {
  std::error_code ec;
  if (!std::filesystem::exists(path_, ec)) return;
  std::ifstream in(path_, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const json doc = json::parse(buffer.str(), nullptr, false);
  std::string problem;
  std::map<RecordKey, Record> loaded;
  if (!in.good() && !in.eof()) problem = "it could not be read";
  else if (doc.is_discarded()) problem = "it is not valid JSON";
  else if (!doc.is_object() || !doc.contains("records") || !doc["records"].is_array()) problem = "it has no record list";
  else {
    for (const json& item : doc["records"]) {
      std::string error;
      const auto key = keyOf(item, error);
      const auto revision = item.find("revision");
      if (!key || revision == item.end() || !revision->is_number_integer() || revision->get<int>() < 1 ||
          !item.contains("data")) {
        problem = "a record is malformed";
        break;
      }
      Record record;
      record.revision = revision->get<int>();
      record.data = item["data"];
      record.author = item.value("author", "");
      record.time = item.value("time", std::int64_t{0});
      if (const auto h = item.find("history"); h != item.end() && h->is_array()) {
        for (const json& r : *h) {
          if (!r.is_object() || !r.contains("revision") || !r["revision"].is_number_integer()) continue;
          record.history.push_back(
              Revision{r["revision"].get<int>(), r.value("data", json()), r.value("author", ""), r.value("time", std::int64_t{0})});
        }
      }
      // emplace fails when the key is already loaded, which catches two entries for the same kind
      // and vnum.
      if (!loaded.emplace(*key, std::move(record)).second) {
        problem = describe(*key) + " appears twice";
        break;
      }
    }
  }
  // `loaded` replaces records_ only when every entry passed, so the store is either the whole file
  // or empty.
  if (problem.empty()) {
    records_ = std::move(loaded);
    return;
  }
  const std::filesystem::path aside = path_.string() + ".damaged-" + std::to_string(now_());
  std::filesystem::rename(path_, aside, ec);
  log_.info("builder records: refused " + path_.string() + " because " + problem + "; " +
            (ec ? "could not move it aside (" + ec.message() + "), changes will not be saved"
                : "kept it as " + aside.string() + " and started with no records"));
  // If the file could not be moved, clearing path_ makes every later save return false, so every
  // commit rolls back and the unreadable file stays untouched.
  if (ec) path_.clear();
}

// Each save rewrites every record, in key order, with its full history.
bool RecordStore::save() const {
  if (path_.empty()) return false;
  json list = json::array();
  for (const auto& [key, record] : records_) {
    json history = json::array();
    for (const Revision& r : record.history) history.push_back(revisionJson(r));
    list.push_back({{"kind", key.kind},
                    {"vnum", key.vnum},
                    {"revision", record.revision},
                    {"data", record.data},
                    {"author", record.author},
                    {"time", record.time},
                    {"history", history}});
  }
  const json doc{{"format", 1}, {"records", list}};
  std::error_code ec;
  // An error in creating the directories is ignored here; writeAtomically then fails to open the
  // temporary file and reports false.
  std::filesystem::create_directories(path_.parent_path(), ec);
  // With the replace handler, invalid UTF-8 in strings is replaced during the dump instead of
  // throwing.
  return writeAtomically(path_, doc.dump(1, ' ', false, json::error_handler_t::replace));
}

// Each operation gets at most one problem, from the first check that fails. A missing record
// passes, because applyBatch creates it; an existing record whose data is not an object fails,
// because fields cannot be set on it.
std::vector<Problem> RecordStore::validate(const std::vector<Operation>& operations) const {
  std::vector<Problem> problems;
  for (std::size_t i = 0; i < operations.size(); ++i) {
    const Operation& op = operations[i];
    if (!validKind(op.key.kind)) problems.push_back({i, "That is not a record kind."});
    else if (op.key.vnum < 0) problems.push_back({i, "A vnum cannot be negative."});
    else if (op.field.empty() || op.field.size() > 64) problems.push_back({i, "Name the field to change."});
    else if (const Record* r = find(op.key); r && !r->data.is_object())
      problems.push_back({i, describe(op.key) + " cannot take fields."});
  }
  return problems;
}

// For an existing record, the current state moves into history and the revision goes up by one: a
// record at revision 5 puts revision 5 into history and becomes revision 6. Once history passes
// kMaxHistory, the oldest entry is dropped. A new record starts at revision 1 with no history.
void RecordStore::bump(Record& record, json data, const std::string& author, std::int64_t time, bool created) {
  if (!created) {
    record.history.push_back(Revision{record.revision, std::move(record.data), record.author, record.time});
    if (record.history.size() > kMaxHistory) record.history.erase(record.history.begin());
  }
  record.revision = created ? 1 : record.revision + 1;
  record.data = std::move(data);
  record.author = author;
  record.time = time;
}

// save reads records_, so the new map must be swapped in first. After the swap, `next` holds the
// old map, and swapping again restores it when the save fails.
BatchResult RecordStore::commit(std::map<RecordKey, Record> next, std::vector<std::pair<RecordKey, int>> changed) {
  std::swap(records_, next);
  if (!save()) {
    std::swap(records_, next);
    return BatchResult{false, "The change could not be saved. Nothing was changed.", {}};
  }
  return BatchResult{true, "Saved.", std::move(changed)};
}

BatchResult RecordStore::applyBatch(const std::vector<Operation>& operations, const std::vector<Expectation>& expected,
                                    const std::string& author) {
  if (operations.empty()) return BatchResult{false, "There is nothing to change.", {}};
  if (const auto problems = validate(operations); !problems.empty())
    return BatchResult{false, "Change " + std::to_string(problems.front().index + 1) + ": " + problems.front().message, {}};
  // A missing record counts as revision 0, so an expectation of 0 passes only if the record is
  // absent. An expectation of 3 against a record now at 4 refuses the whole batch.
  for (const Expectation& e : expected) {
    const Record* r = find(e.key);
    const int current = r ? r->revision : 0;
    if (current != e.revision) {
      return BatchResult{false,
                         describe(e.key) + " was changed by someone else (revision " + std::to_string(current) +
                             ", you had " + std::to_string(e.revision) + "). Reload it; nothing was changed.",
                         {}};
    }
  }
  // Operations are grouped by record and applied in order, so a later operation on the same field
  // wins, and a record touched by many operations still gets only one revision.
  std::map<RecordKey, json> data;  // new data per touched record, in key order
  for (const Operation& op : operations) {
    auto it = data.find(op.key);
    if (it == data.end()) {
      const Record* r = find(op.key);
      it = data.emplace(op.key, r ? r->data : json::object()).first;
    }
    if (op.value.is_null()) it->second.erase(op.field);
    else it->second[op.field] = op.value;
  }
  // Changes are made on a full copy, so an early return or a failed save leaves records_
  // untouched.
  std::map<RecordKey, Record> next = records_;
  std::vector<std::pair<RecordKey, int>> changed;
  const std::int64_t time = now_();
  for (auto& [key, value] : data) {
    auto [it, created] = next.try_emplace(key);
    // An existing record whose data ends up equal to its current data keeps its revision. A new
    // record is always created, even if its data is {}: for example, when the only operation
    // removes a field from a record that does not exist.
    if (!created && it->second.data == value) continue;  // no change, no revision
    bump(it->second, std::move(value), author, time, created);
    changed.emplace_back(key, it->second.revision);
  }
  // When nothing changed, the result is ok and no file is written.
  if (changed.empty()) return BatchResult{true, "Nothing needed changing.", {}};
  return commit(std::move(next), std::move(changed));
}

// Unlike applyBatch, put runs no validate and always adds a revision, even when the data is
// unchanged. Without expectedRevision, the revision check is skipped.
BatchResult RecordStore::put(const RecordKey& key, json data, std::optional<int> expectedRevision,
                             const std::string& author) {
  const Record* r = find(key);
  const int current = r ? r->revision : 0;
  if (expectedRevision && *expectedRevision != current) {
    return BatchResult{false,
                       describe(key) + " was changed by someone else (revision " + std::to_string(current) +
                           ", you had " + std::to_string(*expectedRevision) + "). Reload it; nothing was changed.",
                       {}};
  }
  std::map<RecordKey, Record> next = records_;
  auto [it, created] = next.try_emplace(key);
  bump(it->second, std::move(data), author, now_(), created);
  const int revision = it->second.revision;
  return commit(std::move(next), {{key, revision}});
}

// The wanted revision may be the current one or any kept in history. Reverting a record at
// revision 7 to revision 3 stores 3's data as revision 8.
BatchResult RecordStore::revert(const RecordKey& key, int revision, std::optional<int> expectedRevision,
                                const std::string& author) {
  const Record* r = find(key);
  if (!r) return BatchResult{false, "There is no " + describe(key) + ".", {}};
  const json* data = revision == r->revision ? &r->data : nullptr;
  for (const Revision& old : r->history)
    if (old.revision == revision) data = &old.data;
  if (!data)
    return BatchResult{false, describe(key) + " has no revision " + std::to_string(revision) + " to restore.", {}};
  BatchResult result = put(key, *data, expectedRevision, author);
  if (result.ok) result.message = "Restored " + describe(key) + " to revision " + std::to_string(revision) + ".";
  return result;
}

// Parsing stops at the first bad entry and returns its message. A "value" key is required, but
// null is allowed and means removal.
std::variant<std::vector<Operation>, std::string> RecordStore::parseOperations(const json& list) {
  if (!list.is_array()) return std::string("The operations must be a list.");
  if (list.size() > 500) return std::string("A batch holds at most 500 operations.");
  std::vector<Operation> out;
  for (const json& item : list) {
    std::string error;
    const auto key = keyOf(item, error);
    if (!key) return error;
    const auto field = item.find("field");
    if (field == item.end() || !field->is_string()) return std::string("Each operation needs a field name.");
    if (!item.contains("value")) return std::string("Each operation needs a value (null removes the field).");
    out.push_back(Operation{*key, field->get<std::string>(), item["value"]});
  }
  return out;
}

// A null list is treated as "no expectations". Revision 0 is accepted and means the record must
// not exist yet.
std::variant<std::vector<Expectation>, std::string> RecordStore::parseExpectations(const json& list) {
  if (list.is_null()) return std::vector<Expectation>{};
  if (!list.is_array()) return std::string("The expected revisions must be a list.");
  std::vector<Expectation> out;
  for (const json& item : list) {
    std::string error;
    const auto key = keyOf(item, error);
    if (!key) return error;
    const auto revision = item.find("revision");
    if (revision == item.end() || !revision->is_number_integer() || revision->get<long long>() < 0)
      return std::string("Each expected revision needs a revision (0 for a new record).");
    out.push_back(Expectation{*key, revision->get<int>()});
  }
  return out;
}

}  // namespace kestrel::engine::builder
