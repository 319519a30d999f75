// Controls on a shown headless form: paint passes, mouse routing, focus and
// the standard controls, read back from the form's pixels and its window.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vcl/Buttons.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/Menus.h>
#include <vcl/StdCtrls.h>

#include "WindowBackend.h"

using namespace vcl;

namespace {

std::uint32_t Rgb(TColor C) { return static_cast<std::uint32_t>(ColorToRGB(C)) & 0xFFFFFFu; }

// The ink of a rectangle of the form: every pixel that differs from Back.
struct TInkBox {
  int Left = INT32_MAX, Top = INT32_MAX, Right = -1, Bottom = -1;  // inclusive; Right < 0 when none
  bool Empty() const { return Right < 0; }
};

class ControlsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 320, 240);
    Form->SetColor(clBtnFace);
  }
  void TearDown() override {
    Form.reset();
    Screen().SetCursor(crDefault);
  }

  void Show() {
    Form->ShowForm();
    Settle();
  }
  void Settle() { Application().ProcessMessages(); }
  std::uint64_t PassesToSettle() {
    const std::uint64_t before = Form->PaintPasses();
    Settle();
    return Form->PaintPasses() - before;
  }

  // Posts what the window would for the pointer at (X, Y) of the form's client area.
  void Post(std::uint32_t Msg, int X, int Y, WPARAM Keys = 0) {
    ASSERT_TRUE(PostMessage(Form->Handle(), Msg, Keys, MakeLParam(X, Y)));
  }
  void ClickAt(int X, int Y) {
    Post(WM_LBUTTONDOWN, X, Y, MK_LBUTTON);
    Post(WM_LBUTTONUP, X, Y);
    Settle();
  }
  void Type(HWND To, const std::string& Keys) {
    for (char k : Keys) ASSERT_TRUE(PostMessage(To, WM_CHAR, static_cast<unsigned char>(k), 0));
    Settle();
  }

  std::uint32_t Pixel(int X, int Y) const { return Form->Surface().ScanLine(Y)[X] & 0xFFFFFFu; }
  TInkBox Ink(const TRect& R, TColor Back) const {
    TInkBox b;
    for (int y = R.Top; y < R.Bottom; ++y)
      for (int x = R.Left; x < R.Right; ++x)
        if (Pixel(x, y) != Rgb(Back)) {
          b.Left = std::min(b.Left, x), b.Right = std::max(b.Right, x);
          b.Top = std::min(b.Top, y), b.Bottom = std::max(b.Bottom, y);
        }
    return b;
  }
  detail::THeadlessWindow& Window() const { return dynamic_cast<detail::THeadlessWindow&>(*Form->NativeWindow()); }

  template <class T>
  T* Add(TWinControl* Parent, int L, int T_, int W, int H) {
    auto* c = new T(Form.get());
    c->SetParent(Parent);
    c->SetBounds(L, T_, W, H);
    return c;
  }

  std::unique_ptr<TForm> Form;
};

// ---- Paint passes -----------------------------------------------------------

TEST_F(ControlsTest, InvalidationsBetweenPassesCostOnePass) {
  auto* a = Add<TPanel>(Form.get(), 10, 10, 50, 50);
  auto* b = Add<TLabel>(Form.get(), 100, 10, 50, 20);
  Show();
  EXPECT_FALSE(Form->PaintPending());
  a->Invalidate();
  b->SetCaption("one");
  b->SetCaption("two");
  a->SetColor(clRed);
  Form->Invalidate();
  EXPECT_EQ(PassesToSettle(), 1u);
  EXPECT_EQ(PassesToSettle(), 0u);
  EXPECT_EQ(Pixel(30, 30), Rgb(clRed));
  // A control off the form or hidden asks for nothing.
  b->Hide();
  Settle();
  b->SetCaption("hidden");
  EXPECT_FALSE(Form->PaintPending());
}

