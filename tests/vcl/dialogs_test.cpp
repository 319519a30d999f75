// Message dialogs: the lines of a message, the headless answer on standard
// output, and the dialog form a display gets.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <vcl/Buttons.h>
#include <vcl/Dialogs.h>
#include <vcl/ExtCtrls.h>
#include <vcl/StdCtrls.h>

namespace {

using namespace vcl;

// MessageLines treats \n, \r, \r\n and \n\r each as a single break, but doubled same characters as
// two breaks. A final break adds no empty line, so "one\n" gives one line while "\n" gives one
// empty line. For example, in "a\r\n\rb" the pair ends "a" and the lone \r ends an empty line,
// giving {"a", "", "b"}.
TEST(MessageDlgTest, LinesEndAtEveryKindOfBreak) {
  struct TCase {
    const char* Msg;
    std::vector<std::string> Lines;
  } cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\n", {"one"}},
      {"\n", {""}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\rb", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\r\n\rb", {"a", "", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
  };
  // The message is quoted in the failure text so that empty and break-only messages can still be
  // told apart.
  for (const TCase& c : cases) EXPECT_EQ(MessageLines(c.Msg), c.Lines) << '"' << c.Msg << '"';
}

// Without a display, MessageDlg prints each line followed by \n and answers with the first button
// in a fixed order (Yes, No, OK, Cancel, Abort, Retry, Ignore, All, NoToAll, YesToAll) that
// closes. Help is passed over because its result is mrNone, and a set with no closing button
// answers mrCancel. So {mbCancel, mbNo} answers mrNo, and {mbHelp, mbRetry} answers mrRetry.
TEST(MessageDlgTest, HeadlessWritesTheLinesAndAnswersWithTheFirstClosingButton) {
  // Every expected answer below holds only for the headless path, so a run with a display stops
  // here.
  ASSERT_EQ(Application().DisplayKind(), "headless");
  struct TCase {
    const char* Msg;
    TMsgDlgButtons Buttons;
    const char* Output;
    TModalResult Result;
  } cases[] = {
      {"Saved.\r\nTwo lines", mbOKCancel, "Saved.\nTwo lines\n", mrOk},
      {"Sure?", mbYesNoCancel, "Sure?\n", mrYes},
      {"Sure?", TMsgDlgButtons{mbCancel, mbNo}, "Sure?\n", mrNo},
      {"Failed", mbAbortRetryIgnore, "Failed\n", mrAbort},
      {"Many", TMsgDlgButtons{mbYesToAll, mbNoToAll, mbAll}, "Many\n", mrAll},
      {"Help first", TMsgDlgButtons{mbHelp, mbRetry}, "Help first\n", mrRetry},
      {"Only help", TMsgDlgButtons{mbHelp}, "Only help\n", mrCancel},
      {"No buttons", TMsgDlgButtons{}, "No buttons\n", mrCancel},
      {"", TMsgDlgButtons{mbOK}, "", mrOk},
      {"& stays\tas typed\n\n", TMsgDlgButtons{mbOK}, "& stays\tas typed\n\n", mrOk},
  };
  // The count is taken before any dialog runs, so the check after the loop proves no case left a
  // form behind.
  const int forms = Application().FormCount();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Msg);
    testing::internal::CaptureStdout();
    // The dialog type and help context do not change the headless output; only the message and the
    // buttons matter.
    const TModalResult result = MessageDlg(c.Msg, mtConfirmation, c.Buttons, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.Output);
    EXPECT_EQ(result, c.Result);
  }
  EXPECT_EQ(Application().FormCount(), forms) << "no dialog form is made without a display";
}

// mbHelp is the one button mapped to mrNone, which is why pressing it does not close a dialog and
// why the headless answer skips it.
TEST(MessageDlgTest, EveryButtonHasItsResult) {
  const std::pair<TMsgDlgBtn, TModalResult> cases[] = {
      {mbYes, mrYes},     {mbNo, mrNo},         {mbOK, mrOk},           {mbCancel, mrCancel},
      {mbAbort, mrAbort}, {mbRetry, mrRetry},   {mbIgnore, mrIgnore},   {mbAll, mrAll},
      {mbNoToAll, mrNoToAll}, {mbYesToAll, mrYesToAll}, {mbHelp, mrNone},
  };
  for (const auto& [button, result] : cases) EXPECT_EQ(ModalResultOf(button), result) << MsgDlgBtnInfo.NameOf(button);
}

// Only the low 24 bits of the scan-line word are kept, so comparisons against RGB colours ignore
// the top byte.
TColor PixelAt(const TBitmap& B, int X, int Y) { return static_cast<TColor>(B.ScanLine(Y)[X] & 0xFFFFFFu); }

// Pixels are collected row by row into one vector, so two icons compare equal only when every
// pixel matches.
std::vector<TColor> PixelsOf(const TBitmap& B) {
  std::vector<TColor> out;
  for (int y = 0; y < B.GetHeight(); ++y)
    for (int x = 0; x < B.GetWidth(); ++x) out.push_back(PixelAt(B, x, y));
  return out;
}

