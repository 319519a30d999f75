// Message boxes: on standard output without a display, a modal form built
// in code with one.
#include "vcl/Dialogs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>

#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

namespace vcl {

namespace {

constexpr const char* MsgDlgTypeNames[] = {"mtWarning", "mtError", "mtInformation", "mtConfirmation", "mtCustom"};
constexpr const char* MsgDlgBtnNames[] = {"mbYes",   "mbNo",  "mbOK",      "mbCancel",   "mbAbort", "mbRetry",
                                          "mbIgnore", "mbAll", "mbNoToAll", "mbYesToAll", "mbHelp"};

}  // namespace

constinit const TEnumInfo MsgDlgTypeInfo = {"TMsgDlgType", MsgDlgTypeNames,
                                            static_cast<int>(std::size(MsgDlgTypeNames))};
constinit const TEnumInfo MsgDlgBtnInfo = {"TMsgDlgBtn", MsgDlgBtnNames, static_cast<int>(std::size(MsgDlgBtnNames))};

namespace {

struct TButtonKind {
  const char* Name;      // the control's name
  const char* Caption;
  TModalResult Result;
};

constexpr TButtonKind ButtonKinds[] = {
    {"Yes", "&Yes", mrYes},          {"No", "&No", mrNo},
    {"OK", "OK", mrOk},              {"Cancel", "Cancel", mrCancel},
    {"Abort", "&Abort", mrAbort},    {"Retry", "&Retry", mrRetry},
    {"Ignore", "&Ignore", mrIgnore}, {"All", "&All", mrAll},
    {"NoToAll", "N&o to All", mrNoToAll}, {"YesToAll", "Yes to &All", mrYesToAll},
    {"Help", "&Help", mrNone},
};
static_assert(std::size(ButtonKinds) == std::size(MsgDlgBtnNames));

constexpr TMsgDlgBtn AllButtons[] = {mbYes,   mbNo,  mbOK,      mbCancel,   mbAbort, mbRetry,
                                     mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp};

std::string DialogCaption(TMsgDlgType DlgType) {
  switch (DlgType) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirm";
    case mtCustom: break;
  }
  return program_invocation_short_name;
}

// ---- Icons ------------------------------------------------------------------

constexpr int IconSize = 32;

struct TPointF {
  double X, Y;
};

double DistanceToSegment(TPointF P, TPointF A, TPointF B) {
  const double dx = B.X - A.X, dy = B.Y - A.Y;
  const double len = dx * dx + dy * dy;
  const double t = len > 0 ? std::clamp(((P.X - A.X) * dx + (P.Y - A.Y) * dy) / len, 0.0, 1.0) : 0.0;
  return std::hypot(P.X - (A.X + t * dx), P.Y - (A.Y + t * dy));
}

bool InCapsule(TPointF P, TPointF A, TPointF B, double HalfWidth) { return DistanceToSegment(P, A, B) <= HalfWidth; }
bool InDisc(TPointF P, TPointF C, double R) { return std::hypot(P.X - C.X, P.Y - C.Y) <= R; }

// Inside the triangle A B C (either winding), and how far inside: the least
// distance to an edge, negative outside.
double TriangleDepth(TPointF P, TPointF A, TPointF B, TPointF C) {
  auto side = [&](TPointF U, TPointF V) {
    const double cross = (V.X - U.X) * (P.Y - U.Y) - (V.Y - U.Y) * (P.X - U.X);
    return cross / std::hypot(V.X - U.X, V.Y - U.Y);
  };
  double a = side(A, B), b = side(B, C), c = side(C, A);
  if (a < 0 && b < 0 && c < 0) a = -a, b = -b, c = -c;
  return std::min({a, b, c});
}

// The colour an icon has at a point, or nothing where the background shows.
using TShader = std::function<std::optional<TColor>(TPointF)>;

// A disc with a darker rim, and a white symbol on it.
TShader DiscIcon(TColor Fill, TColor Rim, std::function<bool(TPointF)> Symbol) {
  return [=](TPointF P) -> std::optional<TColor> {
    const TPointF c{16, 16};
    if (!InDisc(P, c, 15)) return std::nullopt;
    if (!InDisc(P, c, 13.6)) return Rim;
    return Symbol(P) ? clWhite : Fill;
  };
}

TShader IconShader(TMsgDlgType DlgType) {
  switch (DlgType) {
    case mtWarning:
      // A yellow triangle with a dark edge and a black exclamation mark.
      return [](TPointF P) -> std::optional<TColor> {
        const double depth = TriangleDepth(P, {16, 1.5}, {30.5, 29}, {1.5, 29});
        if (depth < 0) return std::nullopt;
        if (depth < 1.4) return RGB(112, 84, 0);
        if (InCapsule(P, {16, 11}, {16, 19.5}, 1.9) || InDisc(P, {16, 24.5}, 2.1)) return clBlack;
        return RGB(255, 214, 0);
      };
    case mtError:
      // A red disc with a white cross.
      return DiscIcon(RGB(208, 16, 16), RGB(128, 0, 0), [](TPointF P) {
        return InCapsule(P, {10.5, 10.5}, {21.5, 21.5}, 2.2) || InCapsule(P, {21.5, 10.5}, {10.5, 21.5}, 2.2);
      });
    case mtInformation:
      // A blue disc with a white "i".
      return DiscIcon(RGB(24, 88, 200), RGB(0, 40, 128), [](TPointF P) {
        return InDisc(P, {16, 9.5}, 2.3) || InCapsule(P, {16, 14.5}, {16, 23.5}, 2.1);
      });
    case mtConfirmation:
      // A blue disc with a white question mark: a hook open to the lower
      // left, a short stem, a dot.
      return DiscIcon(RGB(24, 88, 200), RGB(0, 40, 128), [](TPointF P) {
        const TPointF c{16, 12};
        const double r = std::hypot(P.X - c.X, P.Y - c.Y);
        const double angle = std::atan2(P.Y - c.Y, P.X - c.X);  // y down: positive angles are below
        const bool hook = std::abs(r - 4.8) <= 1.9 && !(angle > 0.6 && angle < 3.2);
        const bool stem = InCapsule(P, {16 + 4.8 * std::cos(0.6), 12 + 4.8 * std::sin(0.6)}, {16, 17}, 1.9) ||
                          InCapsule(P, {16, 17}, {16, 19}, 1.9);
        return hook || stem || InDisc(P, {16, 24}, 2.2);
      });
    case mtCustom: break;
  }
  return nullptr;
}

// Draws the icon on a bitmap of Background, each pixel the mix of 4 x 4
// samples so that the edges are smooth against that background.
void DrawIcon(TBitmap& Bitmap, TMsgDlgType DlgType, TColor Background) {
  Bitmap.SetSize(IconSize, IconSize);
  const TShader shade = IconShader(DlgType);
  const TColor bg = ColorToRGB(Background);
  for (int y = 0; y < IconSize; ++y)
    for (int x = 0; x < IconSize; ++x) {
      int r = 0, g = 0, b = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const TColor c = shade({x + (sx + 0.5) / 4, y + (sy + 0.5) / 4}).value_or(bg);
          r += GetRValue(c), g += GetGValue(c), b += GetBValue(c);
        }
      Bitmap.ScanLine(y)[x] = static_cast<std::uint32_t>(
          RGB(static_cast<std::uint8_t>((r + 8) / 16), static_cast<std::uint8_t>((g + 8) / 16),
              static_cast<std::uint8_t>((b + 8) / 16)));
    }
}

