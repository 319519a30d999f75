#include "PtyPair.h"

#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include <vcl/Serial.h>

namespace tolvane::test {

PtyPair::PtyPair() {
  char name[128];
  if (openpty(&FMaster, &FSlave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  FPort = name;
  termios t{};
  tcgetattr(FSlave, &t);
  cfmakeraw(&t);
  tcsetattr(FSlave, TCSANOW, &t);
}

PtyPair::~PtyPair() {
  CloseMaster();
  if (FSlave >= 0) close(FSlave);
}

void PtyPair::Write(std::string_view Bytes) {
  while (!Bytes.empty()) {
    const ssize_t n = ::write(FMaster, Bytes.data(), Bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("write to the pty master failed");
    Bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtyPair::CloseMaster() {
  if (FMaster >= 0) close(FMaster);
  FMaster = -1;
}

namespace {

// COM1..COM4 name pseudo-terminals of the test program from before main to
// its end, so that no test reaches a real port (COM1 is often the console).
struct MappedPorts {
  PtyPair Ports[4];
  MappedPorts() {
    for (int i = 0; i < 4; ++i) vcl::SetSerialPortMapping(i + 1, Ports[i].Port());
  }
};

MappedPorts& TheMappedPorts() {
  static MappedPorts ports;
  return ports;
}

// Set up while the program starts, before any test constructs a component.
[[maybe_unused]] const MappedPorts& MappedAtStart = TheMappedPorts();

}  // namespace

const PtyPair& MappedPort(int Number) { return TheMappedPorts().Ports[Number - 1]; }

double ProcessCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace tolvane::test
