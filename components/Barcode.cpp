#include "Barcode.h"

#include <algorithm>

namespace tolvane {

using namespace vcl;

constexpr TPropInfo BarcodeBmpProps[] = {
    IntegerProp<TBarcodeBmp, &TBarcodeBmp::GetHeight, &TBarcodeBmp::SetHeight>("Height"),
    ClassProp<TBarcodeBmp, TBitmap, &TBarcodeBmp::GetBitmap>("Bitmap"),
    StringProp<TBarcodeBmp, &TBarcodeBmp::GetBarcodeText, &TBarcodeBmp::SetBarcodeText>("BarcodeText"),
    EnumProp<TBarcodeBmp, &TBarcodeBmp::GetBarcodeType, &TBarcodeBmp::SetBarcodeType>("BarcodeType",
                                                                                      &BarCodeTypeInfo),
    IntegerProp<TBarcodeBmp, &TBarcodeBmp::GetScale, &TBarcodeBmp::SetScale>("Scale"),
    BooleanProp<TBarcodeBmp, &TBarcodeBmp::GetInterpret, &TBarcodeBmp::SetInterpret>("Interpret"),
    ColorProp<TBarcodeBmp, &TBarcodeBmp::GetColor, &TBarcodeBmp::SetColor>("Color"),
};
constinit const TClassInfo TBarcodeBmp::ClassInfo = {"TBarcodeBmp", &TComponent::ClassInfo, BarcodeBmpProps,
                                                     std::size(BarcodeBmpProps),
                                                     &ConstructComponent<TBarcodeBmp>};

namespace {

// A stored form sets BarcodeText before BarcodeType, so the text would first
// be filtered under the default type and lose what only the stored type can
// carry (a Code 93 tab, say). While loading, the text setter therefore keeps
// the text as stored, and the type setter refilters that one rather than the
// text kept so far. Stored is emptied either way.
void RememberStoredText(const TComponent& C, std::string& Stored, const std::string& Value) {
  if (C.ComponentState().Contains(vcl::csLoading)) Stored = Value;
}
std::string TextToRefilter(const TComponent& C, std::string& Stored, const std::string& Current) {
  std::string text = Current;
  if (C.ComponentState().Contains(vcl::csLoading) && !Stored.empty()) text = std::move(Stored);
  Stored.clear();
  return text;
}

}  // namespace

// ---- TBarcode ------------------------------------------------------------------

// The four own properties have no default, so they are always stored. Color
// follows the class library's rule for a control's colour: stored unless it
// comes from the parent.
constexpr TPropInfo BarcodeProps[] = {
    StringProp<TBarcode, &TBarcode::GetBarcodeText, &TBarcode::SetBarcodeText>("BarcodeText"),
    EnumProp<TBarcode, &TBarcode::GetBarcodeType, &TBarcode::SetBarcodeType>("BarcodeType", &BarCodeTypeInfo),
    IntegerProp<TBarcode, &TBarcode::GetScale, &TBarcode::SetScale>("Scale"),
    BooleanProp<TBarcode, &TBarcode::GetInterpret, &TBarcode::SetInterpret>("Interpret"),
    StoredWhen<TControl, &TControl::IsColorStored>(
        WithDefault(ColorProp<TControl, &TControl::GetColor, &TControl::SetColor>("Color"), clWindow)),
    WithDefault(BooleanProp<TControl, &TControl::GetVisible, &TControl::SetVisible>("Visible"), true),
};
constinit const TClassInfo TBarcode::ClassInfo = {"TBarcode", &TGraphicControl::ClassInfo, BarcodeProps,
                                                  std::size(BarcodeProps), &ConstructComponent<TBarcode>};

// The order is the one a stored form relies on: height, scale, width from
// the scale, interpret, type, then the colour through the control's setter
// and the canvas's brush style.
TBarcode::TBarcode(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetHeight(50);
  FScale = 1;
  SetWidth(20 * FScale);
  FInterpret = true;
  FType = bcCode128;
  SetColor(clWhite);
  GetCanvas()->GetBrush()->SetStyle(bsSolid);
}

TBarcode::~TBarcode() = default;

void TBarcode::Paint() {
  TGraphicControl::Paint();
  // Resizing here is allowed: the form repaints the changed area in the next
  // pass of the same update, so the symbol and the width agree once it settles.
  SetWidth(CalcWidth(FScale, FType, FText));
  PaintBarcode(*GetCanvas(), GetWidth(), GetHeight(), FText, FType, FScale, FInterpret, GetColor());
}

void TBarcode::SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) {
  inherited::SetBounds(ALeft, ATop, std::max(AWidth, 1), AHeight);
}

