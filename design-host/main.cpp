// tolvane-design: a small design environment on the class library's
// design-time interface. It loads a component package with dlopen, calls its
// Register once, and shows what a palette, an object inspector and a form
// designer would show.
//
//   tolvane-design [--package PATH] [--display] SUBCOMMAND ...
//
// One host is built per class library version (tolvane-design for 4,
// tolvane-design3 for 3), since a package shares its class library's objects
// with the host. Before loading, the host reads which class library the
// package links (its ELF DT_NEEDED entries); a package of the other version
// is handed over to that version's host, the program of that name beside
// this one, with the same arguments.

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <vcl/Buttons.h>
#include <vcl/Classes.h>
#include <vcl/Dialogs.h>
#include <vcl/DsgnIntf.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/Graphics.h>
#include <vcl/StdCtrls.h>
#include <vcl/SysUtils.h>
#include <vcl/Threads.h>

#include "PackageFile.h"
#include "Tolvane.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvane::design;

#define TOLVANE_STR2(x) #x
#define TOLVANE_STR(x) TOLVANE_STR2(x)

constexpr int HostVersion = TVCL_VERSION;

const char* const Usage =
    "usage: tolvane-design [--package PATH] [--display] SUBCOMMAND ...\n"
    "\n"
    "Loads a component package (default: the version " TOLVANE_STR(TVCL_VERSION)
    " package installed beside\n"
    "this program), calls its Register once, and then:\n"
    "  package                   its package information, the units in the order\n"
    "                            they were initialised, what Register added, and\n"
    "                            the check that unloading leaves nothing behind\n"
    "  palette [--pictures FILE] the palette pages and their classes in order;\n"
    "                            FILE (PNG) gets the classes' palette pictures\n"
    "  verbs CLASS               the entries the class's component editor adds to\n"
    "                            the context menu\n"
    "  about CLASS               runs the first of them (the About text)\n"
    "  values CLASS PROPERTY     the value list of the property's editor, then its\n"
    "                            attributes and the editor's name\n"
    "  edit FORMFILE [--set COMPONENT.PROPERTY=VALUE ...] [--preview COMPONENT\n"
    "       [--preview-image PNG]] [--output FILE]\n"
    "                            loads a stored form in design mode, sets properties\n"
    "                            through their editors, lists the components and\n"
    "                            their properties as the editors show them, runs the\n"
    "                            double-click of COMPONENT (the barcode preview), and\n"
    "                            writes the form to FILE, or back to FORMFILE when\n"
    "                            something was set\n"
    "\n"
    "A package built against the other class library version is handed to the\n"
    "host of that version (tolvane-design for 4, tolvane-design3 for 3).\n"
    "--display shows dialogs and the preview on the X display; without it they\n"
    "are headless: a message is printed and a preview closes itself at once.\n"
    "Exit status: 0 done, 1 failure, 2 bad arguments.\n";

// A failure the user caused: one line on standard error, exit 2.
struct UsageError {
  std::string Message;
};
// Any other failure: one line on standard error, exit 1.
struct Failure {
  std::string Message;
};

std::string HostName(int Version) { return Version == 4 ? "tolvane-design" : "tolvane-design" + std::to_string(Version); }

fs::path SelfDir() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path(".") : self.parent_path();
}

// The package a host uses when none is named: the installed one
// ($ORIGIN/../lib) or, in the build tree, the one beside the program.
std::string DefaultPackage() {
  const std::string name = "libtolvane" + std::to_string(HostVersion) + ".so";
  fs::path dir = SelfDir();
  for (const fs::path& p : {dir / ".." / "lib" / name, dir / name})
    if (fs::exists(p)) return p.lexically_normal().string();
  return (dir / ".." / "lib" / name).lexically_normal().string();
}

// ---- The loaded package -----------------------------------------------------

using TPackageInfoProc = const tolvane::TPackageInfo* (*)();
using TRegisterProc = void (*)();
using TInitializedProc = int (*)(const char* const**);
using TSetHookProc = void (*)(TTolvaneUnitHook);

