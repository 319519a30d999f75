// The package unit: the package's information, its registration with the
// class library while the library is loaded, and the entry points a host
// finds with dlsym after dlopen.
//
// Loading the shared library registers the package's module: its resources
// (the preview form's layout, the palette pictures) and its component
// classes, so that stored forms holding them can be read. Then the units are
// initialised in the order of PackageUnitsInitOrder. Unloading finalises them
// in reverse order and unregisters the module, including whatever Register
// added to the design-time registry. Register itself is never called by the
// library: only a design environment calls it, once, after loading.
#pragma once

namespace tolvane {

// The package description shown by design environments.
inline constexpr const char* PackageDescription = "Tolvane Components";

// The package information a host reads through TolvanePackageInfo. Plain
// data with C layout, so that a host can read it before trusting anything
// else in the library.
struct TPackageInfo {
  const char* Description;           // "Tolvane Components"
  const char* const* Units;          // the contained units, the package unit first
  int UnitCount;
  const char* const* Requires;       // the class-library packages it needs
  int RequireCount;
  int ClassLibraryVersion;           // the class library version built against (4 or 3)
  const char* Version;               // the package's own version, "0.1.0"
};

// Registers the package's component classes with the class library so that
// stored forms holding them can be read. The library does this when it is
// loaded; calling it again does no harm.
void RegisterComponentClasses();
void UnregisterComponentClasses();

// The units initialised so far, in the order they were initialised. Their
// count is the return value; Units (when not null) receives the names.
int InitializedUnits(const char* const** Units);

}  // namespace tolvane

extern "C" {

// The package's information; the same object for the life of the library.
const tolvane::TPackageInfo* TolvanePackageInfo();

// The design environment's registration: calls tolvane::Register.
void TolvaneRegister();

// See tolvane::InitializedUnits.
int TolvaneInitializedUnits(const char* const** Units);

// Called with each unit's name as the unit is finalised when the library is
// unloaded, in finalisation order; null to stop. The hook must live outside
// the library (it runs during dlclose). Lets a host check what unloading did.
typedef void (*TTolvaneUnitHook)(const char* Unit);
void TolvaneSetFinalizeHook(TTolvaneUnitHook Hook);

}
