// The shell: handing a document or a web address to the program the desktop
// associates with it.
//
// ShellExecuteA starts `xdg-open` with the file as its argument and returns
// without waiting for it (xdg-open may not return until the browser or mail
// client it started is closed). The choices behind it:
//
// - No shell is involved: the child gets the argument vector
//   {"xdg-open", File, parameters...} from posix_spawnp, so quotes, `;`,
//   `$(...)`, spaces and line breaks in a link reach xdg-open as they are, in
//   one argument. A File that starts with '-' is passed as "./" File, so that
//   xdg-open takes it for the relative file name it is, not for an option.
// - xdg-open is looked up on PATH.
// - Parameters, when given and not empty, are split into further arguments at
//   spaces and tabs; a pair of double quotes groups text that holds spaces
//   (the quotes themselves are dropped). Nothing else is special in them.
// - Directory, when given and not empty, becomes the child's working directory.
// - The child inherits only the standard input, output and error: every other
//   file descriptor is closed in it. Its signal mask is cleared and the signals
//   a program commonly ignores (SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM,
//   SIGCHLD) are back at their default action.
// - The child is reaped by a detached thread that waits for it, so no zombie
//   is left behind; the thread ends when the child does.
// - Success is only that xdg-open was started: whether it found a program for
//   the file is not known to the caller (xdg-open reports that itself).
// - ShowCmd is accepted and not used: the program that opens the file places
//   its own window.
#pragma once

#include <cstdint>

#include "Messages.h"

namespace vcl {

// The desktop's window: a fixed handle, never a live window of this process
// (messages posted to it are refused), good as the owner of shell requests.
HWND GetDesktopWindow();

// Show commands for the window of the program that opens the file.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// ShellExecuteA's results up to 32 are errors; anything above 32 is success.
constexpr std::intptr_t SE_ERR_OUTOFRESOURCES = 0;  // out of memory or resources
constexpr std::intptr_t ERROR_FILE_NOT_FOUND = 2;   // xdg-open is not on PATH
constexpr std::intptr_t ERROR_PATH_NOT_FOUND = 3;   // Directory is not a directory
constexpr std::intptr_t SE_ERR_ACCESSDENIED = 5;    // xdg-open is not executable
constexpr std::intptr_t SE_ERR_OOM = 8;             // no memory or no thread for the request
constexpr std::intptr_t ERROR_BAD_FORMAT = 11;      // xdg-open is not a program
constexpr std::intptr_t SE_ERR_NOASSOC = 31;        // an operation other than "open"
// What ShellExecuteA returns when xdg-open was started.
constexpr std::intptr_t SE_STARTED = 42;

// Performs Operation on File. Only "open" (ASCII case ignored; null counts
// as "open") is known: it starts xdg-open as described above and returns
// SE_STARTED without waiting. Any other operation returns SE_ERR_NOASSOC and
// starts nothing. A null File counts as the empty string. Owner and ShowCmd
// are not used. Failures to start return the error numbers above. Safe on
// any thread.
std::intptr_t ShellExecuteA(HWND Owner, const char* Operation, const char* File, const char* Parameters,
                            const char* Directory, int ShowCmd);

}  // namespace vcl