struct TLoadedPackage {
  std::string Path;
  void* Handle = nullptr;
  const tolvane::TPackageInfo* Info = nullptr;
  TRegisterProc Register = nullptr;
  TInitializedProc Initialized = nullptr;
  TSetHookProc SetFinalizeHook = nullptr;
};

void* Symbol(void* Handle, const char* Name) { return dlsym(Handle, Name); }

TLoadedPackage LoadPackage(const std::string& Path) {
  TLoadedPackage pkg;
  pkg.Path = Path;
  pkg.Handle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!pkg.Handle) {
    const char* e = dlerror();
    throw Failure{"cannot load " + Path + ": " + (e ? e : "unknown error")};
  }
  auto info = reinterpret_cast<TPackageInfoProc>(Symbol(pkg.Handle, "TolvanePackageInfo"));
  pkg.Register = reinterpret_cast<TRegisterProc>(Symbol(pkg.Handle, "TolvaneRegister"));
  pkg.Initialized = reinterpret_cast<TInitializedProc>(Symbol(pkg.Handle, "TolvaneInitializedUnits"));
  pkg.SetFinalizeHook = reinterpret_cast<TSetHookProc>(Symbol(pkg.Handle, "TolvaneSetFinalizeHook"));
  std::string error;
  if (!info)
    error = Path + " is not a package: it has no package information";
  else if (!(pkg.Info = info()) || !pkg.Info->Description)
    error = Path + " is not a package: its package information is empty";
  else if (pkg.Info->ClassLibraryVersion != HostVersion)
    error = Path + " says it is built against class library " + std::to_string(pkg.Info->ClassLibraryVersion) +
            " but links class library " + std::to_string(HostVersion);
  else if (!pkg.Register)
    error = Path + " is not a package: it has no Register entry point";
  if (!error.empty()) {
    dlclose(pkg.Handle);
    throw Failure{error};
  }
  return pkg;
}

// The units the package finalised while it was unloaded, in order; filled by
// a hook that lives here, not in the package.
std::vector<std::string>& FinalizedUnits() {
  static std::vector<std::string> units;
  return units;
}
void RecordFinalized(const char* Unit) { FinalizedUnits().emplace_back(Unit); }

// Removes the design-time registrations and unloads the package. Everything
// made from the package's classes must be gone before.
void UnloadPackage(TLoadedPackage& Pkg) {
  if (!Pkg.Handle) return;
  vcl::UnregisterDesignTimeAll();
  dlclose(Pkg.Handle);
  Pkg.Handle = nullptr;
}

// ---- Helpers ------------------------------------------------------------------

std::string Join(const char* const* Items, int Count, const char* Sep = " ") {
  std::string s;
  for (int i = 0; i < Count; ++i) s += (i ? Sep : "") + std::string(Items[i]);
  return s;
}

std::string AttributesText(vcl::TPropertyAttributes Attrs) {
  std::string s;
  for (int i = 0; i < vcl::PropertyAttributeInfo.Count; ++i)
    if (Attrs.Contains(static_cast<vcl::TPropertyAttribute>(i)))
      s += (s.empty() ? "" : ", ") + std::string(vcl::PropertyAttributeInfo.Names[i]);
  return "[" + s + "]";
}

// The root every component the host makes is owned by: marked as designing,
// so that everything it owns is too.
struct TDesignRoot {
  vcl::TComponent Root{nullptr};
  TDesignRoot() { Root.SetDesigning(true); }
};

// A new component of the registered class Name, owned by Owner.
vcl::TComponent* CreateComponent(const std::string& Name, vcl::TComponent& Owner) {
  const vcl::TClassInfo* cls = vcl::GetClass(Name);
  if (!cls) throw Failure{"unknown class " + Name};
  if (!cls->Construct) throw Failure{"class " + Name + " cannot be created"};
  return cls->Construct(&Owner);
}