void TBarcode::SetBarcodeText(const std::string& Value) {
  RememberStoredText(*this, FStoredText, Value);
  FText = FilterBCText(FType, Value);
  Invalidate();
}

void TBarcode::SetBarcodeType(TBarCodeType Value) {
  FType = Value;
  SetBarcodeText(TextToRefilter(*this, FStoredText, FText));
  Invalidate();
}

void TBarcode::SetScale(std::int32_t Value) {
  FScale = Value;
  Invalidate();
}

void TBarcode::SetInterpret(bool Value) {
  FInterpret = Value;
  Invalidate();
}

// ---- Painting shared by the components -------------------------------------------

void PaintBarcode(TCanvas& Canvas, std::int32_t Width, std::int32_t Height, const std::string& Text,
                  TBarCodeType Type, std::int32_t Scale, bool Interpret, TColor Color) {
  Canvas.GetBrush()->SetColor(Color);
  Canvas.FillRect(Rect(0, 0, Width, Height));
  CreateBC(&Canvas, Color, Type, Scale, Height, Width, Text, Interpret);
}

void PaintBarcodeBitmap(TBitmap& Bitmap, const std::string& Text, TBarCodeType Type, std::int32_t Scale,
                        bool Interpret, TColor Color) {
  Bitmap.SetWidth(CalcWidth(Scale, Type, Text));
  PaintBarcode(*Bitmap.GetCanvas(), Bitmap.GetWidth(), Bitmap.GetHeight(), Text, Type, Scale, Interpret, Color);
}

// The construction order matters to nobody but is kept plain: the bitmap
// first, then the settings, then the canvas's brush style. Nothing is drawn
// until the first setter runs.
TBarcodeBmp::TBarcodeBmp(TComponent* AOwner) : TComponent(AOwner), FBitmap(std::make_unique<TBitmap>()) {
  FBitmap->SetHeight(50);
  FScale = 1;
  FBitmap->SetWidth(20 * FScale);
  FInterpret = true;
  FType = bcCode128;
  FColor = clWhite;
  FBitmap->GetCanvas()->GetBrush()->SetStyle(bsSolid);
}

TBarcodeBmp::~TBarcodeBmp() = default;

std::int32_t TBarcodeBmp::GetHeight() const { return FBitmap->GetHeight(); }

void TBarcodeBmp::PaintBC() { PaintBarcodeBitmap(*FBitmap, FText, FType, FScale, FInterpret, FColor); }

void TBarcodeBmp::DrawTo(TCanvas& Canvas) const {
  PaintBarcode(Canvas, FBitmap->GetWidth(), FBitmap->GetHeight(), FText, FType, FScale, FInterpret, FColor);
}

void TBarcodeBmp::SetHeight(std::int32_t Value) {
  FBitmap->SetHeight(Value);
  PaintBC();
}

void TBarcodeBmp::SetBarcodeText(const std::string& Value) {
  RememberStoredText(*this, FStoredText, Value);
  FText = FilterBCText(FType, Value);
  PaintBC();
}

void TBarcodeBmp::SetBarcodeType(TBarCodeType Value) {
  FType = Value;
  SetBarcodeText(TextToRefilter(*this, FStoredText, FText));
  PaintBC();
}

void TBarcodeBmp::SetScale(std::int32_t Value) {
  FScale = Value;
  PaintBC();
}

void TBarcodeBmp::SetInterpret(bool Value) {
  FInterpret = Value;
  PaintBC();
}

void TBarcodeBmp::SetColor(TColor Value) {
  FColor = Value;
  PaintBC();
}

}  // namespace tolvane
