#include <vcl/TextFile.h>

#include <cerrno>
#include <cstring>

#include <vcl/SysUtils.h>

namespace vcl {

TTextFile::~TTextFile() { Release(); }

void TTextFile::Release() noexcept {
  if (!FOut) return;
  if (FOut->InPlace()) {
    // A FIFO or device keeps the lines written so far.
    UnregisterPendingOutput(FPendingSlot);
    FPendingSlot = -1;
    try {
      FOut->Write(FBuffer.get(), FUsed);
    } catch (const EInOutError&) {
    }
  }
  FUsed = 0;
  FOut.reset();   // a temporary that was not committed is removed
}

void TTextFile::Rewrite() {
  Release();
  FOut.emplace(FFileName, TOutputFile::nStream);
  if (!FBuffer) FBuffer = std::make_unique<char[]>(BufferSize);
  FUsed = 0;
  if (FOut->InPlace()) {
    FPending.Fd = FOut->Fd();
    FPending.Data = FBuffer.get();
    FPending.Length = 0;
    FPendingSlot = RegisterPendingOutput(&FPending);
  }
}

void TTextFile::Flush() {
  // The handler must not write these bytes a second time once write() has.
  FPending.Length = 0;
  const std::size_t n = FUsed;
  FUsed = 0;
  FOut->Write(FBuffer.get(), n);
}

void TTextFile::Write(std::string_view Text) {
  if (!FOut) throw EInOutError("cannot write to " + PrintableText(FFileName) + ": the file is not open", EBADF);
  if (FUsed + Text.size() > BufferSize) {
    Flush();
    if (Text.size() >= BufferSize) {
      FOut->Write(Text.data(), Text.size());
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
  // signal handler or a failed write leaves in a FIFO ends at a line's end.
  if (FOut && FUsed > 0 && FUsed + Line.size() + 2 > BufferSize) Flush();
  Write(Line);
  Write("\r\n");
}

void TTextFile::Close() {
  if (!FOut) return;
  UnregisterPendingOutput(FPendingSlot);
  FPendingSlot = -1;
  try {
    Flush();
    FOut->Commit();
  } catch (...) {
    FOut.reset();
    throw;
  }
  FOut.reset();
}

}  // namespace vcl
