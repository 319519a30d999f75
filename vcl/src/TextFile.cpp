#include <vcl/TextFile.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <vcl/SysUtils.h>

namespace vcl {

namespace {

bool WriteAll(int Fd, const char* P, std::size_t N) {
  while (N > 0) {
    const ssize_t n = ::write(Fd, P, N);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    P += n;
    N -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

TTextFile::~TTextFile() { Release(); }

void TTextFile::Fail(const char* Doing, int Code) {
  throw EInOutError("cannot " + std::string(Doing) + " " + PrintableText(FFileName) + ": " + SysErrorMessage(Code),
                    Code);
}

void TTextFile::Release() noexcept {
  if (FFd < 0) return;
  UnregisterPendingOutput(FPendingSlot);
  FPendingSlot = -1;
  static_cast<void>(WriteAll(FFd, FBuffer.get(), FUsed));
  FUsed = 0;
  ::close(FFd);
  FFd = -1;
}

void TTextFile::Rewrite() {
  Release();
  FFd = OpenOutputInPlace(FFileName);
  if (!FBuffer) FBuffer = std::make_unique<char[]>(BufferSize);
  FUsed = 0;
  FPending.Fd = FFd;
  FPending.Data = FBuffer.get();
  FPending.Length = 0;
  FPendingSlot = RegisterPendingOutput(&FPending);
}

void TTextFile::Flush() {
  // The handler must not write these bytes a second time once write() has.
  FPending.Length = 0;
  const std::size_t n = FUsed;
  FUsed = 0;
  if (!WriteAll(FFd, FBuffer.get(), n)) Fail("write to", errno);
}

void TTextFile::Write(std::string_view Text) {
  if (FFd < 0) Fail("write to", EBADF);
  if (FUsed + Text.size() > BufferSize) {
    Flush();
    if (Text.size() >= BufferSize) {
      if (!WriteAll(FFd, Text.data(), Text.size())) Fail("write to", errno);
      return;
    }
  }
  std::memcpy(FBuffer.get() + FUsed, Text.data(), Text.size());
  FUsed += Text.size();
  // What a signal handler writes out ends at the last line end.
  if (!Text.empty() && Text.back() == '\n') FPending.Length = FUsed;
}

void TTextFile::WriteLn(std::string_view Line) {
  // A line goes to the file whole where it fits the buffer, so that what a
  // signal handler or a failed write leaves behind ends at a line's end.
  if (FFd >= 0 && FUsed > 0 && FUsed + Line.size() + 2 > BufferSize) Flush();
  Write(Line);
  Write("\r\n");
}

void TTextFile::Close() {
  if (FFd < 0) return;
  UnregisterPendingOutput(FPendingSlot);
  FPendingSlot = -1;
  const int fd = FFd;
  const std::size_t n = FUsed;
  FFd = -1;
  FUsed = 0;
  const bool written = WriteAll(fd, FBuffer.get(), n);
  const int code = errno;
  if (::close(fd) != 0 && written) Fail("write to", errno);
  if (!written) Fail("write to", code);
}

}  // namespace vcl
