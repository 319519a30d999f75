// Message boxes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Controls.h"
#include "Forms.h"

namespace vcl {

// The kind of message: it picks the dialog's caption and icon.
enum TMsgDlgType : std::uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
extern const TEnumInfo MsgDlgTypeInfo;

// The buttons a message dialog can offer, shown in this order.
enum TMsgDlgBtn : std::uint8_t { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll,
                                 mbYesToAll, mbHelp };
extern const TEnumInfo MsgDlgBtnInfo;
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

inline constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// The results of the buttons that Controls.h has none for.
constexpr TModalResult mrAll = mrNo + 1, mrNoToAll = mrNo + 2, mrYesToAll = mrNo + 3;

// The modal result a button gives: mrYes for mbYes, mrOk for mbOK and so
// on; mrNone for mbHelp, which does not close the dialog.
TModalResult ModalResultOf(TMsgDlgBtn Button);

// Shows Msg in a modal dialog and returns the modal result of the button
// pressed, or mrCancel when the dialog is closed with its close box.
//
// The dialog is captioned after DlgType ("Warning", "Error", "Information",
// "Confirm"; the program's name for mtCustom) and shows the matching icon
// (none for mtCustom), the text beside it one line per line of Msg (lines end
// at CR LF, LF CR, LF or CR), and one button per element of Buttons in
// TMsgDlgBtn order, centred along the bottom; the first one has the focus.
// The dialog is as wide and high as its text and buttons need, and opens in
// the middle of the screen. HelpCtx is accepted for compatibility; there is
// no help system, so the Help button does nothing.
//
// With the headless window backend (Application().DisplayKind() is
// "headless") no one could press a button, so no dialog is shown: the lines
// of Msg are written to standard output, each followed by '\n', and the
// result is that of the first button in TMsgDlgBtn order that closes a dialog
// (mrOk for mbOK), or mrCancel when Buttons holds none.
TModalResult MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);

// The lines of Msg as MessageDlg shows them: every CR LF, LF CR, LF or CR
// ends a line, and text after the last break is a line of its own. So "" has
// no lines, "a\n" one and "a\n\nb" three.
std::vector<std::string> MessageLines(const std::string& Msg);

// The dialog MessageDlg shows on a real display, built but not shown; the
// caller owns it. Its controls, found by name: "Image", a 32 x 32 TImage with
// the icon (none for mtCustom); "Message", a TLabel holding the lines joined
// by LF ('&' shown as it is); and one TBitBtn per button, named after it
// without the "mb" ("Yes", "OK", "NoToAll", ...), all of one width, with
// ModalResultOf as its ModalResult. The first button is the form's
// ActiveControl, so it has the focus once the form is shown.
std::unique_ptr<TForm> CreateMessageDialog(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);

}  // namespace vcl