// The property editor for the property path Path ("Font.Size") of the
// component, walking sub-property editors for each dotted part.
std::unique_ptr<vcl::TPropertyEditor> PropertyEditorFor(vcl::TComponent& Component, const std::string& Path) {
  std::size_t dot = Path.find('.');
  std::string first = Path.substr(0, dot);
  const vcl::TPropInfo* prop = Component.ClassType()->FindProperty(first);
  if (!prop) throw Failure{Component.ClassName() + " has no property " + first};
  std::unique_ptr<vcl::TPropertyEditor> editor = vcl::CreatePropertyEditor({&Component}, prop);
  while (dot != std::string::npos) {
    std::size_t next = Path.find('.', dot + 1);
    std::string part = Path.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
    std::unique_ptr<vcl::TPropertyEditor> found;
    if (editor->GetAttributes().Contains(vcl::paSubProperties))
      editor->GetProperties([&](std::unique_ptr<vcl::TPropertyEditor> sub) {
        if (!found && vcl::SameText(sub->GetName(), part)) found = std::move(sub);
      });
    if (!found) throw Failure{Component.ClassName() + " has no property " + Path.substr(0, next)};
    editor = std::move(found);
    dot = next;
  }
  return editor;
}

// Lists Editor's value and, for sub-properties, theirs, indented.
void ListProperty(vcl::TPropertyEditor& Editor, const std::string& Indent) {
  std::string value;
  try {
    value = Editor.GetValue();
  } catch (const vcl::Exception& e) {
    value = "(" + e.Message() + ")";
  }
  std::cout << Indent << Editor.GetName() << " = " << value << "\n";
  if (Editor.GetAttributes().Contains(vcl::paSubProperties))
    Editor.GetProperties([&](std::unique_ptr<vcl::TPropertyEditor> sub) { ListProperty(*sub, Indent + "  "); });
}

void ListComponent(vcl::TComponent& Component) {
  std::cout << Component.GetName() << ": " << Component.ClassName() << "\n";
  const vcl::TClassInfo* cls = Component.ClassType();
  for (std::size_t i = 0; i < cls->PropertyCount(); ++i) {
    const vcl::TPropInfo* prop = cls->Property(i);
    std::unique_ptr<vcl::TPropertyEditor> editor = vcl::CreatePropertyEditor({&Component}, prop);
    ListProperty(*editor, "  ");
  }
}

// Ends a modal form that an editor shows when there is no display: a helper
// thread hands a call to the main thread, which the form's modal loop runs;
// it saves the form's pixels when asked and closes the form with mrOk.
class TModalCloser : public vcl::TThread {
  TVCL_CLASS(TModalCloser, vcl::TThread)
  explicit TModalCloser(std::string ImageFile) : vcl::TThread(true), FImageFile(std::move(ImageFile)) {}
  bool Closed() const { return FClosed; }
  std::string ClosedForm() const { return FClosedForm; }

protected:
  void Execute() override {
    // A bounded wait: 500 tries 10 ms apart.
    for (int i = 0; i < 500 && !Terminated() && !FClosed; ++i) {
      Synchronize([this] { CloseModalForm(); });
      if (!FClosed) vcl::Sleep(10);
    }
  }

private:
  void CloseModalForm() {
    vcl::TApplication& app = vcl::Application();
    for (int i = 0; i < app.FormCount(); ++i) {
      vcl::TCustomForm* form = app.Forms(i);
      if (!form->Modal()) continue;
      form->PaintPendingArea();
      if (!FImageFile.empty()) form->Surface().SaveToFile(FImageFile);
      FClosedForm = form->ClassName() + " '" + form->GetCaption() + "', " + std::to_string(form->GetWidth()) +
                    " x " + std::to_string(form->GetHeight());
      form->SetModalResult(vcl::mrOk);
      FClosed = true;
      return;
    }
  }

