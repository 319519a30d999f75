// Text files written line by line, every failure raised at once.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <vcl/OutputFiles.h>

namespace vcl {

// A text file for writing. Lines end in carriage return and line feed.
// Output is buffered; Rewrite, WriteLn and Close raise EInOutError naming
// the file and the system's reason. The file is written front to back by
// the rules of OutputFiles.h: a regular file goes to a temporary that Close
// moves over the name, so a failure, or a file abandoned before Close (its
// destructor, after an error), leaves an older file as it was and nothing
// else; a FIFO or device is written in place, and keeps the lines written
// before a failure or a SIGINT, SIGTERM or SIGHUP.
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
  bool IsOpen() const { return FOut.has_value(); }

private:
  static constexpr std::size_t BufferSize = 1 << 16;
  void Flush();
  void Release() noexcept;   // abandons the file: a temporary goes, a FIFO keeps what is buffered

  std::string FFileName;
  std::optional<TOutputFile> FOut;
  std::unique_ptr<char[]> FBuffer;
  std::size_t FUsed = 0;
  TPendingOutput FPending;   // the buffer up to its last line end, for a signal handler
  int FPendingSlot = -1;
};

}  // namespace vcl