TEST_F(ControlsTest, ParentsPaintBeforeChildrenAndLaterSiblingsOnTop) {
  auto* under = Add<TPanel>(Form.get(), 10, 10, 100, 100);
  auto* over = Add<TPanel>(Form.get(), 60, 60, 100, 100);
  auto* inner = Add<TPanel>(under, 20, 20, 20, 20);
  for (TPanel* p : {under, over, inner}) p->SetBevelOuter(bvNone);
  under->SetColor(clRed);
  over->SetColor(clBlue);
  inner->SetColor(clLime);
  Show();
  EXPECT_EQ(Pixel(80, 80), Rgb(clBlue));   // the overlap shows the later sibling
  EXPECT_EQ(Pixel(35, 35), Rgb(clLime));   // the child over its parent
  EXPECT_EQ(Pixel(15, 15), Rgb(clRed));
  // Repainting only the lower one still leaves the upper one on top.
  under->Invalidate();
  Settle();
  EXPECT_EQ(Pixel(80, 80), Rgb(clBlue));
  EXPECT_EQ(Pixel(35, 35), Rgb(clLime));
  // Moving a control repaints where it was.
  over->SetLeft(200);
  Settle();
  EXPECT_EQ(Pixel(80, 80), Rgb(clRed));
  EXPECT_EQ(Pixel(150, 150), Rgb(clBtnFace));
}

// ---- Mouse ------------------------------------------------------------------

// Records the mouse events of the controls it is attached to.
struct TMouseLog {
  std::vector<std::string> Events;
  void Attach(TControl& C) {
    C.OnMouseDown = [this](TObject* S, TMouseButton B, TShiftState, int X, int Y) {
      Events.push_back(Name(S) + " down " + std::to_string(B) + " " + std::to_string(X) + "," + std::to_string(Y));
    };
    C.OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState, int X, int Y) {
      Events.push_back(Name(S) + " up " + std::to_string(B) + " " + std::to_string(X) + "," + std::to_string(Y));
    };
    C.OnMouseMove = [this](TObject* S, TShiftState, int X, int Y) {
      Events.push_back(Name(S) + " move " + std::to_string(X) + "," + std::to_string(Y));
    };
    C.OnClick = [this](TObject* S) { Events.push_back(Name(S) + " click"); };
    C.OnDblClick = [this](TObject* S) { Events.push_back(Name(S) + " dblclick"); };
  }
  static std::string Name(TObject* S) { return static_cast<TComponent*>(S)->GetName(); }
};

TEST_F(ControlsTest, MouseGoesToTheControlUnderItAndAReleaseOverItClicks) {
  auto* panel = Add<TPanel>(Form.get(), 20, 20, 100, 100);
  auto* label = Add<TLabel>(panel, 10, 30, 40, 20);
  label->SetAutoSize(false);
  panel->SetName("Panel");
  label->SetName("Label");
  Show();
  TMouseLog log;
  log.Attach(*panel);
  log.Attach(*label);

  ClickAt(35, 55);  // on the label, inside the panel
  ClickAt(25, 25);  // on the panel only
  EXPECT_EQ(log.Events, (std::vector<std::string>{"Label down 0 5,5", "Label up 0 5,5", "Label click",
                                                  "Panel down 0 5,5", "Panel up 0 5,5", "Panel click"}));

  // The press holds the capture: moves and the release outside go to the
  // label in its own coordinates, and there is no click.
  log.Events.clear();
  Post(WM_LBUTTONDOWN, 35, 55, MK_LBUTTON);
  Post(WM_MOUSEMOVE, 200, 200, MK_LBUTTON);
  Post(WM_LBUTTONUP, 200, 200);
  Post(WM_MOUSEMOVE, 200, 200);
  Settle();
  EXPECT_EQ(log.Events,
            (std::vector<std::string>{"Label down 0 5,5", "Label move 170,150", "Label up 0 170,150"}));

  // A right button never clicks; a double click comes with its press.
  log.Events.clear();
  Post(WM_RBUTTONDOWN, 35, 55, MK_RBUTTON);
  Post(WM_RBUTTONUP, 35, 55);
  Post(WM_LBUTTONDBLCLK, 35, 55, MK_LBUTTON);
  Post(WM_LBUTTONUP, 35, 55);
  Settle();
  EXPECT_EQ(log.Events, (std::vector<std::string>{"Label down 1 5,5", "Label up 1 5,5", "Label dblclick",
                                                  "Label down 0 5,5", "Label up 0 5,5"}));
}

TEST_F(ControlsTest, HiddenAndDisabledControlsLeaveTheMouseToWhatIsBelow) {
  auto* panel = Add<TPanel>(Form.get(), 20, 20, 100, 100);
  auto* top = Add<TPanel>(Form.get(), 20, 20, 50, 50);
  panel->SetName("Panel");
  top->SetName("Top");
  Show();
  TMouseLog log;
  log.Attach(*panel);
  log.Attach(*top);
  top->SetEnabled(false);
  ClickAt(30, 30);
  top->SetEnabled(true);
  top->Hide();
  ClickAt(30, 30);
  EXPECT_EQ(log.Events, (std::vector<std::string>{"Panel down 0 10,10", "Panel up 0 10,10", "Panel click",
                                                  "Panel down 0 10,10", "Panel up 0 10,10", "Panel click"}));
}

