#include "Tolvane.h"

#include <array>
#include <cstddef>
#include <iterator>

#include <vcl/Classes.h>
#include <vcl/DB.h>
#include <vcl/DsgnIntf.h>

#include "Barcode.h"
#include "DBExportQry.h"
#include "KeyboardWedge.h"
#include "LinkLabel.h"
#include "TolvaneReg.h"

#ifndef TOLVANE_VERSION_STRING
#define TOLVANE_VERSION_STRING "0.0.0"
#endif

// The package's resources (the preview form's layout and the palette
// pictures), compiled in by tolvane_embed_resources in the build.
extern const vcl::TResourceModule TolvaneResources;

namespace tolvane {

namespace {

#define TOLVANE_STR2(x) #x
#define TOLVANE_STR(x) TOLVANE_STR2(x)

constexpr const char* ContainedUnits[] = {"Tolvane",       "TolvaneReg", "Barcode", "BarcodeDef",
                                          "DBExportQry",   "LinkLabel",  "KeyboardWedge", "BCModal"};
// The class library's run-time and data-access packages of this build's
// version; libvcl<version>.so holds both.
constexpr const char* RequiredPackages[] = {"vcl" TOLVANE_STR(TVCL_VERSION),
                                            "vcl" TOLVANE_STR(TVCL_VERSION) "-data"};

constexpr TPackageInfo Info = {PackageDescription,
                               ContainedUnits,
                               static_cast<int>(std::size(ContainedUnits)),
                               RequiredPackages,
                               static_cast<int>(std::size(RequiredPackages)),
                               TVCL_VERSION,
                               TOLVANE_VERSION_STRING};

// Each unit comes after the units it uses; none has initialisation or
// finalisation code of its own, so the frame only walks this table.
constexpr std::array<const char*, 7> InitOrder = {"BarcodeDef",    "Barcode",   "BCModal",   "DBExportQry",
                                                  "KeyboardWedge", "LinkLabel", "TolvaneReg"};

// What the frame has initialised, in order; finalisation pops from the end.
const char* Initialized[InitOrder.size()];
int InitializedCount = 0;
TTolvaneUnitHook FinalizeHook = nullptr;

// The package's life as a loaded module: constructed when the library is
// loaded (after the class library, which the library links against) and
// destroyed when it is unloaded.
struct TPackageModule {
  TPackageModule() {
    // The class library's registries must outlive this object, whose
    // destructor still uses them when a program that links the package ends:
    // touching them now makes them older, so they are destroyed later.
    (void)vcl::Registrations();
    vcl::RegisterResourceModule(&TolvaneResources);
    RegisterComponentClasses();
    for (const char* unit : InitOrder) Initialized[InitializedCount++] = unit;
  }
  ~TPackageModule() {
    while (InitializedCount > 0) {
      const char* unit = Initialized[--InitializedCount];
      if (FinalizeHook) FinalizeHook(unit);
    }
    // Nothing the class library keeps may point into the library once it is
    // gone: the design-time registrations (a host holds one package's at a
    // time), the classes and the resources.
    vcl::UnregisterDesignTimeAll();
    UnregisterComponentClasses();
    vcl::UnregisterResourceModule(&TolvaneResources);
  }
  TPackageModule(const TPackageModule&) = delete;
  TPackageModule& operator=(const TPackageModule&) = delete;
};
const TPackageModule PackageModule;

}  // namespace

void RegisterComponentClasses() {
  vcl::RegisterClasses({&TBarcode::ClassInfo, &TBarcodeBmp::ClassInfo, &TDBBarcodeBmp::ClassInfo,
                        &TKeyboardWedge::ClassInfo, &TLinkLabel::ClassInfo, &TDBExportQry::ClassInfo});
  // A stored form with a data-aware barcode holds its data source and the
  // source's query as well. They are the class library's classes, so they
  // stay registered when the package unregisters its own.
  vcl::RegisterClasses({&vcl::TDataSource::ClassInfo, &vcl::TQuery::ClassInfo});
}

void UnregisterComponentClasses() {
  for (const vcl::TClassInfo* c : {&TBarcode::ClassInfo, &TBarcodeBmp::ClassInfo, &TDBBarcodeBmp::ClassInfo,
                                   &TKeyboardWedge::ClassInfo, &TLinkLabel::ClassInfo, &TDBExportQry::ClassInfo})
    vcl::UnRegisterClass(c);
}

int InitializedUnits(const char* const** Units) {
  if (Units) *Units = Initialized;
  return InitializedCount;
}

}  // namespace tolvane

extern "C" {

const tolvane::TPackageInfo* TolvanePackageInfo() { return &tolvane::Info; }

void TolvaneRegister() { tolvane::Register(); }

int TolvaneInitializedUnits(const char* const** Units) { return tolvane::InitializedUnits(Units); }

void TolvaneSetFinalizeHook(TTolvaneUnitHook Hook) { tolvane::FinalizeHook = Hook; }

}
