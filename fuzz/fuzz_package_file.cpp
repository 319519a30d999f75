// The design host's reader of package files, given any bytes as a package
// file: it must answer with a version or a reason, never read outside the
// file or crash.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "PackageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const int fd = memfd_create("package", 0);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0) return 0;
  if (pwrite(fd, Data, Size, 0) != static_cast<ssize_t>(Size)) return 0;
  std::string error;
  tolvane::design::ClassLibraryOfPackage("/proc/self/fd/" + std::to_string(fd), error);
  return 0;
}
