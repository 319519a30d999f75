// The barcode components.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <vcl/Classes.h>
#include <vcl/Controls.h>
#include <vcl/DB.h>
#include <vcl/Graphics.h>

#include "BarcodeDef.h"

namespace tolvane {

// A visible control that paints one barcode symbol on its area of a form.
// It keeps no picture: every setter only asks for a repaint, and each paint
// draws the symbol afresh and makes the control's width the symbol's width
// (so a width set by the program lasts until the next paint). Setting
// several properties in a row costs one paint, or two when that paint
// changes the width.
class TBarcode : public vcl::TGraphicControl {
  TVCL_CLASS(TBarcode, vcl::TGraphicControl)
  explicit TBarcode(vcl::TComponent* AOwner);
  ~TBarcode() override;

  const std::string& GetBarcodeText() const { return FText; }
  // Stores the text as filtered for the current type.
  void SetBarcodeText(const std::string& Value);
  TBarCodeType GetBarcodeType() const { return FType; }
  // Refilters the stored text under the new type; characters dropped before
  // stay dropped.
  void SetBarcodeType(TBarCodeType Value);
  std::int32_t GetScale() const { return FScale; }
  void SetScale(std::int32_t Value);
  bool GetInterpret() const { return FInterpret; }
  void SetInterpret(bool Value);

  // Widths below one pixel count as one: a control with no area is never
  // painted, so it would never take its symbol's width.
  void SetBounds(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight) override;

protected:
  void Paint() override;
  void Loaded() override;        // drops the text kept while loading

private:
  std::string FText;             // as filtered for FType
  TBarCodeType FType = bcCode128;
  std::int32_t FScale = 1;       // module width in pixels
  bool FInterpret = true;        // print the human-readable line
  std::string FStoredText;       // while loading: the text as stored, before filtering
};

// The symbol settings and the owned bitmap of the bitmap barcode components,
// with the redraw they share. Every setter stores its value and redraws the
// bitmap at once, without comparing the new value with the old one, so
// Bitmap always holds the current symbol. The bar height is the bitmap's
// height; the width always follows the text, type and scale. The text and
// the type are set by each component in its own way.
class TBitmapBarcode {
public:
  TBitmapBarcode();
  virtual ~TBitmapBarcode();
  TBitmapBarcode(const TBitmapBarcode&) = delete;
  TBitmapBarcode& operator=(const TBitmapBarcode&) = delete;

  std::int32_t GetHeight() const;
  void SetHeight(std::int32_t Value);
  // The same object for the component's whole life.
  vcl::TBitmap* GetBitmap() const { return FBitmap.get(); }
  // The text as filtered for the current type.
  const std::string& GetBarcodeText() const { return FText; }
  TBarCodeType GetBarcodeType() const { return FType; }
  std::int32_t GetScale() const { return FScale; }
  void SetScale(std::int32_t Value);
  bool GetInterpret() const { return FInterpret; }
  void SetInterpret(bool Value);
  vcl::TColor GetColor() const { return FColor; }
  void SetColor(vcl::TColor Value);

  // Redraws the bitmap from the stored state. Virtual so that a derived
  // class can follow or extend every redraw.
  virtual void PaintBC();
  // Draws the current symbol on another canvas of the bitmap's size (an SVG
  // canvas, a printer): the same fill and the same engine calls.
  void DrawTo(vcl::TCanvas& Canvas) const;

protected:
  std::unique_ptr<vcl::TBitmap> FBitmap;
  std::string FText;             // as filtered for FType
  TBarCodeType FType = bcCode128;
  std::int32_t FScale = 1;       // module width in pixels
  bool FInterpret = true;        // print the human-readable line
  vcl::TColor FColor = vcl::clWhite;
};

// A non-visual component that keeps one barcode symbol in a bitmap it owns,
// drawn from the text it is given.
class TBarcodeBmp : public vcl::TComponent, public TBitmapBarcode {
  TVCL_CLASS(TBarcodeBmp, vcl::TComponent)
  explicit TBarcodeBmp(vcl::TComponent* AOwner);
  ~TBarcodeBmp() override;

  void SetBarcodeText(const std::string& Value);
  // Refilters the stored text under the new type (characters dropped before
  // stay dropped) and redraws.
  void SetBarcodeType(TBarCodeType Value);

protected:
  void Loaded() override;        // drops the text kept while loading

private:
  std::string FStoredText;       // while loading: the text as stored, before filtering
};

// The data-aware bitmap barcode: the text comes from a field of the current
// record of DataSource's dataset, named by DataField. Whenever the field data
// link reports that the field's value may have changed (another record, an
// edit of the field, the dataset opening or closing), the field's display
// text is filtered for the type and the bitmap redrawn, once. Without a field
// (no source, no such field, a closed dataset) the symbol is the empty one.
class TDBBarcodeBmp : public vcl::TComponent, public TBitmapBarcode {
  TVCL_CLASS(TDBBarcodeBmp, vcl::TComponent)
  explicit TDBBarcodeBmp(vcl::TComponent* AOwner);
  // Frees the data link before the bitmap.
  ~TDBBarcodeBmp() override;

  // Filters Value for the type and redraws. The field's next data change
  // replaces it.
  void SetBarcodeText(const std::string& Value);
  // Refilters the text held now, not the field's: characters an earlier
  // type dropped come back only with the next data change. Redraws once.
  void SetBarcodeType(TBarCodeType Value);

  vcl::TDataSource* GetDataSource() const;
  // While a stored form is being read, a link whose source is fixed keeps it.
  void SetDataSource(vcl::TDataSource* Value);
  std::string GetDataField() const;
  void SetDataField(const std::string& Value);

  // The display text of the link's field; empty when the link has no field.
  std::string GetFieldText() const;
  // The link's data-change handler: takes the field's text and redraws.
  void DataChange(vcl::TObject* Sender);

  void Loaded() override;
  void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;
  // Answers CM_GETDATALINK with the data link.
  void Dispatch(vcl::TMessage& Message) override;
#if TVCL_VERSION >= 4
  // Actions the component itself does not take go to the data link.
  bool ExecuteAction(vcl::TBasicAction* Action) override;
  bool UpdateAction(vcl::TBasicAction* Action) override;
#endif

protected:
  void CMGetDataLink(vcl::TMessage& Message);

private:
  std::unique_ptr<vcl::TFieldDataLink> FDataLink;   // null only while the destructor runs
};

// Paints a barcode on a Width x Height area of Canvas: the whole area
// filled with Color, then the symbol.
void PaintBarcode(vcl::TCanvas& Canvas, std::int32_t Width, std::int32_t Height, const std::string& Text,
                  TBarCodeType Type, std::int32_t Scale, bool Interpret, vcl::TColor Color);

// Redraws a barcode into Bitmap the way every bitmap barcode component does:
// the width from the engine, then PaintBarcode over the whole bitmap.
void PaintBarcodeBitmap(vcl::TBitmap& Bitmap, const std::string& Text, TBarCodeType Type,
                        std::int32_t Scale, bool Interpret, vcl::TColor Color);

}  // namespace tolvane