TEST_F(ControlsTest, AClickHandlerMayFreeItsControl) {
  auto* panel = Add<TPanel>(Form.get(), 20, 20, 100, 100);
  Show();
  int clicks = 0;
  panel->OnClick = [&](TObject* S) {
    ++clicks;
    delete static_cast<TPanel*>(S);
  };
  ClickAt(30, 30);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(Form->ControlCount(), 0);
  ClickAt(30, 30);  // nothing left there
  EXPECT_EQ(clicks, 1);
}

// ---- Focus ------------------------------------------------------------------

TEST_F(ControlsTest, FocusMovesWithPressesAndLeavesWithTheControl) {
  auto* a = Add<TEdit>(Form.get(), 10, 10, 100, 21);
  auto* b = Add<TEdit>(Form.get(), 10, 40, 100, 21);
  auto* panel = Add<TPanel>(Form.get(), 10, 80, 100, 40);
  std::vector<std::string> log;
  a->OnEnter = [&](TObject*) { log.push_back("a enter"); };
  a->OnExit = [&](TObject*) { log.push_back("a exit"); };
  b->OnEnter = [&](TObject*) { log.push_back("b enter"); };
  Form->SetActiveControl(a);
  Show();
  EXPECT_TRUE(a->Focused());
  EXPECT_EQ(Screen().ActiveHandle(), a->Handle());
  ClickAt(20, 50);
  EXPECT_TRUE(b->Focused());
  ClickAt(20, 90);  // a panel takes no focus
  EXPECT_TRUE(b->Focused());
  EXPECT_EQ(log, (std::vector<std::string>{"a enter", "a exit", "b enter"}));
  // A disabled control cannot take it.
  a->SetEnabled(false);
  EXPECT_THROW(a->SetFocus(), EInvalidOperation);
  ClickAt(20, 20);
  EXPECT_TRUE(b->Focused());
  delete b;
  EXPECT_EQ(Screen().ActiveControl(), nullptr);
  EXPECT_EQ(Screen().ActiveHandle(), 0u);
  (void)panel;
}

// ---- Labels -----------------------------------------------------------------

TEST_F(ControlsTest, AutoSizeFitsTheTextAndKeepsTheEdgeTheAlignmentNames) {
  for (TAlignment al : {taLeftJustify, taRightJustify, taCenter}) {
    auto* l = Add<TLabel>(Form.get(), 100, 10, 10, 10);
    l->SetAlignment(al);
    l->SetCaption("W");
    const TRect small = l->BoundsRect();
    l->SetCaption("WWWWWWWW");
    const TRect big = l->BoundsRect();
    EXPECT_GT(big.Right - big.Left, small.Right - small.Left) << al;
    EXPECT_EQ(big.Bottom - big.Top, small.Bottom - small.Top) << al;
    if (al == taLeftJustify) {
      EXPECT_EQ(big.Left, small.Left);
    } else if (al == taRightJustify) {
      EXPECT_EQ(big.Right, small.Right);
    } else {
      EXPECT_LE(std::abs((big.Left + big.Right) - (small.Left + small.Right)), 1);
    }
    delete l;
  }
  // Two lines are twice as high; an empty caption is as high as one.
  auto* l = Add<TLabel>(Form.get(), 10, 10, 10, 10);
  l->SetCaption("x");
  const int line = l->GetHeight();
  l->SetCaption("x\r\ny");
  EXPECT_EQ(l->GetHeight(), 2 * line);
  l->SetCaption("");
  EXPECT_EQ(l->GetHeight(), line);
  EXPECT_GT(l->GetWidth(), 0);
  // Without AutoSize nothing moves.
  l->SetAutoSize(false);
  l->SetBounds(10, 10, 7, 7);
  l->SetCaption("a much longer caption");
  EXPECT_EQ(l->BoundsRect(), Rect(10, 10, 17, 17));
}

