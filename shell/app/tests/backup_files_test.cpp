#include "common/backup_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrel::shell::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::optional<std::string> slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void spit(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A Documents folder of its own for every test, removed afterwards.
class BackupFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device seed;
    root = fs::temp_directory_path() / ("km-backup-test-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
    documents = root / "home" / "Documents";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  DocumentsFolder documentsFolder() const {
    return [path = documents] { return Outcome<fs::path>(path); };
  }
  fs::path folder() const { return documents / "Kestrel Moor New Client"; }
  fs::path backup() const { return folder() / "settings-backup.json"; }
  fs::path previous() const { return folder() / "settings-backup.previous.json"; }
  fs::path temporary() const { return folder() / "settings-backup.json.tmp"; }

  fs::path root;
  fs::path documents;
};

TEST_F(BackupFilesTest, FirstWriteMakesTheFolderAndNoPreviousCopy) {
  BackupFiles files(documentsFolder());
  Outcome<std::string> written = files.write("{\"v\":1}\n");
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written.value(), backup().string());
  EXPECT_EQ(slurp(backup()), "{\"v\":1}\n");
  EXPECT_FALSE(fs::exists(temporary()));
  EXPECT_FALSE(fs::exists(previous()));

  // The run's first write found nothing to keep; later writes of the run
  // never make a previous copy either.
  ASSERT_TRUE(files.write("second").ok());
  EXPECT_FALSE(fs::exists(previous()));
  EXPECT_EQ(slurp(backup()), "second");
}

TEST_F(BackupFilesTest, PreviousCopyHoldsTheBackupAsTheRunFoundIt) {
  spit(backup(), "earlier run");
  spit(previous(), "run before that");
  {
    BackupFiles run(documentsFolder());
    ASSERT_TRUE(run.write("first").ok());
    EXPECT_EQ(slurp(previous()), "earlier run");
    EXPECT_EQ(slurp(backup()), "first");
    ASSERT_TRUE(run.write("second").ok());
    EXPECT_EQ(slurp(previous()), "earlier run");
    EXPECT_EQ(slurp(backup()), "second");
  }
  BackupFiles nextRun(documentsFolder());
  ASSERT_TRUE(nextRun.write("third").ok());
  EXPECT_EQ(slurp(previous()), "second");
  EXPECT_EQ(slurp(backup()), "third");
}

TEST_F(BackupFilesTest, WritesAndReadsTheTextExactly) {
  std::string large;
  for (int i = 0; large.size() < 300 * 1024; ++i) large += "line " + std::to_string(i) + "\t\xC3\xA9\r\n";
  const std::string texts[] = {"", "\xE2\x9C\x93 \xF0\x9F\x90\x89 \"quoted\"\n\x01", large};
  BackupFiles files(documentsFolder());
  for (const std::string& text : texts) {
    ASSERT_TRUE(files.write(text).ok());
    Outcome<json> read = files.read();
    ASSERT_TRUE(read.ok());
    ASSERT_TRUE(read.value().is_object());
    EXPECT_EQ(read.value()["path"], backup().string());
    EXPECT_EQ(read.value()["text"].get<std::string>(), text) << text.size() << " bytes";
  }
}

TEST_F(BackupFilesTest, ReadGivesNullForAFileThatIsMissingOrNotUtf8) {
  BackupFiles files(documentsFolder());
  EXPECT_EQ(files.read().value(), json(nullptr));
  const std::string notText[] = {
      "{\"a\":\"\xFF\"}",          // a byte that never occurs
      "\xC0\xAF",                  // overlong "/"
      "\xED\xA0\x80",              // a surrogate
      "\xF4\x90\x80\x80",          // beyond U+10FFFF
      "ends in the middle \xE2\x82",
  };
  for (const std::string& bytes : notText) {
    spit(backup(), bytes);
    EXPECT_EQ(files.read().value(), json(nullptr)) << bytes;
  }
  // A folder where the file should be cannot be read as text either.
  fs::remove(backup());
  fs::create_directories(backup());
  EXPECT_EQ(files.read().value(), json(nullptr));
}

TEST_F(BackupFilesTest, ReadsTheOlderClientsBackupFromItsOwnFolder) {
  BackupFiles files(documentsFolder());
  spit(backup(), "new client");
  EXPECT_EQ(files.readOldClient().value(), json(nullptr));
  const fs::path old = documents / "Kestrel Moor Client" / "settings-backup.json";
  spit(old, "old client");
  Outcome<json> read = files.readOldClient();
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), (json{{"path", old.string()}, {"text", "old client"}}));
}

