#include "Tolvane.h"

#include <vcl/DB.h>

#include "Barcode.h"
#include "LinkLabel.h"

namespace tolvane {

void RegisterComponentClasses() {
  vcl::RegisterClasses({&TBarcode::ClassInfo, &TBarcodeBmp::ClassInfo, &TDBBarcodeBmp::ClassInfo,
                        &TLinkLabel::ClassInfo});
  // A stored form with a data-aware barcode holds its data source and the
  // source's query as well. They are the class library's classes, so they
  // stay registered when the package unregisters its own.
  vcl::RegisterClasses({&vcl::TDataSource::ClassInfo, &vcl::TQuery::ClassInfo});
}

void UnregisterComponentClasses() {
  vcl::UnRegisterClass(&TBarcode::ClassInfo);
  vcl::UnRegisterClass(&TBarcodeBmp::ClassInfo);
  vcl::UnRegisterClass(&TDBBarcodeBmp::ClassInfo);
  vcl::UnRegisterClass(&TLinkLabel::ClassInfo);
}

}  // namespace tolvane