TEST_F(ControlsTest, WordWrapKeepsTheWidthAndGrowsTheHeight) {
  auto* l = Add<TLabel>(Form.get(), 10, 10, 10, 10);
  l->SetCaption("one two three four five six");
  const int line = l->GetHeight();
  const int full = l->GetWidth();
  l->SetWordWrap(true);
  l->SetWidth(full / 2);
  EXPECT_EQ(l->GetWidth(), full / 2);
  EXPECT_GE(l->GetHeight(), 2 * line);
  // Each line's ink stays inside the width.
  Show();
  const TInkBox ink = Ink(l->BoundsRect(), l->GetColor());
  ASSERT_FALSE(ink.Empty());
  EXPECT_LT(ink.Right, l->GetLeft() + l->GetWidth());
  EXPECT_GE(ink.Bottom - l->GetTop(), line);  // text reaches the second line
  // A word wider than the label stays whole on a line of its own.
  l->SetWidth(3);
  l->SetCaption("abc defghij");
  EXPECT_EQ(l->GetHeight(), 2 * line);
}

TEST_F(ControlsTest, LabelTextIsPlacedByAlignmentAndLayout) {
  struct TCase {
    TAlignment Alignment;
    TTextLayout Layout;
  } cases[] = {{taLeftJustify, tlTop}, {taRightJustify, tlBottom}, {taCenter, tlCenter}};
  for (const TCase& c : cases) {
    auto* l = Add<TLabel>(Form.get(), 20, 20, 200, 60);
    l->SetAutoSize(false);
    l->SetColor(clWhite);
    l->SetCaption("Hi");
    l->SetAlignment(c.Alignment);
    l->SetLayout(c.Layout);
    Show();
    const TInkBox ink = Ink(l->BoundsRect(), clWhite);
    ASSERT_FALSE(ink.Empty());
    const int leftGap = ink.Left - 20, rightGap = 219 - ink.Right;
    const int topGap = ink.Top - 20, bottomGap = 79 - ink.Bottom;
    if (c.Alignment == taLeftJustify) {
      EXPECT_LT(leftGap, 3);
    } else if (c.Alignment == taRightJustify) {
      EXPECT_LT(rightGap, 3);
    } else {
      EXPECT_LE(std::abs(leftGap - rightGap), 3);
    }
    switch (c.Layout) {
      case tlTop: EXPECT_LT(topGap, 5); break;
      case tlBottom: EXPECT_LT(bottomGap, 5); break;
      case tlCenter: EXPECT_LE(std::abs(topGap - bottomGap), 4); break;
    }
    delete l;
  }
}

TEST_F(ControlsTest, TransparentLabelsLetTheParentShowThrough) {
  auto* panel = Add<TPanel>(Form.get(), 10, 10, 200, 100);
  panel->SetBevelOuter(bvNone);
  panel->SetColor(clYellow);
  auto* l = Add<TLabel>(panel, 10, 10, 100, 30);
  l->SetAutoSize(false);
  l->SetCaption("T");
  Show();
  // The label follows its parent's colour until it gets its own.
  EXPECT_EQ(l->GetColor(), clYellow);
  l->SetColor(clAqua);
  Settle();
  EXPECT_EQ(Pixel(108, 38), Rgb(clAqua));
  panel->SetColor(clLime);
  Settle();
  EXPECT_EQ(Pixel(108, 38), Rgb(clAqua));
  l->SetTransparent(true);
  Settle();
  EXPECT_EQ(Pixel(108, 38), Rgb(clLime));
  EXPECT_FALSE(Ink(l->BoundsRect(), clLime).Empty());  // the text is still drawn
}

TEST_F(ControlsTest, AcceleratorsFocusTheLabelsControlAndClickButtons) {
  auto* l = Add<TLabel>(Form.get(), 10, 10, 50, 20);
  auto* edit = Add<TEdit>(Form.get(), 70, 10, 100, 21);
  auto* other = Add<TEdit>(Form.get(), 70, 40, 100, 21);
  auto* button = Add<TBitBtn>(Form.get(), 10, 80, 75, 25);
  l->SetCaption("&Name");
  l->SetFocusControl(edit);
  button->SetCaption("&Okay");
  button->SetModalResult(mrOk);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  Show();
  EXPECT_EQ(l->DisplayText(), "Name");

  // No control focused: the form offers typed characters to the accelerators.
  Type(Form->Handle(), "n");
  EXPECT_TRUE(edit->Focused());
  // A focused edit box takes the characters itself.
  other->SetFocus();
  Type(other->Handle(), "no");
  EXPECT_TRUE(other->Focused());
  EXPECT_EQ(other->GetText(), "no");
  EXPECT_EQ(clicks, 0);
  // Alt+key reaches the accelerators from anywhere.
  ASSERT_TRUE(PostMessage(Form->Handle(), WM_SYSCHAR, 'o', 0));
  Settle();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(Form->GetModalResult(), mrOk);

  // "&&" is a literal ampersand; without ShowAccelChar there is no accelerator.
  l->SetCaption("Fish && &Chips");
  EXPECT_EQ(l->DisplayText(), "Fish & Chips");
  other->SetFocus();
  ASSERT_TRUE(PostMessage(Form->Handle(), WM_SYSCHAR, 'c', 0));
  Settle();
  EXPECT_TRUE(edit->Focused());
  l->SetShowAccelChar(false);
  EXPECT_EQ(l->DisplayText(), "Fish && &Chips");
  other->SetFocus();
  ASSERT_TRUE(PostMessage(Form->Handle(), WM_SYSCHAR, 'c', 0));
  Settle();
  EXPECT_TRUE(other->Focused());
  // The focus control's freeing clears the reference.
  delete edit;
  EXPECT_EQ(l->GetFocusControl(), nullptr);
}

