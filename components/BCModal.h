// The barcode preview form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vcl/Buttons.h>
#include <vcl/Classes.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/Graphics.h>

namespace tolvane {

// A small fixed-size dialog that shows a barcode bitmap centred in a
// bevelled frame, with an Okay button that closes it. Its layout is the
// stored form "TFBCMODAL" (type "FORM"), read when the form is created: the
// caption "Tolvane SW - Barcode", a 232 x 205 client area centred on the
// screen whenever it is shown, a single border with only a close box, the
// panel Panel1 with Image1 filling it inside its bevels, and BitBtn1 ("&Okay",
// ModalResult mrOk) below it. ShowModal returns mrOk when Okay is pressed
// (or O typed) and mrCancel when the form is closed with its close box.
//
// The image draws the picture at its own size, centred: a bitmap smaller
// than the 213 x 157 image area shows with a margin all round, a larger one
// is cut off evenly at the edges, and the form never changes size.
class TFBCModal : public vcl::TForm {
  TVCL_CLASS(TFBCModal, vcl::TForm)
  // Reads the stored layout. EResNotFound when the package's resources are
  // not registered, EReadError when the layout cannot be read.
  explicit TFBCModal(vcl::TComponent* AOwner);

  vcl::TPanel* Panel1 = nullptr;
  vcl::TImage* Image1 = nullptr;
  vcl::TBitBtn* BitBtn1 = nullptr;

  // Shows a copy of Value (null: nothing). The form keeps no reference to
  // Value: later changes to it do not reach the preview, and the caller
  // keeps it.
  void SetBitmap(const vcl::TBitmap* Value);

  // Several previews may share an owner: while the layout is read, a stored
  // name that another of the owner's components already has gets a number
  // (FBCModal_1, FBCModal_2, ...) so that reading does not fail.
  void SetName(const std::string& NewName) override;
};

// The form variable of the unit. Nothing in the package assigns or reads it:
// each preview creates, shows and frees its own form.
extern TFBCModal* FBCModal;

// The Okay button's glyph as the stored layout holds it: a 36 x 18 BMP file
// of 16 colours (4 bits a pixel) with two 18 x 18 images side by side, a
// green check mark with a darker green edge and the same mark embossed in
// grey for the disabled button, on an olive (128, 128, 0) background, which
// the button leaves out as its transparent colour. Drawn here; the layout
// file keeps the bytes this returns.
std::vector<std::uint8_t> DrawOkayGlyph();

}  // namespace tolvane
