// Builders' records: every piece of world data a builder edits (access grants,
// the shared world map layout, and the kinds later editors add) is a JSON
// record keyed by (kind, vnum) with a revision and the history of its earlier
// revisions. The whole store is one JSON document in the data folder, written
// atomically after every change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "log.h"

namespace kestrel::engine::builder {

struct RecordKey {
  std::string kind;
  int vnum = 0;
  auto operator<=>(const RecordKey&) const = default;
};

// "access #0"
std::string describe(const RecordKey& key);

struct Revision {
  int revision = 0;
  nlohmann::json data;
  std::string author;
  std::int64_t time = 0;  // seconds since the epoch
};

struct Record {
  int revision = 0;  // 1 on creation, +1 per change
  nlohmann::json data = nlohmann::json::object();
  std::string author;
  std::int64_t time = 0;
  std::vector<Revision> history;  // earlier revisions, oldest first
};

// One change: sets `field` of the record's data to `value` (a null value
// removes the field). A missing record is created.
struct Operation {
  RecordKey key;
  std::string field;
  nlohmann::json value;
};

// The revision a client based its edit on; 0 means "the record must not exist yet".
struct Expectation {
  RecordKey key;
  int revision = 0;
};

struct Problem {
  std::size_t index = 0;  // position of the operation
  std::string message;
};

struct BatchResult {
  bool ok = false;
  std::string message;
  std::vector<std::pair<RecordKey, int>> committed;  // records changed and their new revisions
};

class RecordStore {
 public:
  static constexpr std::size_t kMaxHistory = 100;
  static constexpr const char* kFileName = "builder-records.json";

  // Loads <dataDir>/builder-records.json when there is one. A file that cannot
  // be read as a store is moved aside (".damaged-<time>") with a log line and
  // the store starts empty; it is never overwritten.
  RecordStore(std::filesystem::path dataDir, const Log& log);

  // Seconds since the epoch for new revisions (tests fix it).
  void setClock(std::function<std::int64_t()> now) { now_ = std::move(now); }

  const Record* find(const RecordKey& key) const;
  const std::map<RecordKey, Record>& records() const { return records_; }
  const std::filesystem::path& path() const { return path_; }

  // Problems that would refuse these operations, without changing anything.
  std::vector<Problem> validate(const std::vector<Operation>& operations) const;

  // Applies every operation or none: a problem, a stale expectation (the
  // message names the record) or a failed save leaves the store as it was.
  // Each record changed gets one new revision however many operations touch it.
  BatchResult applyBatch(const std::vector<Operation>& operations, const std::vector<Expectation>& expected,
                         const std::string& author);

  // Replaces the whole data of one record (a new revision).
  BatchResult put(const RecordKey& key, nlohmann::json data, std::optional<int> expectedRevision,
                  const std::string& author);

  // The data of an earlier (or the current) revision, stored as a new revision.
  BatchResult revert(const RecordKey& key, int revision, std::optional<int> expectedRevision,
                     const std::string& author);

  // Operations and expectations from request JSON: [{kind, vnum, field, value}] and
  // [{kind, vnum, revision}]. Returns an error text for a malformed list.
  static std::variant<std::vector<Operation>, std::string> parseOperations(const nlohmann::json& list);
  static std::variant<std::vector<Expectation>, std::string> parseExpectations(const nlohmann::json& list);

 private:
  void load();
  bool save() const;
  BatchResult commit(std::map<RecordKey, Record> next, std::vector<std::pair<RecordKey, int>> changed);
  static void bump(Record& record, nlohmann::json data, const std::string& author, std::int64_t time, bool created);

  std::filesystem::path path_;
  const Log& log_;
  std::function<std::int64_t()> now_;
  std::map<RecordKey, Record> records_;
};

}  // namespace kestrel::engine::builder
