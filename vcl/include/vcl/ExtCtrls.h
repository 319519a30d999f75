// Panels and image controls.
#pragma once

#include <cstdint>
#include <memory>

#include "Controls.h"
#include "Graphics.h"

namespace vcl {

// How a panel edge looks: none, sunken, raised, or a blank band of the
// panel's colour.
enum TPanelBevel : std::uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
extern const TEnumInfo PanelBevelInfo;

// A bevelled frame that holds other controls. From the outside in it paints
// the outer bevel, a border of BorderWidth pixels in Color, and the inner
// bevel, each bevel BevelWidth pixels wide; then the inside in Color, with
// Caption centred on it. Aligned children share only the inside.
class TPanel : public TCustomControl {
  TVCL_CLASS(TPanel, TCustomControl)
  // A 185 x 41 raised panel without caption.
  explicit TPanel(TComponent* AOwner);

  TPanelBevel GetBevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TPanelBevel Value);
  TPanelBevel GetBevelInner() const { return FBevelInner; }
  void SetBevelInner(TPanelBevel Value);
  // Widths below zero count as zero.
  std::int32_t GetBevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(std::int32_t Value);
  std::int32_t GetBorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(std::int32_t Value);

  // The client rectangle less the bevels and the border.
  void AdjustClientRect(TRect& R) const override;

protected:
  void Paint() override;

private:
  // The frame's width on each side: border and whichever bevels are on.
  std::int32_t FrameWidth() const;
  void FrameChanged();

  TPanelBevel FBevelOuter = bvRaised;
  TPanelBevel FBevelInner = bvNone;
  std::int32_t FBevelWidth = 1;
  std::int32_t FBorderWidth = 0;
};

// Draws Source's pixels onto Canvas with Source's top-left corner at (X, Y),
// clipped as the canvas clips. Pixels of TransparentColor are left out
// (clNone: every pixel is drawn).
void DrawBitmap(TCanvas& Canvas, std::int32_t X, std::int32_t Y, const TBitmap& Source,
                TColor TransparentColor = clNone);
// Draws the part SourceRect of Source scaled into Dest (nearest pixel),
// leaving out pixels of TransparentColor.
void StretchDrawBitmap(TCanvas& Canvas, const TRect& Dest, const TBitmap& Source, const TRect& SourceRect,
                       TColor TransparentColor = clNone);

// Shows a picture. The picture is drawn at its own size from the control's
// top-left corner, or centred in the control when Center is on (a picture
// larger than the control is then cut off evenly at both edges), or scaled to
// fill the control when Stretch is on. Nothing is painted where there is no
// picture, so the parent shows through; with Transparent, neither where the
// picture has its transparent colour (TBitmap::GetTransparentColor).
class TImage : public TGraphicControl {
  TVCL_CLASS(TImage, TGraphicControl)
  // 105 x 105, with an empty picture.
  explicit TImage(TComponent* AOwner);
  ~TImage() override;

  // The same object for the control's whole life.
  TPicture* GetPicture() const { return FPicture.get(); }
  // Copies Value into the picture.
  void SetPicture(const TPicture* Value);
  // True: the control takes the picture's size whenever the picture changes,
  // in the directions its alignment leaves free (width and height for alNone,
  // the height for alTop and alBottom, the width for alLeft and alRight,
  // neither for alClient).
  bool GetAutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool GetCenter() const { return FCenter; }
  void SetCenter(bool Value);
  bool GetStretch() const { return FStretch; }
  void SetStretch(bool Value);
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);

protected:
  void Paint() override;

private:
  void PictureChanged();
  void ApplyAutoSize();

  std::unique_ptr<TPicture> FPicture;
  bool FAutoSize = false;
  bool FCenter = false;
  bool FStretch = false;
  bool FTransparent = false;
};

}  // namespace vcl