// ---- Edit box ---------------------------------------------------------------

TEST_F(ControlsTest, EditBoxTakesTypedCharacters) {
  auto* e = Add<TEdit>(Form.get(), 10, 10, 150, 21);
  int changes = 0;
  e->OnChange = [&](TObject*) { ++changes; };
  e->OnKeyPress = [](TObject*, char& Key) {
    if (Key == '#') Key = 0;       // swallowed
    if (Key == '!') Key = '?';     // replaced
  };
  Show();
  struct TCase {
    const char* Keys;
    std::int32_t MaxLength;
    bool ReadOnly;
    const char* Text;
    int Changes;
  } cases[] = {
      {"abc", 0, false, "abc", 3},
      {"\b", 0, false, "ab", 1},
      {"#!\r\t\x1b", 0, false, "ab?", 1},
      {"\b\b\b\b\b", 0, false, "", 3},
      {"12345", 3, false, "123", 3},
      {"\b4", 3, false, "124", 2},
      {"xy\b", 0, true, "124", 0},
      {"\xE9", 0, false, "124\xE9", 1},
  };
  for (const TCase& c : cases) {
    e->SetMaxLength(c.MaxLength);
    e->SetReadOnly(c.ReadOnly);
    changes = 0;
    Type(e->Handle(), c.Keys);
    EXPECT_EQ(e->GetText(), c.Text) << c.Keys;
    EXPECT_EQ(changes, c.Changes) << c.Keys;
  }
  // Text set by the program may be longer than MaxLength; setting the same
  // text again is no change.
  e->SetMaxLength(2);
  changes = 0;
  e->SetText("longer than two");
  e->SetText("longer than two");
  EXPECT_EQ(e->GetText(), "longer than two");
  EXPECT_EQ(changes, 1);
}

// ---- Panel and image ----------------------------------------------------------

TEST_F(ControlsTest, PanelBevelsAreDrawnFromTheOutsideIn) {
  struct TCase {
    TPanelBevel Outer, Inner;
    int Width, Border;
    // The colours met walking in from the top-left corner, and from the bottom-right one.
    std::vector<TColor> FromTopLeft, FromBottomRight;
  } cases[] = {
      {bvRaised, bvNone, 1, 0, {clBtnHighlight, clYellow}, {clBtnShadow, clYellow}},
      {bvLowered, bvNone, 2, 0, {clBtnShadow, clBtnShadow, clYellow}, {clBtnHighlight, clBtnHighlight, clYellow}},
      {bvRaised, bvLowered, 1, 1,
       {clBtnHighlight, clYellow, clBtnShadow, clYellow}, {clBtnShadow, clYellow, clBtnHighlight, clYellow}},
      {bvNone, bvNone, 1, 0, {clYellow}, {clYellow}},
  };
  auto* p = Add<TPanel>(Form.get(), 10, 10, 60, 40);
  p->SetColor(clYellow);
  Show();
  for (const TCase& c : cases) {
    p->SetBevelOuter(c.Outer);
    p->SetBevelInner(c.Inner);
    p->SetBevelWidth(c.Width);
    p->SetBorderWidth(c.Border);
    Settle();
    for (std::size_t i = 0; i < c.FromTopLeft.size(); ++i) {
      const int d = static_cast<int>(i);
      EXPECT_EQ(Pixel(10 + d, 30), Rgb(c.FromTopLeft[i])) << "left edge, case " << c.Outer << c.Inner << ", " << i;
      EXPECT_EQ(Pixel(40, 10 + d), Rgb(c.FromTopLeft[i])) << "top edge, " << i;
      EXPECT_EQ(Pixel(69 - d, 30), Rgb(c.FromBottomRight[i])) << "right edge, " << i;
      EXPECT_EQ(Pixel(40, 49 - d), Rgb(c.FromBottomRight[i])) << "bottom edge, " << i;
    }
  }
  // Aligned children share only the inside of the frame.
  p->SetBevelOuter(bvRaised);
  p->SetBevelInner(bvRaised);
  p->SetBevelWidth(2);
  p->SetBorderWidth(3);
  auto* child = Add<TPanel>(p, 0, 0, 10, 10);
  child->SetAlign(alClient);
  EXPECT_EQ(child->BoundsRect(), Rect(7, 7, 53, 33));
}

