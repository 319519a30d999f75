// The link label on a headless form, with a recording xdg-open first on PATH:
// what a press does and in what order, what reaches the shell, the two link
// fonts, and the published properties of each build.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <vcl/Forms.h>
#include <vcl/Menus.h>
#include <vcl/ShellAPI.h>

#include "LinkLabel.h"
#include "WindowBackend.h"

namespace vcl::detail {
// Defined in ShellAPI.cpp and kept out of its header.
void SetShellExecuteObserverForTesting(void (*Observer)(const char* File));
}  // namespace vcl::detail

using namespace tolvane;
using namespace vcl;
namespace fs = std::filesystem;

namespace {

// ColorToRGB's value and scanline pixels are both masked to their low 24 bits, so a colour matches
// a pixel whatever the top byte holds.
std::uint32_t Rgb(TColor C) { return static_cast<std::uint32_t>(ColorToRGB(C)) & 0xFFFFFFu; }

// One request xdg-open received: its process id and its arguments.
struct TRecordedCall {
  // Taken from the call.<pid> file name, which the script builds from $$, its own process id;
  // Reaped later waits on it.
  int Pid = 0;
  // Split at the NUL bytes the script writes after each argument; an empty link gives one empty
  // string, not none.
  std::vector<std::string> Args;
};

// Fixture for the link label tests. It puts a recording xdg-open script first on PATH and routes
// the shell observer to this instance through the static Current. It also builds a shown form
// holding one label whose mouse handlers log into Events, so that Observe's "open" entry shows
// where the shell request falls among the press events.
class LinkLabelTest : public ::testing::Test {
protected:
  // What the label and the form looked like when the shell was asked.
  struct TShellCall {
    std::string File;
    // ScreenCursor is the global screen cursor; WindowCursor is the cursor stored in the headless
    // native window, or crNone when the form has no such window.
    TCursor ScreenCursor, WindowCursor;
    bool Visited;
    // The form's paint count at that moment, compared with the count taken before the press to
    // show a repaint came first.
    std::uint64_t PaintPasses;
    // Pixel counts of clRed and clBlue inside the label, the colours of the visited and unvisited
    // link fonts.
    int RedInk, BlueInk;
  };

  void SetUp() override {
    // TOLVANE_TEST_TMP, when set, replaces the system temporary directory as the parent of each
    // test's folder.
    const char* base = std::getenv("TOLVANE_TEST_TMP");
    fs::path root = base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string pattern = (root / "linklabel.XXXXXX").string();
    // mkdtemp replaces XXXXXX in the string's own buffer, so pattern holds the unique folder name
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir = pattern;
    fs::create_directories(Dir / "bin");
    // A PATH entry with no xdg-open in it, for the missing-program test.
    fs::create_directories(Dir / "empty");
    // Each call leaves call.<pid> holding its arguments, NUL-terminated;
    // the file appears whole (renamed into place).
    const fs::path script = Dir / "bin" / "xdg-open";
    // printf '%s\0' ends every argument with a NUL, so arguments containing spaces, quotes or
    // newlines stay separable; Recorded skips the .part name until mv completes it.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "f='" << (Dir / "call").string() << ".'$$\n"
                          << "printf '%s\\0' \"$@\" > \"$f.part\" && mv \"$f.part\" \"$f\"\n";
    // owner_all includes execute permission, which the shell needs to run the script.
    fs::permissions(script, fs::perms::owner_all);
    // getenv returns null when PATH is unset; the empty string stands in so TearDown can still
    // restore it.
    OldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Prepended, so this script is found before any other xdg-open on the system.
    SetPath((Dir / "bin").string() + ":" + OldPath);

    // Observe is a plain function pointer and reaches the fixture only through Current, so Current
    // has to be set before the observer is installed.
    Current = this;
    detail::SetShellExecuteObserverForTesting(&Observe);
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 300, 200);
    // Created with the form as owner; the fixture keeps only a raw pointer and never deletes it
    // itself.
    Label = new TLinkLabel(Form.get());
    Label->SetParent(Form.get());
    // InkOf counts pixels in this 10 by 10 area, and Click presses 2 pixels inside it.
    Label->SetBounds(20, 20, 10, 10);
    Label->SetCaption("Visit us");
    Label->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { Events.push_back("down"); };
    Label->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { Events.push_back("up"); };
    Label->OnClick = [this](TObject*) { Events.push_back("click"); };
    // Handling the pending messages lets the first paint finish, so the ink counts in each test
    // start from a drawn label.
    Form->ShowForm();
    Application().ProcessMessages();
  }

