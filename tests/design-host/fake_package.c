/* A library that the design host must refuse although it looks like a
 * package: it links the class library and has package information, but
 * either lacks the Register entry point (FAKE_WITH_REGISTER unset) or names
 * another class library version (FAKE_CLASS_LIBRARY) than the one it links. */

struct TPackageInfo {
  const char* Description;
  const char* const* Units;
  int UnitCount;
  const char* const* Requires;
  int RequireCount;
  int ClassLibraryVersion;
  const char* Version;
};

static const char* const Units[] = {"Fake"};
static const struct TPackageInfo Info = {"Fake package", Units, 1, 0, 0, FAKE_CLASS_LIBRARY, "0.0.0"};

const struct TPackageInfo* TolvanePackageInfo(void);
const struct TPackageInfo* TolvanePackageInfo(void) { return &Info; }

#ifdef FAKE_WITH_REGISTER
void TolvaneRegister(void);
void TolvaneRegister(void) {}
#endif
