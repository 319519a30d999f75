// Push buttons with a picture beside the caption.
#pragma once

#include <cstdint>
#include <memory>

#include "Controls.h"
#include "Graphics.h"

namespace vcl {

// Where the glyph sits relative to the caption.
enum TButtonLayout : std::uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
extern const TEnumInfo ButtonLayoutInfo;

// A push button showing a glyph and a caption. The caption may name an
// accelerator ("&Okay": O is underlined, and typing O or Alt+O on the form
// clicks the button). A click sets the parent form's ModalResult to the
// button's when that is not mrNone, which ends a modal loop, then runs
// OnClick. The button takes the focus when pressed; while focused, Space and
// Enter click it.
//
// The glyph holds NumGlyphs images of equal width side by side: image 0 is
// drawn normally, image 1 (when there is one) while the button is disabled;
// with a single image a disabled button shows it embossed in grey. Pixels of
// the glyph's transparent colour (its bottom-left pixel's) are not drawn.
class TBitBtn : public TCustomControl {
  TVCL_CLASS(TBitBtn, TCustomControl)
  // A 75 x 25 button that takes the focus with Tab.
  explicit TBitBtn(TComponent* AOwner);
  ~TBitBtn() override;

  // The same object for the button's whole life. After changing its pixels
  // directly, call Invalidate.
  TBitmap* GetGlyph() const { return FGlyph.get(); }
  // Copies Value (null: no glyph). When the new glyph is 1 to 4 times as wide
  // as it is high, NumGlyphs becomes that ratio.
  void SetGlyph(const TBitmap* Value);
  // 1 to 4; other values are brought into that range.
  std::int32_t GetNumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(std::int32_t Value);
  TModalResult GetModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  TButtonLayout GetLayout() const { return FLayout; }
  void SetLayout(TButtonLayout Value);
  // Pixels between the glyph and the caption; -1 centres the caption in the
  // room beyond the glyph (or spaces margin, glyph and caption evenly when
  // Margin is -1 too).
  std::int32_t GetSpacing() const { return FSpacing; }
  void SetSpacing(std::int32_t Value);
  // Pixels between the edge and the glyph; -1 centres glyph and caption
  // together.
  std::int32_t GetMargin() const { return FMargin; }
  void SetMargin(std::int32_t Value);

  // Sets the form's ModalResult (see above), then runs OnClick.
  void Click() override;
  // Clicks the button when Key is its accelerator (either case) and the
  // button is showing and enabled.
  bool DialogChar(char Key) override;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void KeyPress(char& Key) override;

private:
  bool Pressed() const;
  void DrawGlyph(TCanvas& Canvas, std::int32_t X, std::int32_t Y, std::int32_t Width) const;
  void DrawCaption(TCanvas& Canvas, std::int32_t X, std::int32_t Y) const;

  std::unique_ptr<TBitmap> FGlyph;
  std::int32_t FNumGlyphs = 1;
  TModalResult FModalResult = mrNone;
  TButtonLayout FLayout = blGlyphLeft;
  std::int32_t FSpacing = 4;
  std::int32_t FMargin = -1;
  bool FPointerInside = false;   // while the left button is held: over the button
};

}  // namespace vcl
