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
// text kept so far. The copy lives only while loading: a text set at any
// other time drops it, and so does Loaded, so that a later read that stores
// only a type refilters the current text, not one from an earlier read.
void RememberStoredText(const TComponent& C, std::string& Stored, const std::string& Value) {
  if (C.ComponentState().Contains(vcl::csLoading)) Stored = Value;
  else Stored.clear();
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

void TBarcode::Loaded() {
  inherited::Loaded();
  FStoredText.clear();
}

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
  // The engine draws a rectangle a module; the canvas paints them row by row.
  const TBarBatch bars(Canvas);
  Canvas.GetBrush()->SetColor(Color);
  Canvas.FillRect(Rect(0, 0, Width, Height));
  CreateBC(&Canvas, Color, Type, Scale, Height, Width, Text, Interpret);
}

void PaintBarcodeBitmap(TBitmap& Bitmap, const std::string& Text, TBarCodeType Type, std::int32_t Scale,
                        bool Interpret, TColor Color) {
  Bitmap.SetWidth(CalcWidth(Scale, Type, Text));
  PaintBarcode(*Bitmap.GetCanvas(), Bitmap.GetWidth(), Bitmap.GetHeight(), Text, Type, Scale, Interpret, Color);
}

// ---- Bitmap barcodes -----------------------------------------------------------------

// The bitmap first, then the settings, then the canvas's brush style.
// Nothing is drawn until the first setter runs.
TBitmapBarcode::TBitmapBarcode() : FBitmap(std::make_unique<TBitmap>()) {
  FBitmap->SetHeight(50);
  FScale = 1;
  FBitmap->SetWidth(20 * FScale);
  FInterpret = true;
  FType = bcCode128;
  FColor = clWhite;
  FBitmap->GetCanvas()->GetBrush()->SetStyle(bsSolid);
}

TBitmapBarcode::~TBitmapBarcode() = default;

std::int32_t TBitmapBarcode::GetHeight() const { return FBitmap->GetHeight(); }

void TBitmapBarcode::PaintBC() { PaintBarcodeBitmap(*FBitmap, FText, FType, FScale, FInterpret, FColor); }

void TBitmapBarcode::DrawTo(TCanvas& Canvas) const {
  PaintBarcode(Canvas, FBitmap->GetWidth(), FBitmap->GetHeight(), FText, FType, FScale, FInterpret, FColor);
}

void TBitmapBarcode::SetHeight(std::int32_t Value) {
  FBitmap->SetHeight(Value);
  PaintBC();
}

void TBitmapBarcode::SetScale(std::int32_t Value) {
  FScale = Value;
  PaintBC();
}

void TBitmapBarcode::SetInterpret(bool Value) {
  FInterpret = Value;
  PaintBC();
}

void TBitmapBarcode::SetColor(TColor Value) {
  FColor = Value;
  PaintBC();
}

// ---- TBarcodeBmp -----------------------------------------------------------------------

TBarcodeBmp::TBarcodeBmp(TComponent* AOwner) : TComponent(AOwner) {}

TBarcodeBmp::~TBarcodeBmp() = default;