  std::string FImageFile;
  std::atomic<bool> FClosed{false};
  std::string FClosedForm;
};

const vcl::TClassInfo TModalCloser::ClassInfo = {"TModalCloser", &vcl::TThread::ClassInfo};

// ---- Subcommands ----------------------------------------------------------------

struct THost {
  TLoadedPackage Package;
  bool Display = false;
};

// palette [--pictures FILE]
int CmdPalette(THost&, const std::vector<std::string>& Args) {
  std::optional<std::string> pictures;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    if (Args[i] == "--pictures" && i + 1 < Args.size())
      pictures = Args[++i];
    else
      throw UsageError{"palette: unexpected argument " + Args[i]};
  }
  std::vector<const vcl::TClassInfo*> classes;
  for (const vcl::TPalettePage& page : vcl::PalettePages()) {
    std::cout << page.Name << "\n";
    for (const vcl::TClassInfo* c : page.Classes) {
      std::cout << "  " << c->Name << "\n";
      classes.push_back(c);
    }
  }
  if (!pictures) return 0;
  if (classes.empty()) throw Failure{"the palette is empty"};

  // One cell per class: the 24 x 24 picture at twice its size, the class
  // name centred under it.
  constexpr int Zoom = 2, CellW = 120, CellH = 84, PicTop = 8;
  vcl::TBitmap sheet;
  sheet.SetSize(CellW * static_cast<int>(classes.size()), CellH);
  vcl::TCanvas& canvas = *sheet.GetCanvas();
  canvas.GetBrush()->SetColor(vcl::clWhite);
  canvas.FillRect({0, 0, sheet.GetWidth(), sheet.GetHeight()});
  canvas.GetFont()->SetName("Arial");
  canvas.GetFont()->SetSize(9);
  for (std::size_t k = 0; k < classes.size(); ++k) {
    const std::string name = classes[k]->Name;
    const vcl::TResourceEntry* res = vcl::FindResource(vcl::UpperCase(name), "BITMAP");
    if (!res) throw Failure{name + " has no palette picture " + vcl::UpperCase(name)};
    vcl::TBitmap pic;
    pic.LoadFromBMP(res->Data, res->Size);
    const int x0 = static_cast<int>(k) * CellW + (CellW - pic.GetWidth() * Zoom) / 2;
    for (int y = 0; y < pic.GetHeight(); ++y)
      for (int x = 0; x < pic.GetWidth(); ++x) {
        canvas.GetBrush()->SetColor(static_cast<vcl::TColor>(pic.ScanLine(y)[x] & 0xFFFFFFu));
        canvas.FillRect({x0 + x * Zoom, PicTop + y * Zoom, x0 + (x + 1) * Zoom, PicTop + (y + 1) * Zoom});
      }
    canvas.GetBrush()->SetColor(vcl::clWhite);
    const int tx = static_cast<int>(k) * CellW + (CellW - canvas.TextWidth(name)) / 2;
    canvas.TextOut(tx, PicTop + pic.GetHeight() * Zoom + 8, name);
  }
  sheet.SaveToFile(*pictures);
  return 0;
}

vcl::TComponent* NeedClass(TDesignRoot& Root, const std::vector<std::string>& Args, std::size_t Count,
                           const char* Cmd) {
  if (Args.size() != Count) throw UsageError{std::string(Cmd) + ": wrong number of arguments"};
  return CreateComponent(Args[0], Root.Root);
}

// verbs CLASS
int CmdVerbs(THost&, const std::vector<std::string>& Args) {
  TDesignRoot root;
  vcl::TComponent* c = NeedClass(root, Args, 1, "verbs CLASS");
  std::unique_ptr<vcl::TComponentEditor> editor = vcl::GetComponentEditor(c);
  std::cout << "editor: " << editor->EditorType()->Name << "\n";
  for (int i = 0; i < editor->GetVerbCount(); ++i) std::cout << i << ": " << editor->GetVerb(i) << "\n";
  return 0;
}

