// Rendering symbols into bitmaps in memory: ours against the peer library
// libzint. Each case prints symbols per second for both and the ratio
// ours / peer (above 1: we are faster).
//
//   Code 39 "ABC-12", 2 px a module, with text
//   EAN-13 "400638133393", 2 px a module, with text
//   Code 128, a 20-character text, 2 px a module, with text
//   EAN-13 without text at 1 px a module, against a plain fill of the same
//     bitmap: the floor that no renderer can beat
//
// How fast the peer runs depends on the state of the C library's heap that
// the code before it left (its symbol structures are allocated and freed
// for every symbol), so no side runs after the other in one process: every
// case and side runs in a fresh process of this program, twice, in the
// order ours, peer, peer, ours, and each side's faster run counts.
//
//   bench_render                  every case, the table
//   bench_render CASE SIDE        one case and side (ours, peer): ns a symbol
//
// The peer's raster output at scale 1 draws 2 pixels a module.

#include <zint.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Barcode.h"

namespace {

using namespace tolvane;
using Clock = std::chrono::steady_clock;

struct TCase {
  const char* Name;
  TBarCodeType Type;
  int PeerSymbology;  // 0: the peer is the plain fill
  const char* Text;
  std::int32_t Scale;
  bool Interpret;
};

const TCase Cases[] = {
    {"Code39", bcCode39, BARCODE_CODE39, "ABC-12", 2, true},
    {"EAN13", bcEAN13, BARCODE_EANX, "400638133393", 2, true},
    {"Code128", bcCode128, BARCODE_CODE128, "TOLVANE-2026/12-ABCDE", 2, true},
    {"EAN13Bars", bcEAN13, 0, "400638133393", 1, false},
};

// Nanoseconds a call of Step takes: the best of three rounds of about half
// a second each, after a warm-up.
template <class F>
double NanosPerCall(F&& Step) {
  auto round = [&](double Seconds) {
    std::size_t calls = 0;
    const auto start = Clock::now();
    auto now = start;
    do {
      for (int i = 0; i < 64; ++i) Step();
      calls += 64;
      now = Clock::now();
    } while (std::chrono::duration<double>(now - start).count() < Seconds);
    return std::chrono::duration<double, std::nano>(now - start).count() / static_cast<double>(calls);
  };
  round(0.2);
  double best = round(0.5);
  for (int i = 0; i < 2; ++i) best = std::min(best, round(0.5));
  return best;
}

// Ours: the component as an application uses it; each call sets the text,
// which filters, sizes, fills and draws the bitmap.
double Ours(const TCase& C) {
  TBarcodeBmp bc(nullptr);
  bc.SetBarcodeType(C.Type);
  bc.SetScale(C.Scale);
  bc.SetInterpret(C.Interpret);
  volatile std::uint32_t sink = 0;
  return NanosPerCall([&] {
    bc.SetBarcodeText(C.Text);
    sink = sink + bc.GetBitmap()->ScanLine(0)[0];
  });
}

double Peer(const TCase& C) {
  volatile int sink = 0;
  return NanosPerCall([&] {
    zint_symbol* s = ZBarcode_Create();
    if (!s) {
      std::fputs("libzint: cannot create a symbol\n", stderr);
      std::exit(1);
    }
    s->symbology = C.PeerSymbology;
    s->scale = 1.0f;
    s->height = 25.0f;  // 50 pixels at 2 pixels a unit
    if (!C.Interpret) s->show_hrt = 0;
    const int error = ZBarcode_Encode_and_Buffer(s, reinterpret_cast<const unsigned char*>(C.Text), 0, 0);
    if (error >= ZINT_ERROR || !s->bitmap) {
      std::fprintf(stderr, "libzint failed on %s: %s\n", C.Name, s->errtxt);
      std::exit(1);
    }
    sink = sink + s->bitmap[0];
    ZBarcode_Delete(s);
  });
}

// The floor: filling the bitmap the EAN-13 symbol occupies at 1 px a module.
double Fill(const TCase& C) {
  vcl::TBitmap b;
  b.SetSize(CalcWidth(C.Scale, C.Type, C.Text), 50);
  vcl::TCanvas& c = *b.GetCanvas();
  c.GetBrush()->SetColor(vcl::clWhite);
  volatile std::uint32_t sink = 0;
  return NanosPerCall([&] {
    c.FillRect(vcl::Rect(0, 0, b.GetWidth(), b.GetHeight()));
    sink = sink + b.ScanLine(0)[0];
  });
}

// Runs this program for one case and side; its answer in nanoseconds.
double InFreshProcess(const char* Self, const TCase& C, const char* Side) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execl(Self, Self, C.Name, Side, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  char buffer[64] = {};
  const ssize_t n = read(pipeFds[0], buffer, sizeof buffer - 1);
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the %s run of %s failed\n", Side, C.Name);
    std::exit(1);
  }
  return std::strtod(buffer, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) {
    for (const TCase& c : Cases) {
      if (std::strcmp(argv[1], c.Name) != 0) continue;
      const bool ours = std::strcmp(argv[2], "ours") == 0;
      const double ns = ours ? Ours(c) : c.PeerSymbology ? Peer(c) : Fill(c);
      std::printf("%.3f\n", ns);
      return 0;
    }
    std::fprintf(stderr, "usage: %s [CASE ours|peer]\n", argv[0]);
    return 2;
  }
  std::printf("symbols a second, each case and side in a fresh process\n");
  std::printf("%-10s %14s %14s %8s\n", "case", "ours/s", "peer/s", "ratio");
  for (const TCase& c : Cases) {
    double ours = 0, peer = 0;
    for (const char* side : {"ours", "peer", "peer", "ours"}) {
      const double ns = InFreshProcess("/proc/self/exe", c, side);
      double& best = std::strcmp(side, "ours") == 0 ? ours : peer;
      if (best == 0 || ns < best) best = ns;
    }
    std::printf("%-10s %14.0f %14.0f %8.2f%s\n", c.Name, 1e9 / ours, 1e9 / peer, peer / ours,
                c.PeerSymbology ? "" : "  (peer: a plain fill, the floor)");
    std::fflush(stdout);
  }
  return 0;
}
