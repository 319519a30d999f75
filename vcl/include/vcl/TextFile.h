// Text files written line by line, every failure raised at once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <vcl/OutputFiles.h>

namespace vcl {

// A text file for writing. Lines end in carriage return and line feed.
// Output is buffered; Rewrite, WriteLn and Close raise EInOutError naming
// the file and the system's reason. The file is written in place, front to
// back (OpenOutputInPlace): a FIFO or device works, and what was written
// stays when a later write fails. The destructor closes a file still open
// (after an error, say), keeping what was written before it; so does a
// SIGINT, SIGTERM or SIGHUP once RemoveTemporariesOnSignals is installed: the
// lines written so far reach the file before the program ends.
class TTextFile {
public:
  TTextFile() = default;
  ~TTextFile();
  TTextFile(const TTextFile&) = delete;
  TTextFile& operator=(const TTextFile&) = delete;

  void Assign(const std::string& FileName) { FFileName = FileName; }
  const std::string& FileName() const { return FFileName; }
  // Creates the file, or empties an existing one.
  void Rewrite();
  void Write(std::string_view Text);
  void WriteLn(std::string_view Line);
  // Writes what is buffered and closes the file.
  void Close();
  bool IsOpen() const { return FFd >= 0; }

private:
  static constexpr std::size_t BufferSize = 1 << 16;
  [[noreturn]] void Fail(const char* Doing, int Code);
  void Flush();
  void Release() noexcept;   // closes without reporting, keeping what is buffered if it can

  std::string FFileName;
  int FFd = -1;
  std::unique_ptr<char[]> FBuffer;
  std::size_t FUsed = 0;
  TPendingOutput FPending;   // the buffer up to its last line end, for a signal handler
  int FPendingSlot = -1;
};

}  // namespace vcl
