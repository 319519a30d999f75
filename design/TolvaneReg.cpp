/*
 * Registers the package's six components on one palette page and attaches their design-time
 * editors. The serial-setting editors for TKeyboardWedge offer fixed value lists, and the Bitmap
 * editors of the two bitmap barcodes open a modal preview through PreviewBitmap. Each of the six
 * component editors has one verb that shows an About text built by AboutText. PreviewBitmap is
 * shared by the Bitmap property editors and by the double-click editors of TBarcodeBmp and
 * TDBBarcodeBmp. Every About text is a list of lines joined with "\n\r" and followed by the same
 * four-line attribution block.
 */
#include "TolvaneReg.h"

#include <initializer_list>
#include <memory>

#include <vcl/Dialogs.h>

#include "BCModal.h"
#include "Barcode.h"
#include "DBExportQry.h"
#include "KeyboardWedge.h"
#include "LinkLabel.h"

namespace tolvane {

using namespace vcl;

void Register() {
  // The six class infos go to one page in a single call; the editor registrations below refer to
  // the same ClassInfo objects.
  RegisterComponents("Tolvane", {&TBarcode::ClassInfo, &TBarcodeBmp::ClassInfo, &TDBBarcodeBmp::ClassInfo,
                                 &TKeyboardWedge::ClassInfo, &TLinkLabel::ClassInfo, &TDBExportQry::ClassInfo});
  // BaudRate and ByteSize are registered under IntegerType, while Port, Parity, DTRControl and
  // RTSControl use StringType; the value lists below hand text to Proc for both kinds.
  RegisterPropertyEditor(IntegerType(), &TKeyboardWedge::ClassInfo, "BaudRate", EditorClassOf<TBaudRateProperty>());
  RegisterPropertyEditor(StringType(), &TKeyboardWedge::ClassInfo, "Port", EditorClassOf<TPortProperty>());
  RegisterPropertyEditor(StringType(), &TKeyboardWedge::ClassInfo, "Parity", EditorClassOf<TParityProperty>());
  RegisterPropertyEditor(StringType(), &TKeyboardWedge::ClassInfo, "DTRControl",
                         EditorClassOf<TDTRControlProperty>());
  RegisterPropertyEditor(StringType(), &TKeyboardWedge::ClassInfo, "RTSControl",
                         EditorClassOf<TRTSControlProperty>());
  RegisterPropertyEditor(IntegerType(), &TKeyboardWedge::ClassInfo, "ByteSize", EditorClassOf<TByteSizeProperty>());
  // All six components get a component editor, but only TBarcodeBmp and TDBBarcodeBmp also get a
  // Bitmap property editor.
  RegisterComponentEditor(&TKeyboardWedge::ClassInfo, EditorClassOf<TKeyboardWedgeCompEdit>());
  RegisterComponentEditor(&TLinkLabel::ClassInfo, EditorClassOf<TLinkLabelCompEdit>());
  RegisterComponentEditor(&TDBExportQry::ClassInfo, EditorClassOf<TDBExportQryCompEdit>());
  RegisterPropertyEditor(StringType(), &TBarcode::ClassInfo, "BarcodeText", EditorClassOf<TBarcodeTextEdit>());
  RegisterComponentEditor(&TBarcode::ClassInfo, EditorClassOf<TBarcodeCompEdit>());
  RegisterPropertyEditor(PropertyTypeOf<TBitmap>(), &TBarcodeBmp::ClassInfo, "Bitmap",
                         EditorClassOf<TBarcodeBmpPropertyEdit>());
  RegisterComponentEditor(&TBarcodeBmp::ClassInfo, EditorClassOf<TBarcodeBmpCompEdit>());
  RegisterPropertyEditor(PropertyTypeOf<TBitmap>(), &TDBBarcodeBmp::ClassInfo, "Bitmap",
                         EditorClassOf<TDBBarcodeBmpPropertyEdit>());
  RegisterComponentEditor(&TDBBarcodeBmp::ClassInfo, EditorClassOf<TDBBarcodeBmpCompEdit>());
}

// ---- Serial-setting lists -----------------------------------------------------------

namespace {

// Passes the values to Proc one at a time, in the order written; an empty list never calls Proc.
void List(const TPropertyEditor::TGetStrProc& Proc, std::initializer_list<const char*> Values) {
  for (const char* v : Values) Proc(v);
}

}  // namespace

// Defines each class's static EditorClass from its stringised name, e.g.
// PropertyEditorClassOf<TPortProperty>("TPortProperty").
#define TOLVANE_EDITOR_CLASS(Class) \
  constinit const TPropertyEditorClass Class::EditorClass = PropertyEditorClassOf<Class>(#Class);

TOLVANE_EDITOR_CLASS(TBaudRateProperty)
TOLVANE_EDITOR_CLASS(TPortProperty)
TOLVANE_EDITOR_CLASS(TParityProperty)
TOLVANE_EDITOR_CLASS(TDTRControlProperty)
TOLVANE_EDITOR_CLASS(TRTSControlProperty)
TOLVANE_EDITOR_CLASS(TByteSizeProperty)
TOLVANE_EDITOR_CLASS(TBarcodeTextEdit)
TOLVANE_EDITOR_CLASS(TBarcodeBmpPropertyEdit)
TOLVANE_EDITOR_CLASS(TDBBarcodeBmpPropertyEdit)
#undef TOLVANE_EDITOR_CLASS

// The lists add paValueList to the plain editor's attributes only.
TPropertyAttributes TBaudRateProperty::GetAttributes() {
  // ORing keeps every attribute the base editor reports and only adds paValueList, so GetValues
  // supplies the choices.
  return TPropertyEditor::GetAttributes() | TPropertyAttributes{paValueList};
}
void TBaudRateProperty::GetValues(const TGetStrProc& Proc) {
  // Ten rates from 110 to 115200, sent as text even though the property is registered as an
  // integer.
  List(Proc, {"110", "300", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"});
}

TPropertyAttributes TPortProperty::GetAttributes() {
  return TPropertyEditor::GetAttributes() | TPropertyAttributes{paValueList};
}
// Only COM1 to COM4 are offered.
void TPortProperty::GetValues(const TGetStrProc& Proc) { List(Proc, {"COM1", "COM2", "COM3", "COM4"}); }

TPropertyAttributes TParityProperty::GetAttributes() {
  return TPropertyEditor::GetAttributes() | TPropertyAttributes{paValueList};
}
void TParityProperty::GetValues(const TGetStrProc& Proc) { List(Proc, {"None", "Even", "Odd", "Mark", "Space"}); }

TPropertyAttributes TDTRControlProperty::GetAttributes() {
  return TPropertyEditor::GetAttributes() | TPropertyAttributes{paValueList};
}
void TDTRControlProperty::GetValues(const TGetStrProc& Proc) { List(Proc, {"Disable", "Enable", "Handshake"}); }

TPropertyAttributes TRTSControlProperty::GetAttributes() {
  return TPropertyEditor::GetAttributes() | TPropertyAttributes{paValueList};
}
void TRTSControlProperty::GetValues(const TGetStrProc& Proc) {
  // Same as the DTR list plus "Toggle", which gives four choices instead of three.
  List(Proc, {"Disable", "Enable", "Handshake", "Toggle"});
}

TPropertyAttributes TByteSizeProperty::GetAttributes() {
  return TPropertyEditor::GetAttributes() | TPropertyAttributes{paValueList};
}
// Byte sizes 4 to 8, again sent as text for an integer property.
void TByteSizeProperty::GetValues(const TGetStrProc& Proc) { List(Proc, {"4", "5", "6", "7", "8"}); }

// ---- Barcode property editors -------------------------------------------------------

TPropertyAttributes TBarcodeTextEdit::GetAttributes() { return {paMultiSelect, paAutoUpdate}; }

// Bitmap may be null, for example when BitmapOf finds no TBitmap, and it is passed to the form
// unchanged.
void PreviewBitmap(const TBitmap* Bitmap) {
  // The form is ours alone: no owner, freed when the preview closes (or
  // when showing it fails).
  auto form = std::make_unique<TFBCModal>(nullptr);
  // The bitmap is handed over before ShowModal, so the form already has it when it opens.
  form->SetBitmap(Bitmap);
  form->ShowModal();
}

namespace {

// The value of a bitmap property: GetOrdValue carries the object's address.
// Anything but a bitmap (or nothing) previews as an empty form.
const TBitmap* BitmapOf(const TPropertyEditor& Editor) {
  // The ordinal value is turned back into a pointer through intptr_t so the full address width
  // survives the conversion.
  auto* object = reinterpret_cast<TObject*>(static_cast<std::intptr_t>(Editor.GetOrdValue()));
  // dynamic_cast of a null pointer yields null, so an unset property reaches PreviewBitmap as
  // nullptr and is not dereferenced here.
  return dynamic_cast<const TBitmap*>(object);
}

}  // namespace

// Replaces TClassProperty's attributes: no sub-properties.
TPropertyAttributes TBarcodeBmpPropertyEdit::GetAttributes() { return {paDialog, paMultiSelect, paAutoUpdate}; }
// Both bitmap barcodes preview along the same path: BitmapOf, then PreviewBitmap.
void TBarcodeBmpPropertyEdit::Edit() { PreviewBitmap(BitmapOf(*this)); }

TPropertyAttributes TDBBarcodeBmpPropertyEdit::GetAttributes() { return {paDialog, paMultiSelect, paAutoUpdate}; }
void TDBBarcodeBmpPropertyEdit::Edit() { PreviewBitmap(BitmapOf(*this)); }

// ---- About texts ----------------------------------------------------------------------

namespace {

// Puts the separator only between lines, never after the last one: {"a", "", "b"} gives
// "a\n\r\n\rb", and an empty list gives "".
std::string Join(std::initializer_list<std::string> Lines) {
  std::string text;
  bool first = true;
  for (const std::string& line : Lines) {
    // The separator is LF followed by CR, in that order.
    if (!first) text += "\n\r";
    text += line;
    first = false;
  }
  return text;
}

// Left-pads with spaces: Title(16, "TBarcode - V1.0") gives 16 spaces followed by the 15-character
// title.
std::string Title(int Indent, const std::string& Text) { return std::string(Indent, ' ') + Text; }
// Underline(16, 13) gives 16 spaces followed by 13 '=' characters; the count is passed by the
// caller and is not derived from the title.
std::string Underline(int Indent, int Length) { return std::string(Indent, ' ') + std::string(Length, '='); }

// The four lines that end every About text.
const char* const Attribution[4] = {"Tolvane Components", "Part of the Tolvane component package.",
                                    "Support: support@example.com", "https://www.example.com/tolvane"};

std::string WithAttribution(std::initializer_list<std::string> Lines) {
  // Most callers end their lines with "", which leaves a trailing "\n\r"; the added "\n\r" then
  // produces one blank line between the body and the attribution.
  return Join(Lines) + "\n\r" + Join({Attribution[0], Attribution[1], Attribution[2], Attribution[3]});
}

}  // namespace

// Matching is on the exact, case-sensitive class name, and the first match returns.
std::string AboutText(const std::string& ClassName) {
  if (ClassName == "TBarcode")
    return WithAttribution({Title(16, "TBarcode - V1.0"), Underline(16, 13), "",
                            "   Create many different styles of barcodes with ",
                            "the TBarcodeBmp component. Once you decide your ",
                            "barcode type, height, and scale. Simply enter in ",
                            "whatever text you want represented into the ",
                            "\"BarcodeText\" property. A bitmap will automatically ",
                            "be created representing your text. ", "Use the controls canvas property to display, ",
                            "copy, print, etc., your barcode.", ""});
  if (ClassName == "TBarcodeBmp")
    return WithAttribution({Title(16, "TBarcodeBmp - V1.0"), Underline(16, 16), "",
                            "   Create many different styles of barcodes with ",
                            "the TBarcodeBmp component. Once you decide your ",
                            "barcode type, height, and scale. Simply enter in ",
                            "whatever text you want represented into the ",
                            "\"BarcodeText\" property. A bitmap will automatically ",
                            "be created representing your text. ", "Use the bitmap property to display, copy, print, ",
                            "etc., your barcode.", ""});
  if (ClassName == "TDBBarcodeBmp")
    return WithAttribution({Title(13, "TDBBarcodeBmp - V1.0"), Underline(13, 19), "",
                            "   Create many different styles of barcodes with ",
                            "the TDBBarcodeBmp component. Select your ",
                            "barcode type, height, and scale. Then select ",
                            "a datasource, and a datafield you wish to be ",
                            "represented.  A bitmap will automatically ",
                            "be created representing your field's text. ",
                            "Use the bitmap property to display, copy, print, ", "etc., your barcode.", ""});
  if (ClassName == "TDBExportQry")
    return WithAttribution({Title(16, "TDBExportQry - V1.0"), Underline(16, 18), "",
                            "  Use the TDBExportQry component to easily create",
                            "export files from you database queries. Just set",
                            "the \"DataSet\" property to a TQuery, select the",
                            "desired output file type, choose a filename,",
                            "then use the \"ExportData\" method to save your ", "query to a file.", ""});
  if (ClassName == "TLinkLabel")
    return WithAttribution({Title(16, "TLinkLabel - V1.0"), Underline(16, 16), "",
                            "Use the TLinkLabel to link your application to a",
                            "web page. Or use it to provide e-mail support. Set",
                            "the link property to a URL (https://www.example.com/)",
                            "or mail account (mailto:support@example.com). When the",
                            "label is left-clicked on, it will attempt to open",
                            "the link location (using the default browser/email", "viewer).", ""});
  if (ClassName == "TKeyboardWedge")
    return WithAttribution({Title(14, "TKeyboardWedge - V1.0"), Underline(14, 20), "",
                            "   TKeyboard wedge will read a character from the ",
                            "selected serial port and send a key-press message",
                            "to your application's active control containing",
                            "that character. Simply choose your port, set the",
                            "correct port properties, then set the Active ",
                            "property to true. All future characters read from",
                            "the serial port will act like they were typed in", "at the keyboard.", ""});
  // An unknown name yields an empty string, which ShowAbout still shows as an empty message box.
  return {};
}

// ---- Component editors ------------------------------------------------------------

namespace {

void ShowAbout(const std::string& ClassName) {
  // Shows an information dialog with a single OK button and help context 0; the result is ignored.
  MessageDlg(AboutText(ClassName), mtInformation, TMsgDlgButtons{mbOK}, 0);
}

}  // namespace

// Each editor: one verb, "&About <class>", which shows the About text.
#define TOLVANE_ABOUT_EDITOR(Class, Component)                                                   \
  constinit const TComponentEditorClass Class::EditorClass = ComponentEditorClassOf<Class>(#Class); \
  void Class::ExecuteVerb(int Index) {                                                          \
    if (Index == 0) ShowAbout(#Component);                                                      \
  }                                                                                             \
  std::string Class::GetVerb(int Index) { return Index == 0 ? "&About " #Component : ""; }      \
  int Class::GetVerbCount() { return 1; }

// Each expansion defines EditorClass, ExecuteVerb, GetVerb and GetVerbCount. Index 0 is the only
// verb, and "&About " #Component joins into one literal such as "&About TBarcode"; any other index
// does nothing and gets "".
TOLVANE_ABOUT_EDITOR(TBarcodeCompEdit, TBarcode)
TOLVANE_ABOUT_EDITOR(TBarcodeBmpCompEdit, TBarcodeBmp)
TOLVANE_ABOUT_EDITOR(TDBBarcodeBmpCompEdit, TDBBarcodeBmp)
TOLVANE_ABOUT_EDITOR(TDBExportQryCompEdit, TDBExportQry)
TOLVANE_ABOUT_EDITOR(TLinkLabelCompEdit, TLinkLabel)
TOLVANE_ABOUT_EDITOR(TKeyboardWedgeCompEdit, TKeyboardWedge)
#undef TOLVANE_ABOUT_EDITOR

void TBarcodeCompEdit::Edit() { ExecuteVerb(0); }
// For these editors a double-click runs verb 0, which shows the About text, the same as choosing
// the verb.
void TDBExportQryCompEdit::Edit() { ExecuteVerb(0); }
void TLinkLabelCompEdit::Edit() { ExecuteVerb(0); }
void TKeyboardWedgeCompEdit::Edit() { ExecuteVerb(0); }

// A double-click on a bitmap barcode previews its current bitmap.
void TBarcodeBmpCompEdit::Edit() { PreviewBitmap(As<TBarcodeBmp>(Component())->GetBitmap()); }
// Unlike the About editors, the bitmap barcodes preview the bitmap that the component itself
// returns, not the property value read through GetOrdValue.
void TDBBarcodeBmpCompEdit::Edit() { PreviewBitmap(As<TDBBarcodeBmp>(Component())->GetBitmap()); }

}  // namespace tolvane