TEST_F(BackupFilesTest, AnUnknownDocumentsFolderFailsEveryCommandWithItsText) {
  BackupFiles unknown([] { return Outcome<fs::path>(Failure{"no Documents folder here"}); });
  EXPECT_EQ(unknown.write("x").error(), "no Documents folder here");
  EXPECT_EQ(unknown.read().error(), "no Documents folder here");
  EXPECT_EQ(unknown.readOldClient().error(), "no Documents folder here");

  BackupFiles relative([] { return Outcome<fs::path>(fs::path("Documents")); });
  EXPECT_EQ(relative.write("x").error(), "no folder");
  EXPECT_EQ(relative.read().error(), "no folder");
}

TEST_F(BackupFilesTest, AFolderThatCannotBeMadeWritesNothing) {
  spit(documents / "Kestrel Moor New Client", "a file, not a folder");
  BackupFiles files(documentsFolder());
  Outcome<std::string> written = files.write("text");
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().find("Kestrel Moor New Client"), std::string::npos) << written.error();
  EXPECT_EQ(slurp(documents / "Kestrel Moor New Client"), "a file, not a folder");
}

TEST_F(BackupFilesTest, FailedWritesLeaveTheBackupAsItWas) {
  spit(backup(), "kept");
  // The temporary file cannot be made: a folder has its name.
  fs::create_directories(temporary());
  BackupFiles files(documentsFolder());
  EXPECT_FALSE(files.write("lost").ok());
  EXPECT_EQ(slurp(backup()), "kept");
  fs::remove(temporary());

  // The final move cannot replace a folder that has the backup's name; the
  // temporary file stays.
  fs::remove(backup());
  spit(backup() / "inside", "x");
  Outcome<std::string> written = files.write("also lost");
  ASSERT_FALSE(written.ok());
  EXPECT_FALSE(written.error().empty());
  EXPECT_EQ(slurp(temporary()), "also lost");
  EXPECT_TRUE(fs::is_directory(backup()));
}

TEST_F(BackupFilesTest, CommandsAnswerEveryWindowThatMayCallTheShell) {
  CommandTable table;
  registerBackupCommands(table, std::make_shared<BackupFiles>(documentsFolder()));
  const auto call = [&](const std::string& label, const std::string& command, const json& args) {
    std::optional<CommandResult> out;
    table.invoke(Caller{label}, command, args, [&](CommandResult r) { out = std::move(r); });
    return std::move(out).value();
  };
  CommandResult written = call("pop-chat", "backup_write", {{"text", "a\nb"}});
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written.value(), json(backup().string()));
  EXPECT_EQ(call("main", "backup_read", nullptr).value(), (json{{"path", backup().string()}, {"text", "a\nb"}}));
  EXPECT_EQ(call("main", "backup_read_old_client", json::object()).value(), json(nullptr));

  EXPECT_FALSE(call("main", "backup_write", json::object()).ok());
  EXPECT_FALSE(call("main", "backup_write", {{"text", 5}}).ok());
  EXPECT_FALSE(call("devtools", "backup_read", nullptr).ok());
  EXPECT_EQ(slurp(backup()), "a\nb");
}

// A write killed at any point leaves either the old backup or the new one,
// whole, and the next write recovers from what the killed one left behind.
TEST_F(BackupFilesTest, AWriteKilledAtAnyStepLeavesAWholeBackup) {
  const std::string oldText = "{\"the\":\"old backup\"}";
  std::string newText;
  while (newText.size() < 200 * 1024) newText += "{\"the\":\"new backup\"},";
  struct Case {
    BackupWriteStep step;
    bool newTextInPlace;
  };
  const Case cases[] = {
      {BackupWriteStep::FolderReady, false},      {BackupWriteStep::PreviousCopied, false},
      {BackupWriteStep::TemporaryChunk, false},   {BackupWriteStep::TemporaryFlushed, false},
      {BackupWriteStep::Renamed, true},           {BackupWriteStep::FolderFlushed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    std::error_code ignored;
    fs::remove_all(folder(), ignored);
    spit(backup(), oldText);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      BackupFiles files(documentsFolder(), [&](BackupWriteStep at) {
        if (at == c.step) ::raise(SIGKILL);
      });
      (void)files.write(newText);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the write was not stopped";

    Outcome<json> read = BackupFiles(documentsFolder()).read();
    ASSERT_TRUE(read.ok());
    ASSERT_TRUE(read.value().is_object());
    EXPECT_EQ(read.value()["text"].get<std::string>(), c.newTextInPlace ? newText : oldText);
    if (c.step == BackupWriteStep::TemporaryChunk) {
      // Killed half-way through the temporary file: it is torn, the backup is not.
      EXPECT_LT(fs::file_size(temporary()), newText.size());
    }
    if (c.step != BackupWriteStep::FolderReady) {
      EXPECT_EQ(slurp(previous()), oldText);
    }

    BackupFiles nextRun(documentsFolder());
    ASSERT_TRUE(nextRun.write("after the crash").ok());
    EXPECT_EQ(nextRun.read().value()["text"], "after the crash");
  }
}

}  // namespace
}  // namespace kestrel::shell::app