// mtCustom is the only type with no icon and a caption taken from the program's short invocation
// name. Its text then starts at the 12-pixel margin, where the icon would otherwise sit.
TEST(MessageDialogFormTest, CaptionAndIconFollowTheType) {
  struct TCase {
    TMsgDlgType Type;
    std::string Caption;
  } cases[] = {
      {mtWarning, "Warning"},
      {mtError, "Error"},
      {mtInformation, "Information"},
      {mtConfirmation, "Confirm"},
      {mtCustom, program_invocation_short_name},
  };
  // insert reports false for a pixel vector already present, so any two types that share an icon
  // fail the check below.
  std::set<std::vector<TColor>> icons;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Caption);
    const std::unique_ptr<TForm> dlg = CreateMessageDialog("Text", c.Type, mbOKCancel);
    EXPECT_EQ(dlg->GetCaption(), c.Caption);
    EXPECT_EQ(dlg->GetBorderStyle(), bsDialog);
    EXPECT_EQ(dlg->GetBorderIcons(), TBorderIcons{biSystemMenu});
    // dynamic_cast is used so that the missing image of mtCustom comes back as null rather than
    // failing.
    auto* image = dynamic_cast<TImage*>(dlg->FindComponent("Image"));
    auto* label = As<TLabel>(dlg->FindComponent("Message"));
    ASSERT_NE(label, nullptr);
    if (c.Type == mtCustom) {
      EXPECT_EQ(image, nullptr);
      EXPECT_EQ(label->GetLeft(), 12);
      continue;
    }
    ASSERT_NE(image, nullptr);
    const TBitmap& icon = *image->GetPicture()->GetBitmap();
    ASSERT_EQ(icon.GetWidth(), 32);
    ASSERT_EQ(icon.GetHeight(), 32);
    // Drawn on the dialog's colour: the corners are the background, the
    // middle is not.
    const TColor face = ColorToRGB(clBtnFace);
    EXPECT_EQ(PixelAt(icon, 0, 0), face);
    EXPECT_EQ(PixelAt(icon, 31, 0), face);
    EXPECT_NE(PixelAt(icon, 16, 16), face);
    EXPECT_TRUE(icons.insert(PixelsOf(icon)).second) << "each type has its own icon";
    // The text is to the right of the icon, and below neither the icon's
    // bottom nor above the buttons.
    EXPECT_GE(label->GetLeft(), image->GetLeft() + 32);
    // An OK button exists in every case because each dialog here is made with mbOKCancel.
    EXPECT_LT(label->GetTop() + label->GetHeight(), As<TBitBtn>(dlg->FindComponent("OK"))->GetTop());
  }
}

// Buttons follow the fixed order Yes, No, OK, Cancel, Abort, Retry, Ignore, All, NoToAll,
// YesToAll, Help, whatever order the set was written in. They share one width of at least 75 and a
// height of 25, sit 8 pixels apart, and are centred 12 pixels above the bottom.
TEST(MessageDialogFormTest, ButtonsAreCentredAlongTheBottomInOrder) {
  struct TCase {
    const char* Msg;
    TMsgDlgButtons Buttons;
    std::vector<std::string> Names;
  } cases[] = {
      {"Sure?", mbYesNoCancel, {"Yes", "No", "Cancel"}},
      {"One button", TMsgDlgButtons{mbOK}, {"OK"}},
      {"All of them, and a long line of text that is much wider than the row of buttons below it",
       TMsgDlgButtons{mbHelp, mbYesToAll, mbNoToAll, mbAll, mbIgnore, mbRetry, mbAbort, mbCancel, mbOK, mbNo, mbYes},
       {"Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll", "YesToAll", "Help"}},
      {"A long line of text that is wider than the buttons\nand a second line", TMsgDlgButtons{mbOK, mbCancel},
       {"OK", "Cancel"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Msg);
    const std::unique_ptr<TForm> dlg = CreateMessageDialog(c.Msg, mtWarning, c.Buttons);
    const std::int32_t cw = dlg->GetClientWidth(), ch = dlg->GetClientHeight();
    std::vector<TBitBtn*> buttons;
    for (const std::string& name : c.Names) {
      auto* b = dynamic_cast<TBitBtn*>(dlg->FindComponent(name));
      ASSERT_NE(b, nullptr) << name;
      EXPECT_EQ(b->GetParent(), dlg.get());
      buttons.push_back(b);
    }
    // Nothing else is a button.
    int count = 0;
    // Every component is counted, not just the expected names, so an extra button would raise the
    // count and fail the check.
    for (int i = 0; i < dlg->ComponentCount(); ++i) count += dynamic_cast<TBitBtn*>(dlg->Components(i)) != nullptr;
    EXPECT_EQ(count, static_cast<int>(buttons.size()));
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      SCOPED_TRACE(c.Names[i]);
      EXPECT_EQ(buttons[i]->GetTop(), buttons[0]->GetTop());
      EXPECT_EQ(buttons[i]->GetWidth(), buttons[0]->GetWidth());
      EXPECT_EQ(buttons[i]->GetHeight(), 25);
      EXPECT_GE(buttons[i]->GetWidth(), 75);
      if (i > 0) {
        // Each button starts one gap of 8 after the previous one ends; with width 75 and the first
        // at 40, the next is at 123.
        EXPECT_EQ(buttons[i]->GetLeft(), buttons[i - 1]->GetLeft() + buttons[i - 1]->GetWidth() + 8);
      }
    }
    const std::int32_t leftGap = buttons.front()->GetLeft();
    const std::int32_t rightGap = cw - (buttons.back()->GetLeft() + buttons.back()->GetWidth());
    // A leftover width that is odd cannot split evenly, so a gap of 12 on one side and 13 on the
    // other still counts as centred.
    EXPECT_LE(std::abs(leftGap - rightGap), 1) << "centred";
    EXPECT_GE(leftGap, 12);
    EXPECT_EQ(ch - (buttons[0]->GetTop() + 25), 12) << "along the bottom";
    // The text fits in the dialog with the margin to spare.
    auto* label = As<TLabel>(dlg->FindComponent("Message"));
    EXPECT_LE(label->GetLeft() + label->GetWidth() + 12, cw);
    // The label shows the message lines joined by \n, so a \r\n or a trailing break in the message
    // does not reach the caption.
    EXPECT_EQ(label->GetCaption(), [&] {
      std::string joined;
      for (const std::string& line : MessageLines(c.Msg)) joined += (joined.empty() ? "" : "\n") + line;
      return joined;
    }());
    // Every caption fits its button.
    TBitmap measure;
    for (TBitBtn* b : buttons) {
      measure.GetCanvas()->GetFont()->Assign(b->GetFont());
      // The caption is measured without its accelerator markers and must leave more than 8 pixels
      // of the button's width free.
      EXPECT_LT(measure.GetCanvas()->TextWidth(StripAccelChars(b->GetCaption())), b->GetWidth() - 8) << b->GetName();
    }
  }
}