// about CLASS
int CmdAbout(THost&, const std::vector<std::string>& Args) {
  TDesignRoot root;
  vcl::TComponent* c = NeedClass(root, Args, 1, "about CLASS");
  std::unique_ptr<vcl::TComponentEditor> editor = vcl::GetComponentEditor(c);
  if (editor->GetVerbCount() < 1) throw Failure{Args[0] + " has no context-menu entries"};
  editor->ExecuteVerb(0);
  return 0;
}

// values CLASS PROPERTY
int CmdValues(THost&, const std::vector<std::string>& Args) {
  TDesignRoot root;
  vcl::TComponent* c = NeedClass(root, Args, 2, "values CLASS PROPERTY");
  std::unique_ptr<vcl::TPropertyEditor> editor = PropertyEditorFor(*c, Args[1]);
  editor->GetValues([](const std::string& v) { std::cout << v << "\n"; });
  std::cout << "attributes: " << AttributesText(editor->GetAttributes()) << "\n";
  std::cout << "editor: " << editor->EditorType()->Name << "\n";
  return 0;
}

std::string ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw Failure{"cannot read " + Path + ": " + std::strerror(errno)};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes Text to Path through a temporary file beside it, so that a failed
// write leaves the old file whole.
void WriteFileAtomically(const std::string& Path, const std::string& Text) {
  const std::string tmp = Path + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(Text.data(), static_cast<std::streamsize>(Text.size())) || !out.flush()) {
      std::remove(tmp.c_str());
      throw Failure{"cannot write " + Path};
    }
  }
  std::error_code ec;
  fs::rename(tmp, Path, ec);
  if (ec) {
    std::remove(tmp.c_str());
    throw Failure{"cannot write " + Path + ": " + ec.message()};
  }
}

vcl::TComponent* FindFormComponent(vcl::TComponent& Form, const std::string& Name, const std::string& File) {
  if (vcl::SameText(Form.GetName(), Name)) return &Form;
  vcl::TComponent* c = Form.FindComponent(Name);
  if (!c) throw Failure{"no component " + Name + " in " + File};
  return c;
}

// edit FORMFILE [--set C.P=V ...] [--preview COMPONENT [--preview-image PNG]] [--output FILE]
int CmdEdit(THost& Host, const std::vector<std::string>& Args) {
  std::optional<std::string> file, output, preview, previewImage;
  std::vector<std::string> sets;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    const bool hasValue = i + 1 < Args.size();
    if (a == "--set" && hasValue)
      sets.push_back(Args[++i]);
    else if (a == "--preview" && hasValue)
      preview = Args[++i];
    else if (a == "--preview-image" && hasValue)
      previewImage = Args[++i];
    else if (a == "--output" && hasValue)
      output = Args[++i];
    else if (!a.empty() && a[0] != '-' && !file)
      file = a;
    else
      throw UsageError{"edit: unexpected argument " + a};
  }
  if (!file) throw UsageError{"edit: no FORMFILE"};
  if (previewImage && !preview) throw UsageError{"edit: --preview-image needs --preview"};
  for (const std::string& s : sets) {
    std::size_t eq = s.find('='), dot = s.find('.');
    if (eq == std::string::npos || dot == std::string::npos || dot == 0 || dot + 1 >= eq)
      throw UsageError{"edit: --set takes COMPONENT.PROPERTY=VALUE, not " + s};
  }

  const std::string text = ReadFile(*file);
  TDesignRoot root;
  vcl::TComponent* form = nullptr;
  try {
    form = vcl::ReadComponentText(text, &root.Root);
  } catch (const vcl::Exception& e) {
    throw Failure{*file + ": " + e.Message()};
  }

  for (const std::string& s : sets) {
    std::size_t eq = s.find('='), dot = s.find('.');
    vcl::TComponent* c = FindFormComponent(*form, s.substr(0, dot), *file);
    std::unique_ptr<vcl::TPropertyEditor> editor = PropertyEditorFor(*c, s.substr(dot + 1, eq - dot - 1));
    const std::string value = s.substr(eq + 1);
    if (editor->GetAttributes().Contains(vcl::paReadOnly))
      throw Failure{c->GetName() + "." + editor->GetName() + " cannot be set by text"};
    try {
      editor->SetValue(value);
    } catch (const vcl::Exception& e) {
      throw Failure{"bad value '" + value + "' for " + c->GetName() + "." + editor->GetName() + ": " + e.Message()};
    }
  }

  ListComponent(*form);
  for (int i = 0; i < form->ComponentCount(); ++i) ListComponent(*form->Components(i));

  if (preview) {
    vcl::TComponent* c = FindFormComponent(*form, *preview, *file);
    std::unique_ptr<vcl::TComponentEditor> editor = vcl::GetComponentEditor(c);
    if (Host.Display) {
      editor->Edit();
    } else {
      TModalCloser closer(previewImage.value_or(""));
      closer.Resume();
      editor->Edit();
      closer.Terminate();
      closer.WaitFor();
      if (closer.Closed())
        std::cout << "preview of " << c->GetName() << ": " << closer.ClosedForm() << "\n";
      else if (previewImage)
        throw Failure{"the double-click on " + c->GetName() + " showed no form"};
    }
  }

  if (output || !sets.empty()) WriteFileAtomically(output.value_or(*file), vcl::WriteComponentText(*form));
  return 0;
}