  void TearDown() override {
    // The observer is removed before Current is cleared, so a late shell call cannot reach a null
    // fixture.
    detail::SetShellExecuteObserverForTesting(nullptr);
    Current = nullptr;
    // Freeing the form also frees the label, which it owns.
    Form.reset();
    // Several tests change the screen cursor; resetting it keeps one test's cursor out of the
    // next.
    Screen().SetCursor(crDefault);
    SetPath(OldPath);
    // A request the test did not wait for may still be running the recorder
    // script, which would fail once its folder is gone.
    WaitForChildren();
    std::error_code ec;
    // The error_code overload reports a failed removal instead of throwing inside TearDown.
    fs::remove_all(Dir, ec);
  }

  static void SetPath(const std::string& P) { setenv("PATH", P.c_str(), 1); }

  // Waits (at most 5 s) until this process has no child processes left.
  static void WaitForChildren() {
    const std::string self = std::to_string(getpid());
    // The bound is 500 passes of 10 ms; on timeout the method returns without reporting anything.
    for (int i = 0; i < 500; ++i) {
      bool any = false;
      // Entries of /proc that are not processes have no status file, so the stream fails and the
      // inner loop reads nothing.
      for (const auto& e : fs::directory_iterator("/proc")) {
        std::ifstream status(e.path() / "status");
        for (std::string line; std::getline(status, line);)
          if (line.rfind("PPid:", 0) == 0) {
            // After the "PPid:" prefix, >> skips the tab and reads the parent's process id.
            std::istringstream in(line.substr(5));
            std::string ppid;
            in >> ppid;
            any = any || ppid == self;
            break;
          }
      }
      if (!any) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  static void Observe(const char* File) {
    LinkLabelTest& t = *Current;
    // Appended here, so the position of "open" in Events relative to "down", "up" and "click"
    // shows when the shell was asked.
    t.Events.push_back("open");
    // dynamic_cast gives null both when there is no native window and when it is not headless; the
    // recorded cursor is then crNone.
    auto* w = dynamic_cast<detail::THeadlessWindow*>(t.Form->NativeWindow());
    t.Calls.push_back({File, Screen().GetCursor(), w ? w->Cursor : crNone, t.Label->GetVisited(),
                       t.Form->PaintPasses(), t.InkOf(clRed), t.InkOf(clBlue)});
  }

  // Pixels of colour C in the label's area of the form.
  int InkOf(TColor C) const {
    int n = 0;
    const TRect r = Label->BoundsRect();
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) n += (Form->Surface().ScanLine(y)[x] & 0xFFFFFFu) == Rgb(C);
    return n;
  }

  // A left press and release on the label, and the messages handled.
  void Click() {
    const TPoint p{Label->GetLeft() + 2, Label->GetTop() + 2};
    // The three messages are only posted here; the single ProcessMessages below handles them, and
    // anything they post in turn, before Click returns.
    ASSERT_TRUE(PostMessage(Form->Handle(), WM_MOUSEMOVE, 0, MakeLParam(p.X, p.Y)));
    ASSERT_TRUE(PostMessage(Form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(p.X, p.Y)));
    ASSERT_TRUE(PostMessage(Form->Handle(), WM_LBUTTONUP, 0, MakeLParam(p.X, p.Y)));
    Application().ProcessMessages();
  }

  // Waits (boundedly) until Count calls of xdg-open have been recorded.
  std::vector<TRecordedCall> Recorded(std::size_t Count) const {
    std::vector<TRecordedCall> calls;
    // At most 1000 passes of 10 ms; the method then returns whatever it found, possibly fewer than
    // Count, so callers check the size.
    for (int i = 0; i < 1000; ++i) {
      calls.clear();
      for (const auto& e : fs::directory_iterator(Dir)) {
        const std::string name = e.path().filename().string();
        // Skips the bin and empty folders, any other entries, and files the script is still
        // writing.
        if (name.rfind("call.", 0) != 0 || name.find(".part") != std::string::npos) continue;
        TRecordedCall c;
        c.Pid = std::stoi(name.substr(5));
        std::ifstream in(e.path(), std::ios::binary);
        std::string arg;
        while (std::getline(in, arg, '\0')) c.Args.push_back(arg);
        calls.push_back(c);
      }
      if (calls.size() >= Count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return calls;
  }

  // True once the process is gone (reaped); false while it is still there,
  // a zombie included, after a bounded wait.
  static bool Reaped(int Pid) {
    const fs::path stat = "/proc/" + std::to_string(Pid) + "/stat";
    for (int i = 0; i < 1000; ++i) {
      if (!fs::exists(stat)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  static inline LinkLabelTest* Current = nullptr;
  fs::path Dir;
  std::string OldPath;
  std::unique_ptr<TForm> Form;
  TLinkLabel* Label = nullptr;
  std::vector<TShellCall> Calls;
  std::vector<std::string> Events;
};

TEST_F(LinkLabelTest, NewLabelIsAnUnvisitedHandPointerLink) {
  EXPECT_EQ(Label->GetLink(), DefaultLink);
  EXPECT_EQ(std::string(DefaultLink).rfind("https://", 0), 0u);
  EXPECT_EQ(Label->GetCursor(), crHandPoint);
  EXPECT_FALSE(Label->GetVisited());
  EXPECT_EQ(Label->GetFont()->GetColor(), clBlue);
  EXPECT_EQ(Label->GetFont()->GetStyle(), TFontStyles{fsUnderline});
  EXPECT_EQ(Label->GetVisitedFont()->GetColor(), clRed);
  EXPECT_EQ(Label->GetVisitedFont()->GetStyle(), TFontStyles{fsUnderline});
  EXPECT_GT(InkOf(clBlue), 0);
  EXPECT_EQ(InkOf(clRed), 0);
  // The link fonts take the name and character set of the label's font, and
  // the size of a new font; the label's own font is a copy, not one of them.
  TLinkLabel fresh(nullptr);
  const TFont plain;
  for (TFont* f : {fresh.GetVisitedFont(), fresh.GetUnVisitedFont()}) {
    EXPECT_EQ(f->GetName(), plain.GetName());
    EXPECT_EQ(f->GetCharset(), plain.GetCharset());
    EXPECT_EQ(f->GetHeight(), plain.GetHeight());
    EXPECT_NE(f, fresh.GetFont());
  }
  // Later changes of the label's font leave them alone.
  TFont big;
  big.SetName("Arial");
  big.SetSize(20);
  big.SetCharset(ANSI_CHARSET);
  fresh.SetFont(&big);
  EXPECT_EQ(fresh.GetVisitedFont()->GetName(), plain.GetName());
  EXPECT_EQ(fresh.GetUnVisitedFont()->GetHeight(), plain.GetHeight());
  EXPECT_EQ(fresh.GetUnVisitedFont()->GetCharset(), plain.GetCharset());
}

TEST_F(LinkLabelTest, PressRepaintsVisitedThenOpensThenClicksAtRelease) {
  Label->SetLink("https://example.org/a b");
  Screen().SetCursor(crHourGlass);  // whatever showed before, crDefault after
  const std::uint64_t before = Form->PaintPasses();
  Click();
  // The shell is asked during the press itself, after the down handler and before the release.
  EXPECT_EQ(Events, (std::vector<std::string>{"down", "open", "up", "click"}));
  ASSERT_EQ(Calls.size(), 1u);
  const TShellCall& call = Calls[0];
  EXPECT_EQ(call.File, "https://example.org/a b");
  EXPECT_TRUE(call.Visited);
  // The repaint in the visited font came before the shell.
  EXPECT_GT(call.PaintPasses, before);
  EXPECT_GT(call.RedInk, 0);
  EXPECT_EQ(call.BlueInk, 0);
  // During the shell call, both the screen cursor and the window cursor show crAppStart.
  EXPECT_EQ(call.ScreenCursor, crAppStart);
  EXPECT_EQ(call.WindowCursor, crAppStart);
  EXPECT_EQ(Screen().GetCursor(), crDefault);
  // Afterwards the window cursor is the label's crHandPoint again.
  EXPECT_EQ(Form->NativeWindow() ? dynamic_cast<detail::THeadlessWindow&>(*Form->NativeWindow()).Cursor : crNone,
            crHandPoint);

  const std::vector<TRecordedCall> rec = Recorded(1);
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].Args, std::vector<std::string>{"https://example.org/a b"});
  // The finished xdg-open process must not be left behind as a zombie.
  EXPECT_TRUE(Reaped(rec[0].Pid)) << "xdg-open " << rec[0].Pid << " was left unreaped";

  // A second press opens again; the label stays visited.
  Click();
  EXPECT_EQ(Calls.size(), 2u);
  EXPECT_TRUE(Label->GetVisited());
}

TEST_F(LinkLabelTest, TheLinkReachesXdgOpenAsOneArgumentAndNothingElseRuns) {
  const std::string d = Dir.string();
  struct TCase {
    std::string Link, Arrives;
  } cases[] = {
      {"$(touch " + d + "/x)", "$(touch " + d + "/x)"},
      {"a; touch " + d + "/y", "a; touch " + d + "/y"},
      {"`touch " + d + "/z`", "`touch " + d + "/z`"},
      {"\"quoted\" 'single' \\back", "\"quoted\" 'single' \\back"},
      {"mailto:someone@example.com?subject=two words", "mailto:someone@example.com?subject=two words"},
      {"line\nbreak", "line\nbreak"},
      {"", ""},  // a caption with no link still asks, with an empty file
      {"--manual", "./--manual"},
  };
  for (const TCase& c : cases) {
    // Files from the previous case are removed, so Recorded(1) sees only this press's call.
    for (const auto& e : fs::directory_iterator(Dir))
      if (e.path().filename().string().rfind("call.", 0) == 0) fs::remove(e.path());
    Label->SetLink(c.Link);
    Click();
    const std::vector<TRecordedCall> rec = Recorded(1);
    ASSERT_EQ(rec.size(), 1u) << c.Link;
    EXPECT_EQ(rec[0].Args, std::vector<std::string>{c.Arrives}) << c.Link;
    EXPECT_TRUE(Reaped(rec[0].Pid));
  }
  // None of the embedded touch commands ran; each link arrived as plain text.
  for (const char* f : {"x", "y", "z"}) EXPECT_FALSE(fs::exists(Dir / f)) << f;
}

TEST_F(LinkLabelTest, DesignTimeAndAnEmptyCaptionDoNothingButTheLabelsOwnHandling) {
  // In design mode the label's own mouse and click handlers still run, but nothing is opened and
  // the label stays unvisited.
  Label->SetDesigning(true);
  Click();
  EXPECT_FALSE(Label->GetVisited());
  EXPECT_EQ(Events, (std::vector<std::string>{"down", "up", "click"}));
  Label->SetDesigning(false);

  Events.clear();
  Label->SetCaption("");
  Click();
  EXPECT_FALSE(Label->GetVisited());
  EXPECT_EQ(Events, (std::vector<std::string>{"down", "up", "click"}));
  EXPECT_TRUE(Calls.empty());
  // With no request, the screen cursor is left as it was.
  EXPECT_EQ(Screen().GetCursor(), crDefault);
}

TEST_F(LinkLabelTest, AMissingXdgOpenIsSilentAndTheLabelIsVisitedAllTheSame) {
  // PATH now names only the empty folder, so no xdg-open can be found.
  SetPath((Dir / "empty").string());
  Click();
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_TRUE(Label->GetVisited());
  EXPECT_EQ(Screen().GetCursor(), crDefault);
  // Called directly, ShellExecuteA reports the missing program as ERROR_FILE_NOT_FOUND, while the
  // label raises nothing.
  EXPECT_EQ(ShellExecuteA(GetDesktopWindow(), "open", "x", nullptr, nullptr, SW_SHOWNORMAL), ERROR_FILE_NOT_FOUND);
}

TEST_F(LinkLabelTest, AHandlerThatFreesTheLabelWhilePendingMessagesRunIsSafe) {
  // A control whose message frees the label; the press posts it, so it runs
  // inside the label's own handling of the press.
  class TFreer : public TWinControl {
  public:
    using TWinControl::TWinControl;
    TControl* Victim = nullptr;
    void WndProc(TMessage& M) override {
      if (M.Msg == WM_USER) {
        delete Victim;
        return;
      }
      TWinControl::WndProc(M);
    }
  };
  auto* freer = new TFreer(Form.get());
  freer->Victim = Label;
  Label->SetLink("https://example.org/freed");
  Label->OnMouseDown = [freer](TObject*, TMouseButton, TShiftState, int, int) {
    // The delete is posted, not done here, so it runs when the label's press handling pumps
    // messages.
    PostMessage(freer->Handle(), WM_USER, 0, 0);
  };
  Label->OnMouseUp = nullptr;
  Label->OnClick = nullptr;
  const TPoint p{Label->GetLeft() + 2, Label->GetTop() + 2};
  TLinkLabel* label = Label;
  // The fixture drops its pointer and the observer is removed, because Observe reads t.Label and
  // the label is freed during the press.
  Label = nullptr;
  Current = nullptr;
  detail::SetShellExecuteObserverForTesting(nullptr);
  ASSERT_TRUE(PostMessage(Form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(p.X, p.Y)));
  ASSERT_TRUE(PostMessage(Form->Handle(), WM_LBUTTONUP, 0, MakeLParam(p.X, p.Y)));
  Application().ProcessMessages();
  // Deleting the label removes it from its owner's component list.
  for (int i = 0; i < Form->ComponentCount(); ++i) EXPECT_NE(Form->Components(i), label);
  const std::vector<TRecordedCall> rec = Recorded(1);
  ASSERT_EQ(rec.size(), 1u);
  // The request still reaches xdg-open even though the label is gone by then.
  EXPECT_EQ(rec[0].Args, std::vector<std::string>{"https://example.org/freed"});
}

// ---- Fonts ------------------------------------------------------------------

TEST_F(LinkLabelTest, ChangingALinkFontInPlaceShowsOnlyAfterASetter) {
  // Changing the font object in place calls no setter, so the label's displayed font stays blue
  // until a setter applies it again.
  Label->GetUnVisitedFont()->SetColor(clGreen);
  Application().ProcessMessages();
  EXPECT_EQ(Label->GetFont()->GetColor(), clBlue);
  EXPECT_EQ(InkOf(clGreen), 0);
  // Setting Visited to the value it already has still applies the unvisited font again.
  Label->SetVisited(false);
  Application().ProcessMessages();
  EXPECT_EQ(Label->GetFont()->GetColor(), clGreen);
  EXPECT_GT(InkOf(clGreen), 0);

  // The setters copy: the caller's font stays the caller's.
  TFont mine;
  mine.SetColor(clPurple);
  mine.SetSize(12);
  Label->SetVisitedFont(&mine);
  EXPECT_NE(Label->GetVisitedFont(), &mine);
  EXPECT_EQ(Label->GetFont()->GetColor(), clGreen);  // not visited: the unvisited font shows
  // The label holds its own copy, so this change to the caller's font does not reach it.
  mine.SetColor(clOlive);
  Label->SetVisited(true);
  EXPECT_EQ(Label->GetFont()->GetColor(), clPurple);
  EXPECT_EQ(Label->GetFont()->GetSize(), 12);
  // A null font is refused with EConvertError.
  EXPECT_THROW(Label->SetUnVisitedFont(nullptr), EConvertError);
}

TEST_F(LinkLabelTest, VisitedFalseAfterAClickShowsTheUnvisitedFontAgain) {
  Click();
  Application().ProcessMessages();
  EXPECT_GT(InkOf(clRed), 0);
  Label->SetVisited(false);
  Application().ProcessMessages();
  EXPECT_EQ(InkOf(clRed), 0);
  EXPECT_GT(InkOf(clBlue), 0);
}

TEST_F(LinkLabelTest, AStoredLabelLoadsWithItsFontsAndItsVisitedState) {
  Form->SetName("Form1");
  Label->SetName("Link1");
  Label->SetLink("mailto:a@example.com");
  TFont f;
  f.SetColor(clGreen);
  f.SetSize(14);
  f.SetStyle(TFontStyles{fsBold});
  Label->SetVisitedFont(&f);
  Label->SetVisited(true);
  const std::string text = WriteComponentText(*Form);
  // Four spaces of indent put these lines inside the label's block, nested in the form's.
  EXPECT_NE(text.find("    Link = 'mailto:a@example.com'\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    Visited = True\n"), std::string::npos) << text;

  // The classes are registered only for the read and are unregistered straight after.
  RegisterClasses({&TForm::ClassInfo, &TLinkLabel::ClassInfo});
  std::unique_ptr<TComponent> copy(ReadComponentText(text, nullptr));
  UnRegisterClass(&TLinkLabel::ClassInfo);
  UnRegisterClass(&TForm::ClassInfo);
  auto* form = As<TForm>(copy.get());
  auto* loaded = As<TLinkLabel>(form->FindComponent("Link1"));
  EXPECT_EQ(loaded->GetLink(), "mailto:a@example.com");
  EXPECT_TRUE(loaded->GetVisited());
  EXPECT_EQ(loaded->GetFont()->GetColor(), clGreen);
  EXPECT_EQ(loaded->GetFont()->GetSize(), 14);
  EXPECT_EQ(loaded->GetFont()->GetStyle(), TFontStyles{fsBold});
  EXPECT_EQ(loaded->GetUnVisitedFont()->GetColor(), clBlue);
  EXPECT_EQ(loaded->BoundsRect(), Label->BoundsRect());
  // Writing the loaded form gives back the same text, so the round trip loses nothing.
  EXPECT_EQ(WriteComponentText(*form), text);
}

TEST_F(LinkLabelTest, InheritedPropertiesAndEventHandlersRoundTrip) {
  Form->SetName("Form1");
  Label->SetName("Link1");
  auto* menu = new TPopupMenu(Form.get());
  menu->SetName("Menu1");
  Label->SetPopupMenu(menu);
  Label->SetParentShowHint(false);
  Label->SetDragCursor(crHandPoint);
  Label->SetDragMode(dmAutomatic);
  Label->SetEventHandler(evClick, "Link1Click");
  Label->SetEventHandler(evMouseUp, "Link1MouseUp");
  // Property lines follow the published order checked below, with default values left out; in
  // builds from version 4 on, the extra properties fall between these lines, so the expected block
  // is replaced whole.
  std::string expected =
      "    DragCursor = crHandPoint\n"
      "    DragMode = dmAutomatic\n";
#if TVCL_VERSION >= 4
  Label->SetAnchors(TAnchors{akRight, akBottom});
  Label->SetBiDiMode(bdRightToLeft);
  Label->GetConstraints()->SetMaxWidth(300);
  Label->SetDragKind(dkDock);
  Label->SetEventHandler(evStartDock, "Link1StartDock");
  expected = "    Anchors = [akRight, akBottom]\n"
             "    BiDiMode = bdRightToLeft\n"
             "    Caption = 'Visit us'\n"
             "    Constraints.MaxWidth = 300\n"
             "    DragCursor = crHandPoint\n"
             "    DragKind = dkDock\n"
             "    DragMode = dmAutomatic\n"
             "    ParentBiDiMode = False\n";
#endif
  const std::string text = WriteComponentText(*Form);
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  EXPECT_NE(text.find("    ParentShowHint = False\n"
                      "    PopupMenu = Menu1\n"),
            std::string::npos)
      << text;
  // Visited is stored even when False; the event lines follow it and close the label's block.
  std::string events = "    Visited = False\n"
                       "    OnClick = Link1Click\n"
                       "    OnMouseUp = Link1MouseUp\n";
#if TVCL_VERSION >= 4
  events += "    OnStartDock = Link1StartDock\n";
#endif
  EXPECT_NE(text.find(events + "  end\n"), std::string::npos) << text;

  RegisterClasses({&TForm::ClassInfo, &TLinkLabel::ClassInfo, &TPopupMenu::ClassInfo});
  std::unique_ptr<TComponent> copy(ReadComponentText(text, nullptr));
  auto* loaded = As<TLinkLabel>(copy->FindComponent("Link1"));
  EXPECT_EQ(loaded->GetPopupMenu(), copy->FindComponent("Menu1"));
  EXPECT_EQ(loaded->GetEventHandler(evClick), "Link1Click");
  EXPECT_EQ(loaded->GetEventHandler(evDblClick), "");
  EXPECT_EQ(WriteComponentText(*copy), text);

  // A handler is named by a plain identifier.
  for (const char* bad : {"OnClick = 'Link1Click'", "OnClick = Form1.Click", "OnClick = 12"}) {
    std::string broken = text;
    broken.replace(broken.find("OnClick = Link1Click"), std::string("OnClick = Link1Click").size(), bad);
    EXPECT_THROW(std::unique_ptr<TComponent>(ReadComponentText(broken, nullptr)), EReadError) << bad;
  }
  UnRegisterClass(&TPopupMenu::ClassInfo);
  UnRegisterClass(&TLinkLabel::ClassInfo);
  UnRegisterClass(&TForm::ClassInfo);
  // After the classes are unregistered, property text can still be read and written through
  // ClassInfo.
  const TPropInfo& onClick = *TLinkLabel::ClassInfo.FindProperty("OnClick");
  EXPECT_EQ(GetPropText(*loaded, onClick), "Link1Click");
  EXPECT_THROW(SetPropText(*loaded, onClick, "not a name"), EConvertError);
  // An empty text clears the handler name.
  SetPropText(*loaded, onClick, "");
  EXPECT_EQ(loaded->GetEventHandler(evClick), "");
}

// ---- Published properties -------------------------------------------------------

TEST(LinkLabelProperties, PublishedInOrderForEachBuild) {
  // The list is built piece by piece, so the version 4 properties fall at their published
  // positions only in those builds.
  std::vector<std::string> expected = {"Name", "Tag", "Left", "Top", "Width", "Height", "Cursor", "Hint",
                                       "Align", "Alignment"};
#if TVCL_VERSION >= 4
  expected.push_back("Anchors");
#endif
  expected.push_back("AutoSize");
#if TVCL_VERSION >= 4
  expected.push_back("BiDiMode");
#endif
  expected.insert(expected.end(), {"Caption", "Color"});
#if TVCL_VERSION >= 4
  expected.push_back("Constraints");
#endif
  expected.push_back("DragCursor");
#if TVCL_VERSION >= 4
  expected.push_back("DragKind");
#endif
  expected.insert(expected.end(), {"DragMode", "Enabled", "FocusControl"});
#if TVCL_VERSION >= 4
  expected.push_back("ParentBiDiMode");
#endif
  expected.insert(expected.end(),
                  {"ParentColor", "ParentFont", "ParentShowHint", "PopupMenu", "ShowAccelChar", "ShowHint",
                   "Transparent", "Layout", "Link", "VisitedFont", "UnVisitedFont", "Visited", "Visible", "WordWrap",
                   "OnClick", "OnDblClick", "OnDragDrop", "OnDragOver"});
#if TVCL_VERSION >= 4
  expected.push_back("OnEndDock");
#endif
  expected.insert(expected.end(), {"OnEndDrag", "OnMouseDown", "OnMouseMove", "OnMouseUp"});
#if TVCL_VERSION >= 4
  expected.push_back("OnStartDock");
#endif
  expected.push_back("OnStartDrag");

  const TClassInfo& c = TLinkLabel::ClassInfo;
  std::vector<std::string> names;
  // Indexing the properties from 0 gives them in their published order.
  for (std::size_t i = 0; i < c.PropertyCount(); ++i) names.push_back(c.Property(i)->Name);
  EXPECT_EQ(names, expected);
  // The four own properties declare no default: a new label stores them all.
  for (const char* own : {"Link", "Visited"}) EXPECT_FALSE(c.FindProperty(own)->HasDefault) << own;
}

}  // namespace
