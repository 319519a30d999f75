// What tolvane does with output names that are not plain files: FIFOs and
// devices are written in place and stay what they are, links are followed,
// and a format that needs a regular file refuses the rest by name.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CliRun.h"
#include "Decoders.h"
#include "SampleDatabase.h"

namespace {

namespace fs = std::filesystem;
using tolvane::test::CliResult;
using tolvane::test::RunCli;
using tolvane::test::Slurp;

// Reads a FIFO from another thread while the command writes it. Finish
// releases a reader still waiting for a writer (the command failed before
// it opened the FIFO) and returns what was read.
class TFifoReader {
public:
  explicit TFifoReader(fs::path Path) : FPath(std::move(Path)) {
    FThread = std::thread([this] {
      const int fd = open(FPath.c_str(), O_RDONLY);
      char buf[4096];
      for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) FData.append(buf, static_cast<std::size_t>(n));
      close(fd);
    });
  }
  std::string Finish() {
    const int fd = open(FPath.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    FThread.join();
    return FData;
  }

private:
  fs::path FPath;
  std::string FData;
  std::thread FThread;
};

class CliOutputsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Dir = tolvane::test::FreshTestDir("outputs");
    tolvane::test::MakeDatabase((Dir / "s.db").string(),
                                "CREATE TABLE t(id INTEGER, name TEXT); INSERT INTO t VALUES (1, 'one'), (2, 'two');");
  }
  void TearDown() override { fs::remove_all(Dir); }

  fs::path Dir;
};

TEST_F(CliOutputsTest, FifosStayFifosAndGetTheData) {
  struct Case {
    const char* Fifo;
    std::vector<std::string> Args;
    const char* Starts;   // what the reader gets first
  };
  const Case cases[] = {
      {"x.png", {"barcode", "--output", "x.png", "ABC"}, "\x89PNG"},
      {"pipe", {"barcode", "-o", "pipe", "ABC"}, "\x89PNG"},   // no extension: PNG
      {"x.svg", {"barcode", "--output", "x.svg", "ABC"}, "<?xml"},
      {"rows", {"export", "--database", "s.db", "--sql", "SELECT * FROM t", "--type", "text", "--output", "rows"},
       "\"id\",\"name\"\r\n1,\"one\"\r\n2,\"two\"\r\n"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(mkfifo((Dir / c.Fifo).c_str(), 0600), 0);
    TFifoReader reader(Dir / c.Fifo);
    const CliResult r = RunCli(c.Args, Dir);
    const std::string got = reader.Finish();
    EXPECT_EQ(r.Status, 0) << c.Fifo << ": " << r.Err;
    EXPECT_EQ(got.rfind(c.Starts, 0), 0u) << c.Fifo << ": " << got.substr(0, 40);
    EXPECT_TRUE(fs::is_fifo(Dir / c.Fifo)) << c.Fifo;
    EXPECT_EQ(r.Out, "") << c.Fifo;   // the export names no pipe: it would mix with data
  }
  EXPECT_FALSE(fs::exists(Dir / "rows.txt"));
}

TEST_F(CliOutputsTest, TablesRefuseWhatIsNotARegularFile) {
  ASSERT_EQ(mkfifo((Dir / "t.dbf").c_str(), 0600), 0);
  const CliResult r =
      RunCli({"export", "--database", "s.db", "--sql", "SELECT * FROM t", "--type", "dbase", "--output", "t"}, Dir);
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("t.dbf"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("regular file"), std::string::npos) << r.Err;
  EXPECT_TRUE(fs::is_fifo(Dir / "t.dbf"));
}

// Device nodes the test makes (as /dev/null and /dev/full are): written in
// place, a failed write is a failure, and the node stays a device.
TEST_F(CliOutputsTest, DevicesAreWrittenInPlace) {
  if (mknod((Dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod((Dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "cannot make device nodes here";
  const CliResult ok = RunCli({"barcode", "--output", "null", "ABC"}, Dir);
  EXPECT_EQ(ok.Status, 0) << ok.Err;
  const CliResult full = RunCli({"barcode", "--output", "full", "ABC"}, Dir);
  EXPECT_EQ(full.Status, 1);
  EXPECT_NE(full.Err.find("'full'"), std::string::npos) << full.Err;
  EXPECT_NE(full.Err.find("No space left"), std::string::npos) << full.Err;
  for (const char* n : {"null", "full"}) EXPECT_TRUE(fs::is_character_file(Dir / n)) << n;
}

// An output that is a symbolic link writes the file the link names; the
// link stays, whichever writer it is.
TEST_F(CliOutputsTest, LinksAreFollowedByEveryWriter) {
  fs::create_directories(Dir / "real");
  struct Case {
    const char* Link;
    const char* Target;   // under real/
    std::vector<std::string> Args;
  };
  const Case cases[] = {
      {"a.png", "a.png", {"barcode", "--output", "a.png", "ABC"}},
      {"a.bmp", "b.bmp", {"barcode", "--output", "a.bmp", "ABC"}},
      {"a.svg", "c.svg", {"barcode", "--output", "a.svg", "ABC"}},
      {"t.txt", "t.txt", {"export", "--database", "s.db", "--sql", "SELECT * FROM t", "--type", "text", "--output", "t"}},
      {"t.dbf", "t.dbf", {"export", "--database", "s.db", "--sql", "SELECT * FROM t", "--output", "t"}},
      {"t.pdx", "t.pdx", {"export", "--database", "s.db", "--sql", "SELECT * FROM t", "--type", "paradox", "--output", "t"}},
  };
  for (const Case& c : cases) {
    std::ofstream(Dir / "real" / c.Target) << "old";
    fs::create_symlink(fs::path("real") / c.Target, Dir / c.Link);
    const CliResult r = RunCli(c.Args, Dir);
    EXPECT_EQ(r.Status, 0) << c.Link << ": " << r.Err;
    EXPECT_TRUE(fs::is_symlink(Dir / c.Link)) << c.Link;
    const std::string data = Slurp(Dir / "real" / c.Target);
    EXPECT_GT(data.size(), 3u) << c.Link;
    EXPECT_NE(data, "old") << c.Link;
  }
  // Nothing but the targets in the folder the temporaries went to.
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(Dir / "real")) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    ++files;
  }
  EXPECT_EQ(files, std::size(cases));
}

}  // namespace