// package: what the frame reports, before and after Register, and after unloading.
int CmdPackage(THost& Host, const std::vector<std::string>& Args) {
  if (!Args.empty()) throw UsageError{"package: unexpected argument " + Args[0]};
  TLoadedPackage& pkg = Host.Package;
  const tolvane::TPackageInfo& info = *pkg.Info;
  std::cout << "package: " << pkg.Path << "\n"
            << "description: " << info.Description << "\n"
            << "version: " << info.Version << "\n"
            << "class library: " << info.ClassLibraryVersion << "\n"
            << "contains: " << Join(info.Units, info.UnitCount) << "\n"
            << "requires: " << Join(info.Requires, info.RequireCount) << "\n";
  if (pkg.Initialized) {
    const char* const* units = nullptr;
    int n = pkg.Initialized(&units);
    std::cout << "initialised: " << Join(units, n) << "\n";
  }
  auto paletteCount = [] {
    std::size_t n = 0;
    for (const vcl::TPalettePage& p : vcl::PalettePages()) n += p.Classes.size();
    return n;
  };
  std::cout << "before Register: " << vcl::Registrations().size() << " registrations, " << paletteCount()
            << " palette classes\n";
  pkg.Register();
  std::cout << "after Register: " << vcl::Registrations().size() << " registrations, " << paletteCount()
            << " palette classes\n";

  // What must be gone once the library is: its classes, its resources, its
  // design-time registrations.
  std::vector<std::string> classNames;
  for (const vcl::TPalettePage& p : vcl::PalettePages())
    for (const vcl::TClassInfo* c : p.Classes) classNames.push_back(c->Name);
  if (pkg.SetFinalizeHook) pkg.SetFinalizeHook(&RecordFinalized);
  const std::string path = pkg.Path;
  UnloadPackage(pkg);

  std::vector<std::string> left;
  if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    left.push_back("the library is still loaded");
    dlclose(h);
  }
  for (const std::string& n : classNames) {
    if (vcl::GetClass(n)) left.push_back("class " + n);
    if (vcl::FindResource(vcl::UpperCase(n), "BITMAP")) left.push_back("resource " + vcl::UpperCase(n));
  }
  if (vcl::FindResource("TFBCMODAL", "FORM")) left.push_back("resource TFBCMODAL");
  if (!vcl::Registrations().empty() || !vcl::PalettePages().empty()) left.push_back("design-time registrations");
  std::string finalised;
  for (const std::string& u : FinalizedUnits()) finalised += (finalised.empty() ? "" : " ") + u;
  std::cout << "finalised: " << finalised << "\n";
  if (left.empty()) {
    std::cout << "left after unloading: nothing\n";
    return 0;
  }
  std::string s;
  for (const std::string& l : left) s += (s.empty() ? "" : ", ") + l;
  std::cout << "left after unloading: " << s << "\n";
  throw Failure{"unloading " + path + " left " + s};
}

