// A tolvane run stopped by SIGINT, SIGTERM or SIGHUP in the middle of its
// work: exports keep the old file or table and leave no temporary, a text
// export into a FIFO has passed on the lines it wrote, and a batch leaves
// only whole label files.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "CliRun.h"
#include "Decoders.h"
#include "SampleDatabase.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tolvane::test::Slurp;

// A query that takes a fifth of a millisecond a row or so, so that a run
// over its 100,000 rows is still busy when the signal comes.
constexpr const char* SlowQuery =
    "SELECT t.id, t.note, (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
    "WHERE x < 500 + t.id % 2) SELECT sum(x) FROM c) AS work FROM t";

struct Case {
  const char* Name;
  int Signal;
  std::vector<std::string> Args;          // after the program name
  std::vector<std::string> Kept;          // files that must keep their old content
  std::string Busy;                       // the run is under way once this exists (a name part)
};

void PrintTo(const Case& C, std::ostream* Out) { *Out << C.Name; }

// Everything under Dir whose name shows a temporary or a kept old copy.
std::vector<std::string> Leftovers(const fs::path& Dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(Dir)) {
    const std::string n = e.path().filename().string();
    if (n.find(".tmp") != std::string::npos || n.find(".old") != std::string::npos) found.push_back(n);
  }
  return found;
}

bool Exists(const fs::path& Dir, const std::string& Part) {
  for (const auto& e : fs::recursive_directory_iterator(Dir))
    if (e.path().filename().string().find(Part) != std::string::npos) return true;
  return false;
}

class Interrupted : public ::testing::Test {
protected:
  void SetUp() override {
    Dir = tolvane::test::FreshTestDir("interrupt");
    fs::create_directories(Dir / "labels");
    tolvane::test::MakeDatabase((Dir / "src.db").string(),
                                "CREATE TABLE t(id INTEGER, note TEXT);"
                                "INSERT INTO t WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r "
                                "WHERE i < 100000) SELECT i, printf('note %d', i) FROM r;");
    std::ofstream list(Dir / "list.txt");
    for (int i = 0; i < 1000000; ++i) list << 400638133393 + i % 7 << "\n";
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Starts tolvane in Dir with the cleanup signals at their default action
  // (a test runner started in the background may have SIGINT ignored).
  pid_t Start(const std::vector<std::string>& Args) {
    std::vector<std::string> argv{TOLVANE_CLI};
    argv.insert(argv.end(), Args.begin(), Args.end());
    std::vector<char*> p;
    for (std::string& a : argv) p.push_back(a.data());
    p.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, (Dir / "cli.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, (Dir / "cli.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const std::string cwd = fs::current_path().string();
    fs::current_path(Dir);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, p[0], &files, &attr, p.data(), environ);
    fs::current_path(cwd);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    EXPECT_EQ(rc, 0);
    return rc == 0 ? pid : -1;
  }

  // Waits until Busy says the run is writing, then a little longer, and
  // stops the run with Signal; returns its wait status.
  template <class F>
  int StopWhen(pid_t Pid, F Busy, int Signal) {
    bool busy = false;
    for (int i = 0; i < 60000 && !busy; ++i) {
      busy = Busy();
      if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(Pid, Signal);
    int status = 0;
    EXPECT_EQ(waitpid(Pid, &status, 0), Pid);
    EXPECT_TRUE(busy) << "the run never started writing: " << Slurp(Dir / "cli.err");
    return status;
  }

  fs::path Dir;
};

class CliInterruptTest : public Interrupted, public ::testing::WithParamInterface<Case> {};

TEST_P(CliInterruptTest, LeavesTheOldFilesAndNoTemporary) {
  const Case& c = GetParam();
  for (const std::string& k : c.Kept) std::ofstream(Dir / k) << "old " << k << "\n";
  const pid_t pid = Start(c.Args);
  ASSERT_GT(pid, 0);

  const int status = StopWhen(pid, [&] { return Exists(Dir, c.Busy); }, c.Signal);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.Signal)
      << "status " << status << ", stderr: " << Slurp(Dir / "cli.err");
  EXPECT_EQ(Leftovers(Dir), std::vector<std::string>{});
  for (const std::string& k : c.Kept) EXPECT_EQ(Slurp(Dir / k), "old " + k + "\n") << k;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CliInterruptTest,
    ::testing::Values(
        Case{"text", SIGTERM,
             {"export", "--database", "src.db", "--sql", SlowQuery, "--type", "text", "--output", "old"},
             {"old.txt"}, ".tmp"},
        Case{"dbase", SIGTERM,
             {"export", "--database", "src.db", "--sql", SlowQuery, "--type", "dbase", "--output", "old"},
             {"old.dbf", "old.dbt"}, ".tmp"},
        Case{"paradox", SIGINT,
             {"export", "--database", "src.db", "--sql", SlowQuery, "--type", "paradox", "--output", "old"},
             {"old.pdx", "old.mb"}, ".tmp"},
        Case{"batch", SIGHUP,
             {"barcode", "--type", "ean13", "--batch", "--input", "list.txt", "--output", "labels/l-#######.png"},
             {}, "l-0000100.png"},
        Case{"labels", SIGTERM,
             {"barcode", "--database", "src.db", "--sql", SlowQuery, "--field", "id", "--output",
              "labels/{id}.png"},
             {}, "10.png"}),
    [](const ::testing::TestParamInfo<Case>& I) { return std::string(I.param.Name); });

// Into a FIFO the text export writes in place: a stopped run has given the
// reader the header and every whole line it had written, those still in its
// buffer included.
TEST_F(Interrupted, TextExportIntoAFifoKeepsTheLinesWrittenSoFar) {
  ASSERT_EQ(mkfifo((Dir / "lines").c_str(), 0600), 0);
  std::string text;
  std::atomic<std::size_t> read{0};
  std::thread reader([&] {
    std::ifstream in(Dir / "lines", std::ios::binary);
    char buf[4096];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
      text.append(buf, static_cast<std::size_t>(in.gcount()));
      read = text.size();
    }
  });
  const pid_t pid = Start({"export", "--database", "src.db", "--sql", SlowQuery, "--type", "text", "--output", "lines"});
  ASSERT_GT(pid, 0);
  // Busy once the first buffer of lines has reached the reader.
  std::size_t flushed = 0;
  const int status = StopWhen(pid, [&] { return (flushed = read) >= 65536; }, SIGTERM);
  reader.join();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  EXPECT_EQ(text.rfind("\"id\",\"note\",\"work\"\r\n1,\"note 1\",", 0), 0u) << text.substr(0, 80);
  EXPECT_GT(text.size(), flushed);                                  // the buffered lines came out
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");                 // whole lines only
  EXPECT_TRUE(fs::is_fifo(Dir / "lines"));
}

}  // namespace
