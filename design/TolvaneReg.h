// The package's design-time face: Register puts the six components on the
// palette page "Tolvane" and attaches their property and component editors.
// A design environment calls Register once after loading the package;
// nothing that runs in an application calls anything here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vcl/DsgnIntf.h>
#include <vcl/Graphics.h>

namespace tolvane {

// The palette page, the classes on it in order, and every editor below bound
// to its class and property.
void Register();

// ---- Drop-down lists for the keyboard wedge's serial settings ----------------
// Each suggests values and nothing more: a value chosen or typed goes through
// the property's own write operation. The lists keep their order (no
// paSortList) and may be typed over (no paReadOnly).

// "110" ... "115200"
class TBaudRateProperty : public vcl::TIntegerProperty {
  TVCL_PROPERTY_EDITOR(TBaudRateProperty, vcl::TIntegerProperty)
  vcl::TPropertyAttributes GetAttributes() override;
  void GetValues(const TGetStrProc& Proc) override;
};
// "COM1" ... "COM4"
class TPortProperty : public vcl::TStringProperty {
  TVCL_PROPERTY_EDITOR(TPortProperty, vcl::TStringProperty)
  vcl::TPropertyAttributes GetAttributes() override;
  void GetValues(const TGetStrProc& Proc) override;
};
// "None", "Even", "Odd", "Mark", "Space"
class TParityProperty : public vcl::TStringProperty {
  TVCL_PROPERTY_EDITOR(TParityProperty, vcl::TStringProperty)
  vcl::TPropertyAttributes GetAttributes() override;
  void GetValues(const TGetStrProc& Proc) override;
};
// "Disable", "Enable", "Handshake"
class TDTRControlProperty : public vcl::TStringProperty {
  TVCL_PROPERTY_EDITOR(TDTRControlProperty, vcl::TStringProperty)
  vcl::TPropertyAttributes GetAttributes() override;
  void GetValues(const TGetStrProc& Proc) override;
};
// "Disable", "Enable", "Handshake", "Toggle"
class TRTSControlProperty : public vcl::TStringProperty {
  TVCL_PROPERTY_EDITOR(TRTSControlProperty, vcl::TStringProperty)
  vcl::TPropertyAttributes GetAttributes() override;
  void GetValues(const TGetStrProc& Proc) override;
};
// "4" ... "8"
class TByteSizeProperty : public vcl::TIntegerProperty {
  TVCL_PROPERTY_EDITOR(TByteSizeProperty, vcl::TIntegerProperty)
  vcl::TPropertyAttributes GetAttributes() override;
  void GetValues(const TGetStrProc& Proc) override;
};

// ---- Barcode property editors ---------------------------------------------------

// The barcode control's text, applied at each change so the control repaints
// while the text is typed.
class TBarcodeTextEdit : public vcl::TStringProperty {
  TVCL_PROPERTY_EDITOR(TBarcodeTextEdit, vcl::TStringProperty)
  vcl::TPropertyAttributes GetAttributes() override;  // paMultiSelect, paAutoUpdate
};

// The Bitmap of the bitmap barcodes: an ellipsis button that previews the
// bitmap of the first selected component, and no sub-properties.
class TBarcodeBmpPropertyEdit : public vcl::TClassProperty {
  TVCL_PROPERTY_EDITOR(TBarcodeBmpPropertyEdit, vcl::TClassProperty)
  vcl::TPropertyAttributes GetAttributes() override;  // paDialog, paMultiSelect, paAutoUpdate
  void Edit() override;
};
class TDBBarcodeBmpPropertyEdit : public vcl::TClassProperty {
  TVCL_PROPERTY_EDITOR(TDBBarcodeBmpPropertyEdit, vcl::TClassProperty)
  vcl::TPropertyAttributes GetAttributes() override;  // paDialog, paMultiSelect, paAutoUpdate
  void Edit() override;
};

// ---- Component editors --------------------------------------------------------
// Each adds one context-menu command, "&About <class>", which shows the
// component's About text in an information box. A double-click shows the
// About text too, except on the two bitmap barcodes, where it previews the
// component's current bitmap.

class TBarcodeCompEdit : public vcl::TComponentEditor {
  TVCL_COMPONENT_EDITOR(TBarcodeCompEdit, vcl::TComponentEditor)
  void Edit() override;
  void ExecuteVerb(int Index) override;
  std::string GetVerb(int Index) override;
  int GetVerbCount() override;
};
class TBarcodeBmpCompEdit : public vcl::TComponentEditor {
  TVCL_COMPONENT_EDITOR(TBarcodeBmpCompEdit, vcl::TComponentEditor)
  void Edit() override;
  void ExecuteVerb(int Index) override;
  std::string GetVerb(int Index) override;
  int GetVerbCount() override;
};
class TDBBarcodeBmpCompEdit : public vcl::TComponentEditor {
  TVCL_COMPONENT_EDITOR(TDBBarcodeBmpCompEdit, vcl::TComponentEditor)
  void Edit() override;
  void ExecuteVerb(int Index) override;
  std::string GetVerb(int Index) override;
  int GetVerbCount() override;
};
class TDBExportQryCompEdit : public vcl::TComponentEditor {
  TVCL_COMPONENT_EDITOR(TDBExportQryCompEdit, vcl::TComponentEditor)
  void Edit() override;
  void ExecuteVerb(int Index) override;
  std::string GetVerb(int Index) override;
  int GetVerbCount() override;
};
class TLinkLabelCompEdit : public vcl::TComponentEditor {
  TVCL_COMPONENT_EDITOR(TLinkLabelCompEdit, vcl::TComponentEditor)
  void Edit() override;
  void ExecuteVerb(int Index) override;
  std::string GetVerb(int Index) override;
  int GetVerbCount() override;
};
class TKeyboardWedgeCompEdit : public vcl::TComponentEditor {
  TVCL_COMPONENT_EDITOR(TKeyboardWedgeCompEdit, vcl::TComponentEditor)
  void Edit() override;
  void ExecuteVerb(int Index) override;
  std::string GetVerb(int Index) override;
  int GetVerbCount() override;
};

// The About text of a component class by its name ("TBarcode"): lines joined
// by LF CR, none after the last. Empty for a class without one.
std::string AboutText(const std::string& ClassName);

// Shows Bitmap (null: nothing) in a barcode preview form of its own, modally,
// and frees the form.
void PreviewBitmap(const vcl::TBitmap* Bitmap);

// ---- Palette pictures -------------------------------------------------------------

// The resource names of the palette pictures, in palette order of the
// classes they stand for: "TBARCODE", "TBARCODEBMP", "TDBBARCODEBMP",
// "TDBEXPORTQRY", "TKEYBOARDWEDGE", "TLINKLABEL".
const std::vector<std::string>& PalettePictureNames();
// Draws the picture named Name as a 24 x 24 BMP file of 16 colours (4 bits a
// pixel); the package's "BITMAP" resource of that name holds these bytes.
// Empty for an unknown name.
std::vector<std::uint8_t> DrawPalettePicture(const std::string& Name);

}  // namespace tolvane