[[noreturn]] void HandOver(int Version, char** Argv) {
  const fs::path other = SelfDir() / HostName(Version);
  if (access(other.c_str(), X_OK) != 0)
    throw Failure{"the package is built against class library " + std::to_string(Version) + " and " +
                  other.string() + " is not there to load it"};
  std::fflush(nullptr);
  std::cout.flush();
  execv(other.c_str(), Argv);
  throw Failure{"cannot start " + other.string() + ": " + std::strerror(errno)};
}

int Run(int Argc, char** Argv) {
  std::vector<std::string> args(Argv + 1, Argv + Argc);
  THost host;
  std::optional<std::string> packagePath;
  std::size_t i = 0;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    if (args[i] == "--package" && i + 1 < args.size())
      packagePath = args[++i];
    else if (args[i] == "--display")
      host.Display = true;
    else if (args[i] == "--help") {
      std::cout << Usage;
      return 0;
    } else
      throw UsageError{"unknown option " + args[i]};
  }
  if (i >= args.size()) throw UsageError{"no subcommand (palette, verbs, about, values, edit, package)"};
  const std::string cmd = args[i];
  const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  using TCmd = int (*)(THost&, const std::vector<std::string>&);
  TCmd run = cmd == "palette" ? CmdPalette
           : cmd == "verbs"   ? CmdVerbs
           : cmd == "about"   ? CmdAbout
           : cmd == "values"  ? CmdValues
           : cmd == "edit"    ? CmdEdit
           : cmd == "package" ? CmdPackage
                              : nullptr;
  if (!run) throw UsageError{"unknown subcommand " + cmd};

  const std::string path = packagePath.value_or(DefaultPackage());
  if (!fs::exists(path)) throw Failure{"no such package: " + path};
  std::string error;
  const int version = ClassLibraryOfPackage(path, error);
  if (!version) throw Failure{error};
  if (version != HostVersion) HandOver(version, Argv);

  if (host.Display) {
    if (!vcl::Application().OpenDisplay(error)) throw Failure{"no display: " + error};
  }
  // The class library's own classes that stored forms hold besides the
  // package's.
  vcl::RegisterClasses({&vcl::TForm::ClassInfo, &vcl::TLabel::ClassInfo, &vcl::TEdit::ClassInfo,
                        &vcl::TPanel::ClassInfo, &vcl::TImage::ClassInfo, &vcl::TBitBtn::ClassInfo});
  host.Package = LoadPackage(fs::absolute(path).lexically_normal().string());
  // An exception may be of a class the package defines: its text is taken
  // while the package is still loaded.
  int rc = 0;
  std::optional<Failure> failure;
  std::optional<UsageError> usage;
  try {
    if (run != CmdPackage) host.Package.Register();
    rc = run(host, rest);
  } catch (const UsageError& e) {
    usage = e;
  } catch (const Failure& e) {
    failure = e;
  } catch (const std::exception& e) {
    failure = Failure{e.what()};
  }
  UnloadPackage(host.Package);
  if (usage) throw *usage;
  if (failure) throw *failure;
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::string name = HostName(HostVersion);
  try {
    return Run(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << name << ": " << e.Message << "\n";
    return 2;
  } catch (const Failure& e) {
    std::cerr << name << ": " << e.Message << "\n";
    return 1;
  } catch (const vcl::Exception& e) {
    std::cerr << name << ": " << e.Message() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << name << ": " << e.what() << "\n";
    return 1;
  }
}