// ---- Layout -----------------------------------------------------------------

constexpr std::int32_t Margin = 12;        // around everything
constexpr std::int32_t IconGap = 12;       // between the icon and the text
constexpr std::int32_t ButtonGap = 16;     // above the buttons
constexpr std::int32_t ButtonSpacing = 8;  // between buttons
constexpr std::int32_t ButtonWidth = 75, ButtonHeight = 25;

}  // namespace

TModalResult ModalResultOf(TMsgDlgBtn Button) {
  const auto i = static_cast<std::size_t>(Button);
  return i < std::size(ButtonKinds) ? ButtonKinds[i].Result : mrNone;
}

std::vector<std::string> MessageLines(const std::string& Msg) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < Msg.size(); ++i) {
    const char c = Msg[i];
    if (c != '\r' && c != '\n') continue;
    lines.push_back(Msg.substr(start, i - start));
    // CR LF and LF CR are one break each.
    if (i + 1 < Msg.size() && (Msg[i + 1] == '\r' || Msg[i + 1] == '\n') && Msg[i + 1] != c) ++i;
    start = i + 1;
  }
  if (start < Msg.size()) lines.push_back(Msg.substr(start));
  return lines;
}

std::unique_ptr<TForm> CreateMessageDialog(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetCaption(DialogCaption(DlgType));
  form->SetBorderStyle(bsDialog);
  form->SetBorderIcons(TBorderIcons{biSystemMenu});
  form->SetPosition(poScreenCenter);

  // The icon at the top left.
  std::int32_t textLeft = Margin, contentBottom = Margin;
  if (DlgType != mtCustom) {
    auto* image = new TImage(form.get());
    image->SetName("Image");
    image->SetParent(form.get());
    DrawIcon(*image->GetPicture()->GetBitmap(), DlgType, form->GetColor());
    image->GetPicture()->Changed();
    image->SetBounds(Margin, Margin, IconSize, IconSize);
    textLeft = Margin + IconSize + IconGap;
    contentBottom = Margin + IconSize;
  }

  // The text beside it, centred on the icon when it is shorter.
  auto* label = new TLabel(form.get());
  label->SetName("Message");
  label->SetParent(form.get());
  label->SetShowAccelChar(false);
  const std::vector<std::string> lines = MessageLines(Msg);
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  label->SetCaption(text);
  std::int32_t textRight = textLeft;
  if (lines.empty()) {
    label->SetVisible(false);
  } else {
    const std::int32_t top = DlgType != mtCustom && label->GetHeight() < IconSize
                                 ? Margin + (IconSize - label->GetHeight()) / 2
                                 : Margin;
    label->SetBounds(textLeft, top, label->GetWidth(), label->GetHeight());
    textRight = textLeft + label->GetWidth();
    contentBottom = std::max(contentBottom, top + label->GetHeight());
  }

  // The buttons, all as wide as the widest caption needs, in a row.
  std::vector<TBitBtn*> buttons;
  std::int32_t width = ButtonWidth;
  for (TMsgDlgBtn b : AllButtons) {
    if (!Buttons.Contains(b)) continue;
    const TButtonKind& kind = ButtonKinds[b];
    auto* button = new TBitBtn(form.get());
    button->SetName(kind.Name);
    button->SetParent(form.get());
    button->SetCaption(kind.Caption);
    button->SetModalResult(kind.Result);
    button->SetTabOrder(static_cast<std::int32_t>(buttons.size()));
    TBitmap measure;
    measure.GetCanvas()->GetFont()->Assign(button->GetFont());
    width = std::max(width, measure.GetCanvas()->TextWidth(StripAccelChars(kind.Caption)) + 24);
    buttons.push_back(button);
  }
  const auto count = static_cast<std::int32_t>(buttons.size());
  const std::int32_t rowWidth = count > 0 ? count * width + (count - 1) * ButtonSpacing : 0;

  const std::int32_t clientWidth = std::max({textRight + Margin, rowWidth + 2 * Margin, 2 * Margin + IconSize});
  const std::int32_t buttonTop = contentBottom + ButtonGap;
  form->SetClientWidth(clientWidth);
  form->SetClientHeight(count > 0 ? buttonTop + ButtonHeight + Margin : contentBottom + Margin);
  std::int32_t left = (clientWidth - rowWidth) / 2;
  for (TBitBtn* button : buttons) {
    button->SetBounds(left, buttonTop, width, ButtonHeight);
    left += width + ButtonSpacing;
  }
  if (!buttons.empty()) form->SetActiveControl(buttons.front());
  return form;
}

TModalResult MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) {
  (void)HelpCtx;  // there is no help system
  if (Application().DisplayKind() != "headless") return CreateMessageDialog(Msg, DlgType, Buttons)->ShowModal();
  // No one could press a button: the text goes to standard output and the
  // first button that would close the dialog answers.
  for (const std::string& line : MessageLines(Msg)) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
  for (TMsgDlgBtn b : AllButtons)
    if (Buttons.Contains(b) && ModalResultOf(b) != mrNone) return ModalResultOf(b);
  return mrCancel;
}

}  // namespace vcl