TEST_F(ControlsTest, ImageSizesAndPlacesItsPicture) {
  TBitmap pic;
  pic.SetSize(8, 6);
  pic.GetCanvas()->GetBrush()->SetColor(clRed);
  pic.GetCanvas()->FillRect(Rect(0, 0, 8, 6));
  auto* img = Add<TImage>(Form.get(), 10, 10, 40, 30);
  Show();
  img->SetCenter(true);
  img->GetPicture()->SetBitmap(&pic);
  Settle();
  // Centred: (40 - 8) / 2 and (30 - 6) / 2 in from the corner.
  EXPECT_EQ(Pixel(10 + 16, 10 + 12), Rgb(clRed));
  EXPECT_EQ(Pixel(10 + 15, 10 + 12), Rgb(clBtnFace));
  EXPECT_EQ(Pixel(10 + 24, 10 + 17), Rgb(clBtnFace));
  EXPECT_EQ(Pixel(10 + 23, 10 + 17), Rgb(clRed));

  img->SetAutoSize(true);
  EXPECT_EQ(img->BoundsRect(), Rect(10, 10, 18, 16));
  pic.SetSize(12, 4);
  img->GetPicture()->SetBitmap(&pic);
  EXPECT_EQ(img->BoundsRect(), Rect(10, 10, 22, 14));

  // alClient fills the parent, whatever AutoSize says; the picture sits in
  // its middle.
  img->SetAlign(alClient);
  EXPECT_EQ(img->BoundsRect(), Form->GetClientRect());
  img->GetPicture()->SetBitmap(&pic);
  EXPECT_EQ(img->BoundsRect(), Form->GetClientRect());
  Settle();
  EXPECT_EQ(Pixel(160, 120), Rgb(clRed));
  EXPECT_EQ(Pixel(10, 10), Rgb(clBtnFace));
}

// ---- Bitmap button ------------------------------------------------------------

