#include "Tolvane.h"

#include "Barcode.h"
#include "LinkLabel.h"

namespace tolvane {

void RegisterComponentClasses() {
  vcl::RegisterClasses({&TBarcode::ClassInfo, &TBarcodeBmp::ClassInfo, &TLinkLabel::ClassInfo});
}

void UnregisterComponentClasses() {
  vcl::UnRegisterClass(&TBarcode::ClassInfo);
  vcl::UnRegisterClass(&TBarcodeBmp::ClassInfo);
  vcl::UnRegisterClass(&TLinkLabel::ClassInfo);
}

}  // namespace tolvane
