// How output files reach the disk: replaced whole, links followed, FIFOs,
// devices and held descriptors written in place, folders and disks refused,
// and a bounded reader. The signal clean-up is tested end to end through
// the tolvane command (tests/cli/cli_interrupt_test.cpp).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <vcl/OutputFiles.h>
#include <vcl/SysUtils.h>
#include <vcl/TextFile.h>

#include "CliRun.h"
#include "Decoders.h"

namespace {

namespace fs = std::filesystem;
using tolvane::test::Slurp;

// Each test gets a fresh folder that TearDown removes, so Names() sees only what the test itself
// left there.
class OutputFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    Dir = tolvane::test::FreshTestDir("out");
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string At(const std::string& Name) const { return (Dir / Name).string(); }
  // The stream is a temporary that is closed at the end of the statement, so the text is on disk
  // before the next step.
  void Put(const std::string& Name, const std::string& Text) const { std::ofstream(Dir / Name) << Text; }
  // Names in the folder, so that a temporary left behind shows.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir)) names.push_back(e.path().filename().string());
    // Sorting makes the list independent of the order directory_iterator happens to yield.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Makes a device node; false where the system does not let us.
  bool MakeNode(const std::string& Name, mode_t Type, unsigned Major, unsigned Minor) const {
    return mknod(At(Name).c_str(), Type | 0666, makedev(Major, Minor)) == 0;
  }

  fs::path Dir;
};

// The old content is longer than the new, so reading back exactly "new" shows the file was
// replaced and not overwritten in place. Its permission bits carry over to the replacement.
TEST_F(OutputFilesTest, ReplacesARegularFileWholeKeepingItsMode) {
  Put("a.txt", "old content, longer than the new");
  ASSERT_EQ(chmod(At("a.txt").c_str(), 0640), 0);
  vcl::WriteOutputFile(At("a.txt"), "new", 3);
  EXPECT_EQ(Slurp(Dir / "a.txt"), "new");
  struct stat st {};
  ASSERT_EQ(stat(At("a.txt").c_str(), &st), 0);
  // The 07777 mask keeps the permission and special bits and drops the file-type bits of st_mode.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(), std::vector<std::string>{"a.txt"});

  // A file that is never committed leaves the old one and nothing else.
  {
    // The object is destroyed without a commit, so its temporary is discarded and the old file
    // stays.
    vcl::TOutputFile f(At("a.txt"));
    f.Write("half");
  }
  EXPECT_EQ(Slurp(Dir / "a.txt"), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"a.txt"});
}

// Two outputs to the same name are open at once, and each holds its own temporary. Every name
// begins with a dot, followed by the target name and "tmp-", and the two differ.
TEST_F(OutputFilesTest, TemporariesAreHiddenUnpredictableAndExclusive) {
  vcl::TOutputFile a(At("x.png")), b(At("x.png"));
  const std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 2u);
  // rfind with position 0 can only match at the start, so a result of 0 means the name begins with
  // the prefix.
  for (const std::string& n : names) EXPECT_EQ(n.rfind(".x.png.tmp-", 0), 0u) << n;
  EXPECT_NE(names[0], names[1]);
}

TEST_F(OutputFilesTest, FollowsSymbolicLinksAndKeepsThem) {
  fs::create_directories(Dir / "real");
  Put("real/target.svg", "old");
  fs::create_symlink("real/target.svg", Dir / "link.svg");          // relative, into another folder
  fs::create_symlink(Dir / "real" / "new.svg", Dir / "dangling.svg"); // absolute, to nothing yet
  fs::create_symlink("link.svg", Dir / "chain.svg");                  // a link to a link

  vcl::WriteOutputFile(At("link.svg"), "one", 3);
  EXPECT_TRUE(fs::is_symlink(Dir / "link.svg"));
  // The write reached the link's target and the link itself is still a link.
  EXPECT_EQ(Slurp(Dir / "real/target.svg"), "one");

  vcl::WriteOutputFile(At("chain.svg"), "two", 3);
  EXPECT_TRUE(fs::is_symlink(Dir / "chain.svg"));
  EXPECT_EQ(Slurp(Dir / "real/target.svg"), "two");

  vcl::WriteOutputFile(At("dangling.svg"), "three", 5);
  EXPECT_TRUE(fs::is_symlink(Dir / "dangling.svg"));
  // A link to a path that does not exist yet creates the file at the path it points to.
  EXPECT_EQ(Slurp(Dir / "real/new.svg"), "three");

  // The temporaries went to the target's folder and are gone.
  std::vector<std::string> real;
  for (const auto& e : fs::directory_iterator(Dir / "real")) real.push_back(e.path().filename().string());
  std::sort(real.begin(), real.end());
  EXPECT_EQ(real, (std::vector<std::string>{"new.svg", "target.svg"}));

  fs::create_symlink("loop.svg", Dir / "loop.svg");
  // A link that points to itself cannot be resolved, and the write fails with EInOutError.
  EXPECT_THROW(vcl::WriteOutputFile(At("loop.svg"), "x", 1), vcl::EInOutError);
}