// The dialog is centred on a 1024 by 768 screen. Yes has focus although the set lists mbNo first,
// because focus goes to the first button in the fixed order.
TEST(MessageDialogFormTest, OpensCentredWithTheFirstButtonFocused) {
  const std::unique_ptr<TForm> dlg = CreateMessageDialog("Delete it?", mtConfirmation, TMsgDlgButtons{mbNo, mbYes});
  dlg->ShowForm();
  EXPECT_EQ(dlg->GetLeft(), (1024 - dlg->GetWidth()) / 2);
  EXPECT_EQ(dlg->GetTop(), (768 - dlg->GetHeight()) / 2);
  EXPECT_EQ(Screen().ActiveControl(), dlg->FindComponent("Yes"));
  dlg->HideForm();
}

TEST(MessageDialogFormTest, ModalResultIsThatOfThePressedButton) {
  struct TCase {
    const char* Name;
    std::function<void(TForm&)> Post;
    TModalResult Result;
  } cases[] = {
      {"No clicked",
       [](TForm& F) {
         auto* no = As<TBitBtn>(F.FindComponent("No"));
         // Both messages carry the same point, 10 pixels into the button, so the press and release
         // together make one click on it.
         const LPARAM at = MakeLParam(no->GetLeft() + 10, no->GetTop() + 10);
         PostMessage(F.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
         PostMessage(F.Handle(), WM_LBUTTONUP, 0, at);
       },
       mrNo},
      {"Help clicked: stays open",
       [](TForm& F) {
         auto* help = As<TBitBtn>(F.FindComponent("Help"));
         const LPARAM at = MakeLParam(help->GetLeft() + 10, help->GetTop() + 10);
         PostMessage(F.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
         PostMessage(F.Handle(), WM_LBUTTONUP, 0, at);
       },
       mrCancel},
      // Typing reaches the focused control: the first button.
      {"Space typed", [](TForm& F) { PostMessage(F.Handle(), WM_CHAR, ' ', 0); }, mrYes},
      {"N typed", [](TForm& F) { PostMessage(F.Handle(), WM_CHAR, 'n', 0); }, mrNo},
      {"close box", [](TForm& F) { PostMessage(F.Handle(), WM_CLOSE, 0, 0); }, mrCancel},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<TForm> dlg =
        CreateMessageDialog("Keep it?", mtConfirmation, TMsgDlgButtons{mbYes, mbNo, mbHelp});
    // The messages wait in the form's queue until ShowModal runs its loop, so they are handled in
    // the order they were posted.
    c.Post(*dlg);
    // The close box last, so that the loop ends whatever the case did.
    PostMessage(dlg->Handle(), WM_CLOSE, 0, 0);
    // The first event that closes the dialog sets the result; the trailing close only decides the
    // result where nothing earlier closed it.
    EXPECT_EQ(dlg->ShowModal(), c.Result);
  }
}

}  // namespace
