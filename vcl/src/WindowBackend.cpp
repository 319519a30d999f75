/*
 * Holds the process-wide window backend, which is headless until SetBackend replaces it, and
 * implements that headless backend. Its windows only record the calls made on them so that tests
 * can inspect them.
 */
#include "WindowBackend.h"

#include "MessageQueue.h"

namespace vcl::detail {

namespace {

class THeadlessBackend : public TWindowBackend {
public:
  std::string Name() const override { return "headless"; }
  std::unique_ptr<TNativeWindow> CreateWindow(HWND, const TWindowStyle& Style) override {
    auto w = std::make_unique<THeadlessWindow>();
    w->Style = Style;
    return w;
  }
  std::int32_t ScreenWidth() const override { return 1024; }
  std::int32_t ScreenHeight() const override { return 768; }
  void PumpEvents() override {}
  // Headless windows raise no events, so waiting depends only on messages posted to the main
  // queue.
  bool WaitEvents(int TimeoutMs) override { return MainQueue().Wait(TimeoutMs); }
};

std::unique_ptr<TWindowBackend>& Current() {
  // A function-local static is created on first use, so Backend() never sees an empty pointer
  // before the first call.
  static std::unique_ptr<TWindowBackend> B = CreateHeadlessBackend();
  return B;
}

}  // namespace

void THeadlessWindow::Present(const TBitmap&, const TRect& Dirty) {
  ++Presents;
  LastDirty = Dirty;
}

TWindowBackend& Backend() { return *Current(); }
void SetBackend(std::unique_ptr<TWindowBackend> Backend) {
  // A null argument is ignored and the current backend stays, which keeps the dereference in
  // Backend() valid.
  if (Backend) Current() = std::move(Backend);
}

std::unique_ptr<TWindowBackend> CreateHeadlessBackend() { return std::make_unique<THeadlessBackend>(); }

}  // namespace vcl::detail