TEST_F(ControlsTest, BitBtnClickEndsAModalLoopWithItsResult) {
  auto* button = Add<TBitBtn>(Form.get(), 10, 10, 75, 25);
  button->SetModalResult(mrYes);
  // The click is queued before the loop starts; the close box behind it
  // ends the loop with mrCancel should the click not land.
  Post(WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
  Post(WM_LBUTTONUP, 20, 20);
  ASSERT_TRUE(PostMessage(Form->Handle(), WM_CLOSE, 0, 0));
  EXPECT_EQ(Form->ShowModal(), mrYes);
  EXPECT_FALSE(Form->GetVisible());
  Settle();  // the close box, still queued, finds the form hidden

  // A release off the button cancels.
  Form->SetModalResult(mrNone);
  Show();
  Post(WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
  Post(WM_LBUTTONUP, 200, 200);
  Settle();
  EXPECT_EQ(Form->GetModalResult(), mrNone);
  // Focused, Space and Enter click it.
  EXPECT_TRUE(button->Focused());
  Type(button->Handle(), " ");
  EXPECT_EQ(Form->GetModalResult(), mrYes);
}

// ---- Cursors ------------------------------------------------------------------

TEST_F(ControlsTest, TheWindowShowsTheCursorOfTheControlUnderThePointer) {
  auto* edit = Add<TEdit>(Form.get(), 10, 10, 100, 21);
  auto* panel = Add<TPanel>(Form.get(), 10, 50, 100, 60);
  auto* label = Add<TLabel>(panel, 10, 10, 40, 20);
  label->SetCaption("link");
  label->SetCursor(crHandPoint);
  panel->SetCursor(crCross);
  Show();
  struct TCase {
    int X, Y;
    TCursor Cursor;
  } cases[] = {
      {20, 15, crIBeam},       // the edit box's own
      {25, 65, crHandPoint},   // the label's
      {100, 100, crCross},     // the panel's, under no label
      {200, 200, crDefault},   // the form's
  };
  for (const TCase& c : cases) {
    Post(WM_MOUSEMOVE, c.X, c.Y);
    Settle();
    EXPECT_EQ(Window().Cursor, c.Cursor) << c.X << "," << c.Y;
  }
  // A control's cursor inherited from its parent when it has none.
  label->SetCursor(crDefault);
  Post(WM_MOUSEMOVE, 25, 65);
  Settle();
  EXPECT_EQ(Window().Cursor, crCross);
  // Changing the cursor of the control under the pointer shows at once.
  label->SetCursor(crHelp);
  EXPECT_EQ(Window().Cursor, crHelp);
  // The screen's cursor overrides every control's until it is crDefault again.
  Screen().SetCursor(crHourGlass);
  EXPECT_EQ(Window().Cursor, crHourGlass);
  Post(WM_MOUSEMOVE, 20, 15);
  Settle();
  EXPECT_EQ(Window().Cursor, crHourGlass);
  Screen().SetCursor(crDefault);
  EXPECT_EQ(Window().Cursor, crIBeam);
  // The control under the pointer going away leaves the form's.
  delete edit;
  Post(WM_MOUSEMOVE, 21, 15);
  Settle();
  EXPECT_EQ(Window().Cursor, crDefault);
}

// ---- Hints, menus, anchors, limits, reading order --------------------------------

TEST_F(ControlsTest, ShowHintFollowsTheParentUntilSetAndPopupMenusAreForgottenWhenFreed) {
  auto* panel = Add<TPanel>(Form.get(), 10, 10, 100, 100);
  auto* a = Add<TLabel>(panel, 0, 0, 10, 10);
  EXPECT_TRUE(a->GetParentShowHint());
  panel->SetShowHint(true);
  EXPECT_TRUE(a->GetShowHint());
  auto* b = Add<TLabel>(panel, 0, 20, 10, 10);  // a newcomer takes the parent's at once
  EXPECT_TRUE(b->GetShowHint());
  a->SetShowHint(false);
  EXPECT_FALSE(a->GetParentShowHint());
  panel->SetShowHint(false);
  panel->SetShowHint(true);
  EXPECT_FALSE(a->GetShowHint());
  a->SetParentShowHint(true);
  EXPECT_TRUE(a->GetShowHint());

  auto* menu = new TPopupMenu(Form.get());
  a->SetPopupMenu(menu);
  b->SetPopupMenu(menu);
  Show();
  Post(WM_RBUTTONDOWN, 12, 12, MK_RBUTTON);  // shows no menu, and breaks nothing
  Post(WM_RBUTTONUP, 12, 12);
  Settle();
  delete menu;
  EXPECT_EQ(a->GetPopupMenu(), nullptr);
  EXPECT_EQ(b->GetPopupMenu(), nullptr);
}

#if TVCL_VERSION >= 4

TEST_F(ControlsTest, AnchoredControlsKeepTheirDistanceToTheirEdges) {
  struct TCase {
    TAnchors Anchors;
    TRect Grown;  // after the form's client area grew by 100 x 60
  } cases[] = {
      {{akLeft, akTop}, Rect(100, 50, 140, 80)},
      {{akRight, akBottom}, Rect(200, 110, 240, 140)},
      {{akTop, akRight}, Rect(200, 50, 240, 80)},
      {{akLeft, akTop, akRight, akBottom}, Rect(100, 50, 240, 140)},
      {{akLeft, akRight}, Rect(100, 80, 240, 110)},
      {{}, Rect(150, 80, 190, 110)},
  };
  for (const TCase& c : cases) {
    auto* p = Add<TPanel>(Form.get(), 100, 50, 40, 30);
    p->SetAnchors(c.Anchors);
    Form->SetBounds(0, 0, 420, 300);
    EXPECT_EQ(p->BoundsRect(), c.Grown) << c.Anchors.Mask();
    Form->SetBounds(0, 0, 320, 240);
    EXPECT_EQ(p->BoundsRect(), Rect(100, 50, 140, 80)) << c.Anchors.Mask();
    delete p;
  }
  // Anchors hold inside a stretching panel, which itself keeps its frame's
  // share; aligned controls follow their alignment instead.
  auto* outer = Add<TPanel>(Form.get(), 10, 10, 200, 100);
  outer->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
  auto* inner = Add<TPanel>(outer, 150, 60, 40, 30);
  inner->SetAnchors(TAnchors{akRight, akBottom});
  auto* top = Add<TPanel>(outer, 0, 0, 10, 20);
  top->SetAlign(alTop);
  top->SetAnchors(TAnchors{akRight});
  Form->SetBounds(0, 0, 370, 280);
  EXPECT_EQ(outer->BoundsRect(), Rect(10, 10, 260, 150));
  EXPECT_EQ(inner->BoundsRect(), Rect(200, 100, 240, 130));
  EXPECT_EQ(top->BoundsRect(), Rect(1, 1, 249, 21));
}

TEST_F(ControlsTest, ConstraintsLimitEveryWayOfSizing) {
  auto* p = Add<TPanel>(Form.get(), 0, 0, 80, 80);
  TSizeConstraints* c = p->GetConstraints();
  c->SetMinWidth(50);
  c->SetMaxWidth(100);
  c->SetMinHeight(20);
  c->SetMaxHeight(60);
  EXPECT_EQ(p->GetHeight(), 60);  // new limits apply to the present size
  p->SetBounds(5, 5, 10, 10);
  EXPECT_EQ(p->BoundsRect(), Rect(5, 5, 55, 25));
  p->SetWidth(500);
  EXPECT_EQ(p->GetWidth(), 100);
  p->SetAlign(alClient);  // alignment too
  EXPECT_EQ(p->BoundsRect(), Rect(0, 0, 100, 60));
  p->SetAlign(alNone);
  // A maximum below the minimum lowers the minimum, and the other way round.
  c->SetMaxWidth(30);
  EXPECT_EQ(c->GetMinWidth(), 30);
  c->SetMinHeight(90);
  EXPECT_EQ(c->GetMaxHeight(), 90);
  EXPECT_EQ(p->GetWidth(), 30);
  EXPECT_EQ(p->GetHeight(), 90);
  // Zero lifts a limit; negative values count as zero.
  c->SetMaxWidth(0);
  c->SetMinWidth(-4);
  p->SetWidth(700);
  EXPECT_EQ(p->GetWidth(), 700);
  // A label's AutoSize is limited too.
  auto* l = Add<TLabel>(Form.get(), 0, 0, 10, 10);
  l->GetConstraints()->SetMaxWidth(12);
  l->SetCaption("a caption far wider than twelve pixels");
  EXPECT_EQ(l->GetWidth(), 12);
}

TEST_F(ControlsTest, RightToLeftAlignmentSwapsALabelsSides) {
  auto* panel = Add<TPanel>(Form.get(), 0, 0, 300, 100);
  panel->SetBevelOuter(bvNone);
  panel->SetColor(clWhite);
  auto* l = Add<TLabel>(panel, 10, 10, 200, 30);
  l->SetAutoSize(false);
  l->SetCaption("Hi");
  Show();
  struct TCase {
    TBiDiMode Mode;
    TAlignment Alignment;
    bool AtRight;
  } cases[] = {
      {bdLeftToRight, taLeftJustify, false},  {bdRightToLeft, taLeftJustify, true},
      {bdRightToLeft, taRightJustify, false}, {bdRightToLeftNoAlign, taLeftJustify, false},
      {bdRightToLeftReadingOnly, taLeftJustify, false}, {bdLeftToRight, taRightJustify, true},
  };
  for (const TCase& c : cases) {
    panel->SetBiDiMode(c.Mode);  // the label follows its parent's
    l->SetAlignment(c.Alignment);
    Settle();
    EXPECT_EQ(l->GetBiDiMode(), c.Mode);
    const TInkBox ink = Ink(l->BoundsRect(), clWhite);
    ASSERT_FALSE(ink.Empty());
    EXPECT_EQ(ink.Right > 150, c.AtRight) << c.Mode << " " << c.Alignment;
  }
  // Its own mode stops it following; AutoSize keeps the edge the text sits at.
  l->SetBiDiMode(bdRightToLeft);
  EXPECT_FALSE(l->GetParentBiDiMode());
  panel->SetBiDiMode(bdLeftToRight);
  EXPECT_EQ(l->GetBiDiMode(), bdRightToLeft);
  l->SetAlignment(taLeftJustify);
  l->SetAutoSize(true);
  EXPECT_EQ(l->GetLeft() + l->GetWidth(), 210);
}

#endif  // TVCL_VERSION >= 4

}  // namespace
