// Window handles and the application's message queue.
//
// Every window-backed control has a handle, a number that stays unique for
// the life of the process (handles are never reused, so a message posted to a
// control that has since been freed is dropped rather than delivered to a
// stranger). Any thread may post a message to a handle; the main thread takes
// the messages out in order and hands each to its control's WndProc.
#pragma once

#include <cstdint>

namespace vcl {

using HWND = std::uint32_t;   // 0 is no window
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

constexpr std::uint32_t WM_CLOSE = 0x0010;     // the close box: the form decides what closing means
constexpr std::uint32_t WM_KEYDOWN = 0x0100;
constexpr std::uint32_t WM_KEYUP = 0x0101;
constexpr std::uint32_t WM_CHAR = 0x0102;     // WParam: the character code 0..255
constexpr std::uint32_t WM_SYSCHAR = 0x0106;  // a character typed with Alt: accelerators
constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
constexpr std::uint32_t WM_USER = 0x0400;
// The class library's own messages between controls.
constexpr std::uint32_t CM_BASE = 0xB000;
constexpr std::uint32_t CM_MOUSEENTER = CM_BASE + 19;
constexpr std::uint32_t CM_MOUSELEAVE = CM_BASE + 20;
// Asks a data-aware component for its data link: the handler puts the link
// (a TDataLink*) into Result, and leaves 0 when it has none.
constexpr std::uint32_t CM_GETDATALINK = CM_BASE + 45;
static_assert(CM_GETDATALINK == 0xB02D);

// Mouse messages carry the point in the receiver's client coordinates:
// X in the low 16 bits of LParam, Y in the next 16, both signed.
constexpr LPARAM MakeLParam(std::int32_t X, std::int32_t Y) {
  return static_cast<LPARAM>((static_cast<std::uint32_t>(X) & 0xFFFFu) |
                             ((static_cast<std::uint32_t>(Y) & 0xFFFFu) << 16));
}
constexpr std::int32_t LParamX(LPARAM L) { return static_cast<std::int16_t>(L & 0xFFFF); }
constexpr std::int32_t LParamY(LPARAM L) { return static_cast<std::int16_t>((L >> 16) & 0xFFFF); }
// WParam of mouse messages: the buttons and keys held.
constexpr WPARAM MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008;

// A message as a control's WndProc receives it.
struct TMessage {
  std::uint32_t Msg;
  WPARAM WParam;
  LPARAM LParam;
  LPARAM Result;   // what the handler answers; 0 unless it says otherwise
};

// Queues Msg for the window Wnd and returns without waiting for it to be
// handled. Safe on any thread. False (and nothing queued) when Wnd is not a
// live window. Queuing does not allocate unless the queue has to grow.
bool PostMessage(HWND Wnd, std::uint32_t Msg, WPARAM WParam, LPARAM LParam);

}  // namespace vcl