void TBarcodeBmp::Loaded() {
  TComponent::Loaded();
  FStoredText.clear();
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

// ---- TDBBarcodeBmp ---------------------------------------------------------------------

// The text is not published: it always comes from the field.
constexpr TPropInfo DBBarcodeBmpProps[] = {
    IntegerProp<TDBBarcodeBmp, &TDBBarcodeBmp::GetHeight, &TDBBarcodeBmp::SetHeight>("Height"),
    ClassProp<TDBBarcodeBmp, TBitmap, &TDBBarcodeBmp::GetBitmap>("Bitmap"),
    EnumProp<TDBBarcodeBmp, &TDBBarcodeBmp::GetBarcodeType, &TDBBarcodeBmp::SetBarcodeType>("BarcodeType",
                                                                                          &BarCodeTypeInfo),
    IntegerProp<TDBBarcodeBmp, &TDBBarcodeBmp::GetScale, &TDBBarcodeBmp::SetScale>("Scale"),
    BooleanProp<TDBBarcodeBmp, &TDBBarcodeBmp::GetInterpret, &TDBBarcodeBmp::SetInterpret>("Interpret"),
    ColorProp<TDBBarcodeBmp, &TDBBarcodeBmp::GetColor, &TDBBarcodeBmp::SetColor>("Color"),
    StringProp<TDBBarcodeBmp, &TDBBarcodeBmp::GetDataField, &TDBBarcodeBmp::SetDataField>("DataField"),
    ComponentProp<TDBBarcodeBmp, TDataSource, &TDBBarcodeBmp::GetDataSource, &TDBBarcodeBmp::SetDataSource>(
        "DataSource"),
};
constinit const TClassInfo TDBBarcodeBmp::ClassInfo = {"TDBBarcodeBmp", &TComponent::ClassInfo, DBBarcodeBmpProps,
                                                       std::size(DBBarcodeBmpProps),
                                                       &ConstructComponent<TDBBarcodeBmp>};

TDBBarcodeBmp::TDBBarcodeBmp(TComponent* AOwner)
    : TComponent(AOwner), FDataLink(std::make_unique<TFieldDataLink>()) {
  FDataLink->SetControl(this);
  FDataLink->OnDataChange = [this](TObject* Sender) { DataChange(Sender); };
}

TDBBarcodeBmp::~TDBBarcodeBmp() {
  // reset clears the pointer before the link is deleted, so nothing that
  // runs while the link leaves its source reaches it through the component.
  FDataLink.reset();
}

void TDBBarcodeBmp::SetBarcodeText(const std::string& Value) {
  FText = FilterBCText(FType, Value);
  PaintBC();
}

void TDBBarcodeBmp::SetBarcodeType(TBarCodeType Value) {
  FType = Value;
  FText = FilterBCText(Value, FText);
  PaintBC();
}

TDataSource* TDBBarcodeBmp::GetDataSource() const { return FDataLink ? FDataLink->GetDataSource() : nullptr; }

void TDBBarcodeBmp::SetDataSource(TDataSource* Value) {
  if (!(FDataLink->GetDataSourceFixed() && ComponentState().Contains(csLoading))) FDataLink->SetDataSource(Value);
  if (Value) Value->FreeNotification(this);
}

std::string TDBBarcodeBmp::GetDataField() const { return FDataLink ? FDataLink->GetFieldName() : std::string(); }

void TDBBarcodeBmp::SetDataField(const std::string& Value) { FDataLink->SetFieldName(Value); }

std::string TDBBarcodeBmp::GetFieldText() const {
  const TField* field = FDataLink ? FDataLink->Field() : nullptr;
  return field ? field->DisplayText() : std::string();
}

void TDBBarcodeBmp::DataChange(TObject*) {
  FText = FilterBCText(FType, GetFieldText());
  PaintBC();
}

void TDBBarcodeBmp::Loaded() {
  inherited::Loaded();
  // The designer shows the current record's symbol as soon as the form is
  // read; at run time the link's own notifications bring the first text.
  if (ComponentState().Contains(csDesigning)) DataChange(this);
}

void TDBBarcodeBmp::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // Only a source that is being freed is dropped: one that merely moves to
  // another owner is still there to show.
  if (Operation == opRemove && FDataLink && AComponent && AComponent == GetDataSource() &&
      AComponent->ComponentState().Contains(csDestroying))
    SetDataSource(nullptr);
}

void TDBBarcodeBmp::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_GETDATALINK) CMGetDataLink(Message);
  else inherited::Dispatch(Message);
}

void TDBBarcodeBmp::CMGetDataLink(TMessage& Message) {
  Message.Result = reinterpret_cast<LPARAM>(static_cast<TDataLink*>(FDataLink.get()));
}

#if TVCL_VERSION >= 4
bool TDBBarcodeBmp::ExecuteAction(TBasicAction* Action) {
  return inherited::ExecuteAction(Action) || (FDataLink && FDataLink->ExecuteAction(Action));
}

bool TDBBarcodeBmp::UpdateAction(TBasicAction* Action) {
  return inherited::UpdateAction(Action) || (FDataLink && FDataLink->UpdateAction(Action));
}
#endif

}  // namespace tolvane