TEST_F(OutputFilesTest, WritesIntoAFifoInPlace) {
  ASSERT_EQ(mkfifo(At("pipe.png").c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until a reader opens it, so the reader must already be
  // running on its own thread.
  auto reader = std::async(std::launch::async, [&] { return Slurp(Dir / "pipe.png"); });
  vcl::WriteOutputFile(At("pipe.png"), "through the pipe", 16);
  EXPECT_EQ(reader.get(), "through the pipe");
  EXPECT_TRUE(fs::is_fifo(Dir / "pipe.png"));
  EXPECT_EQ(Names(), std::vector<std::string>{"pipe.png"});
}

TEST_F(OutputFilesTest, WritesIntoCharacterDevicesInPlace) {
  if (!MakeNode("null", S_IFCHR, 1, 3) || !MakeNode("full", S_IFCHR, 1, 7))
    GTEST_SKIP() << "cannot make device nodes here: " << vcl::SysErrorMessage(errno);
  vcl::WriteOutputFile(At("null"), "gone", 4);
  try {
    vcl::WriteOutputFile(At("full"), "no room", 7);
    ADD_FAILURE() << "a write to a full device succeeded";
  } catch (const vcl::EInOutError& e) {
    // The error names the file it failed on and carries the system error code.
    EXPECT_NE(e.Message().find("full"), std::string::npos) << e.Message();
    EXPECT_EQ(e.ErrorCode, ENOSPC);
  }
  // Both names are still character devices, so writing to them never replaced a node with a
  // regular file.
  for (const char* n : {"null", "full"}) EXPECT_TRUE(fs::is_character_file(Dir / n)) << n;
  EXPECT_EQ(Names(), (std::vector<std::string>{"full", "null"}));
}

TEST_F(OutputFilesTest, WritesIntoAUnixSocket) {
  const int server = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = At("sock");
  // sun_path must also hold the terminating null, hence the strict comparison.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(server, 1), 0);
  auto reader = std::async(std::launch::async, [server] {
    const int c = accept(server, nullptr, nullptr);
    std::string got;
    char buf[64];
    // The reader reads until end of file, which comes only once the writer has closed its end.
    for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    close(c);
    return got;
  });
  vcl::WriteOutputFile(path, "socket", 6);
  EXPECT_EQ(reader.get(), "socket");
  close(server);
  EXPECT_TRUE(fs::is_socket(Dir / "sock"));
}

// The descriptor is named through /dev/fd and /proc/self/fd. The result shows that both writes
// landed after "first\n", in order, instead of replacing the file or writing at its start.
TEST_F(OutputFilesTest, HeldDescriptorsKeepTheirPositionAndAppendMode) {
  Put("log", "first\n");
  const int fd = open(At("log").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  vcl::WriteOutputFile("/dev/fd/" + std::to_string(fd), "second\n", 7);
  vcl::WriteOutputFile("/proc/self/fd/" + std::to_string(fd), "third\n", 6);
  close(fd);
  EXPECT_EQ(Slurp(Dir / "log"), "first\nsecond\nthird\n");
}

// What is refused, and that the refused name is left exactly as it was.
TEST_F(OutputFilesTest, RefusesFoldersDisksAndNonRegularFilesForSeekingFormats) {
  // A folder is refused whatever the needs. A FIFO and standard output are refused only when the
  // format needs to seek, and the message names the path.
  fs::create_directories(Dir / "folder.dbf");
  ASSERT_EQ(mkfifo(At("fifo.dbf").c_str(), 0600), 0);
  struct Case {
    const char* Name;
    vcl::TOutputFile::TNeeds Needs;
    const char* Why;
  };
  const Case cases[] = {
      {"folder.dbf", vcl::TOutputFile::nStream, "directory"},
      {"folder.dbf", vcl::TOutputFile::nSeekable, "directory"},
      {"fifo.dbf", vcl::TOutputFile::nSeekable, "regular file"},
      {"/dev/stdout", vcl::TOutputFile::nSeekable, "regular file"},
  };
  for (const Case& c : cases) {
    // Names that start with / are used as given; all others are placed in the test folder.
    const std::string name = c.Name[0] == '/' ? c.Name : At(c.Name);
    try {
      vcl::TOutputFile f(name, c.Needs);
      ADD_FAILURE() << c.Name << " was opened";
    } catch (const vcl::EInOutError& e) {
      EXPECT_NE(e.Message().find(c.Why), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(name), std::string::npos) << e.Message();
    }
  }
  EXPECT_TRUE(fs::is_directory(Dir / "folder.dbf"));
  EXPECT_TRUE(fs::is_fifo(Dir / "fifo.dbf"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"fifo.dbf", "folder.dbf"}));

  // A block device is refused even with the default needs, and it is left as it was.
  if (!MakeNode("disk", S_IFBLK, 7, 0)) GTEST_SKIP() << "cannot make device nodes here";
  EXPECT_THROW(vcl::TOutputFile f(At("disk")), vcl::EInOutError);
  EXPECT_TRUE(fs::is_block_file(Dir / "disk"));
}

// A text file replaces a regular file only when closed: one abandoned after
// an error leaves the older file and no temporary. A FIFO is written in
// place and stays one.
TEST_F(OutputFilesTest, TextFilesReplaceWholeOrWriteInPlace) {
  Put("old.txt", "older\n");
  {
    vcl::TTextFile t;
    t.Assign(At("old.txt"));
    t.Rewrite();
    t.WriteLn(std::string(100000, 'x'));   // past the buffer: bytes reach the temporary
  }
  // The writer was destroyed without Close, so the bytes already in the temporary were dropped
  // along with it.
  EXPECT_EQ(Slurp(Dir / "old.txt"), "older\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"old.txt"}));
  vcl::TTextFile done;
  done.Assign(At("old.txt"));
  done.Rewrite();
  done.WriteLn("new");
  // Until Close, the old file is still what a reader sees.
  EXPECT_EQ(Slurp(Dir / "old.txt"), "older\n");
  done.Close();
  // WriteLn ends each line with \r\n.
  EXPECT_EQ(Slurp(Dir / "old.txt"), "new\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"old.txt"}));

  ASSERT_EQ(mkfifo(At("lines").c_str(), 0600), 0);
  auto reader = std::async(std::launch::async, [&] { return Slurp(Dir / "lines"); });
  vcl::TTextFile t;
  t.Assign(At("lines"));
  t.Rewrite();
  t.WriteLn("a");
  t.WriteLn("b");
  t.Close();
  EXPECT_EQ(reader.get(), "a\r\nb\r\n");
  EXPECT_TRUE(fs::is_fifo(Dir / "lines"));

  vcl::TTextFile dir;
  dir.Assign(Dir.string());
  // A folder is refused as soon as Rewrite is called.
  EXPECT_THROW(dir.Rewrite(), vcl::EInOutError);
}

// A file exactly as long as the limit is read; one byte more fails, as the 5-byte file does with a
// limit of 4. Each error message contains the label passed in. A limit of 1 << 20 is reported as
// "1 MiB", and a missing file reports the system's error text.
TEST_F(OutputFilesTest, ReadInputFileIsBounded) {
  Put("small", "12345");
  EXPECT_EQ(vcl::ReadInputFile(At("small"), 5, "form file"), "12345");
  struct Case {
    std::string Name;
    std::uint64_t Limit;
    const char* Says;
  };
  const Case cases[] = {
      {At("small"), 4, "larger than 4 bytes"},
      {"/dev/zero", 1 << 20, "larger than 1 MiB"},   // endless: never read whole
      {Dir.string(), 1 << 20, "directory"},
      {At("missing"), 1 << 20, "No such file"},
  };
  for (const Case& c : cases) {
    try {
      vcl::ReadInputFile(c.Name, c.Limit, "form file");
      ADD_FAILURE() << c.Name << " was read";
    } catch (const vcl::EInOutError& e) {
      EXPECT_NE(e.Message().find(c.Says), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("form file"), std::string::npos) << e.Message();
    }
  }
}

}  // namespace
