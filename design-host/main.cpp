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
//
// Output: the listings go to standard output, and every failure is one line
// on standard error with the exit status 1 (2 for bad arguments).

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <vcl/Buttons.h>
#include <vcl/Classes.h>
#include <vcl/Dialogs.h>
#include <vcl/DsgnIntf.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/Graphics.h>
#include <vcl/OutputFiles.h>
#include <vcl/Serial.h>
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

// A stored form is a few kilobytes of text; a larger input is not one, and
// is refused before it fills the memory.
constexpr std::uint64_t MaxFormBytes = std::uint64_t{64} << 20;
// The longest error line: room for a few quoted names (each cut by
// PrintableText) and the reason.
constexpr std::size_t MaxMessageBytes = 4 * vcl::MaxQuotedBytes;

// A failure the user caused: one line on standard error, exit 2.
struct UsageError {
  std::string Message;
};
// Any other failure: one line on standard error, exit 1.
struct Failure {
  std::string Message;
};

std::string HostName(int Version) { return Version == 4 ? "tolvane-design" : "tolvane-design" + std::to_string(Version); }

// Text from outside the host (a file name, a name or value from a form or the
// command line) as a message quotes it: in quotes, control characters
// escaped, cut to a readable length.
std::string Quoted(const std::string& Text) { return "'" + vcl::PrintableText(Text) + "'"; }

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

// ---- Standard output and error -------------------------------------------------

// Standard output is checked before the exit status is decided: a listing
// that did not reach its reader is a failure.
void FlushStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good()) return;
  const int code = errno;
  throw Failure{"cannot write standard output" + (code ? ": " + vcl::SysErrorMessage(code) : std::string())};
}

// Writes Message as the one line on standard error and returns Status.
// Standard output goes first, so that the two keep their order when they
// share a pipe. Messages from the class library or the package may quote
// text without escaping it: the whole line is made printable here.
int Report(const std::string& Message, int Status) {
  std::fflush(stdout);
  const std::string line = HostName(HostVersion) + ": " + vcl::PrintableText(Message, MaxMessageBytes) + "\n";
  std::fputs(line.c_str(), stderr);
  return Status;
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
    throw Failure{"cannot load " + Quoted(Path) + ": " + vcl::PrintableText(e ? e : "unknown error", MaxMessageBytes)};
  }
  auto info = reinterpret_cast<TPackageInfoProc>(Symbol(pkg.Handle, "TolvanePackageInfo"));
  pkg.Register = reinterpret_cast<TRegisterProc>(Symbol(pkg.Handle, "TolvaneRegister"));
  pkg.Initialized = reinterpret_cast<TInitializedProc>(Symbol(pkg.Handle, "TolvaneInitializedUnits"));
  pkg.SetFinalizeHook = reinterpret_cast<TSetHookProc>(Symbol(pkg.Handle, "TolvaneSetFinalizeHook"));
  std::string error;
  if (!info)
    error = Quoted(Path) + " is not a package: it has no package information";
  else if (!(pkg.Info = info()) || !pkg.Info->Description)
    error = Quoted(Path) + " is not a package: its package information is empty";
  else if (pkg.Info->ClassLibraryVersion != HostVersion)
    error = Quoted(Path) + " says it is built against class library " + std::to_string(pkg.Info->ClassLibraryVersion) +
            " but links class library " + std::to_string(HostVersion);
  else if (!pkg.Register)
    error = Quoted(Path) + " is not a package: it has no Register entry point";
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
  if (!cls) throw Failure{"unknown class " + Quoted(Name)};
  if (!cls->Construct) throw Failure{"class " + Quoted(Name) + " cannot be created"};
  return cls->Construct(&Owner);
}

// The property editor for the property path Path ("Font.Size") of the
// component, walking sub-property editors for each dotted part.
std::unique_ptr<vcl::TPropertyEditor> PropertyEditorFor(vcl::TComponent& Component, const std::string& Path) {
  std::size_t dot = Path.find('.');
  std::string first = Path.substr(0, dot);
  const vcl::TPropInfo* prop = Component.ClassType()->FindProperty(first);
  if (!prop) throw Failure{Component.ClassName() + " has no property " + Quoted(first)};
  std::unique_ptr<vcl::TPropertyEditor> editor = vcl::CreatePropertyEditor({&Component}, prop);
  while (dot != std::string::npos) {
    std::size_t next = Path.find('.', dot + 1);
    std::string part = Path.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
    std::unique_ptr<vcl::TPropertyEditor> found;
    if (editor->GetAttributes().Contains(vcl::paSubProperties))
      editor->GetProperties([&](std::unique_ptr<vcl::TPropertyEditor> sub) {
        if (!found && vcl::SameText(sub->GetName(), part)) found = std::move(sub);
      });
    if (!found) throw Failure{Component.ClassName() + " has no property " + Quoted(Path.substr(0, next))};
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

// Closes the modal forms that an editor shows when there is no display: a
// helper thread hands a call to the main thread, which the form's modal loop
// runs; it saves the first form's pixels when asked and closes the form with
// mrOk. It keeps looking until it is terminated, and a failed save still
// closes the form, so that no modal loop waits for a user who is not there.
class TModalCloser : public vcl::TThread {
  TVCL_CLASS(TModalCloser, vcl::TThread)
  explicit TModalCloser(std::string ImageFile) : vcl::TThread(true), FImageFile(std::move(ImageFile)) {}
  bool Closed() const { return FClosed; }
  // The first form closed: "TFBCModal 'Caption', W x H".
  const std::string& ClosedForm() const { return FClosedForm; }
  // Why its pixels could not be saved; empty when they were (or none were asked for).
  const std::string& SaveError() const { return FSaveError; }

protected:
  void Execute() override {
    while (!Terminated()) {
      Synchronize([this] { CloseModalForms(); });
      vcl::Sleep(10);
    }
  }

private:
  // Main thread.
  void CloseModalForms() {
    vcl::TApplication& app = vcl::Application();
    for (int i = 0; i < app.FormCount(); ++i) {
      vcl::TCustomForm* form = app.Forms(i);
      if (!form->Modal() || form->GetModalResult() != vcl::mrNone) continue;
      if (!FClosed) Record(*form);
      form->SetModalResult(vcl::mrOk);
      FClosed = true;
    }
  }

  void Record(vcl::TCustomForm& Form) {
    Form.PaintPendingArea();
    FClosedForm = Form.ClassName() + " '" + Form.GetCaption() + "', " + std::to_string(Form.GetWidth()) + " x " +
                  std::to_string(Form.GetHeight());
    if (FImageFile.empty()) return;
    try {
      Form.Surface().SaveToFile(FImageFile);
    } catch (const std::exception& e) {
      FSaveError = e.what();
    }
  }

  std::string FImageFile;
  std::atomic<bool> FClosed{false};
  std::string FClosedForm, FSaveError;
};

const vcl::TClassInfo TModalCloser::ClassInfo = {"TModalCloser", &vcl::TThread::ClassInfo};

// ---- Arguments --------------------------------------------------------------------

// What the command line asked for.
struct TArguments {
  std::optional<std::string> Package;
  bool Display = false;
  std::string Class, Property;              // verbs, about, values
  std::optional<std::string> Pictures;      // palette
  std::string Form;                         // edit
  std::vector<std::string> Sets;            // edit, each COMPONENT.PROPERTY=VALUE
  std::optional<std::string> Preview, PreviewImage, Output;
  std::vector<std::string> PortMaps;        // each COMn=PATH
};

struct THost {
  TLoadedPackage Package;
  bool Display = false;
};

using TCommand = void (*)(THost&, const TArguments&);

// --set COMPONENT.PROPERTY=VALUE, taken apart; the property may be a path
// of sub-properties ("VisitedFont.Name").
struct TAssignment {
  std::string Component, Property, Value;
};

std::optional<TAssignment> ParseAssignment(const std::string& Text) {
  const std::size_t eq = Text.find('='), dot = Text.find('.');
  if (eq == std::string::npos || dot == std::string::npos || dot == 0 || dot + 1 >= eq) return std::nullopt;
  return TAssignment{Text.substr(0, dot), Text.substr(dot + 1, eq - dot - 1), Text.substr(eq + 1)};
}

const CLI::Validator IsAssignment(
    [](std::string& Value) {
      return ParseAssignment(Value) ? std::string() : "expected COMPONENT.PROPERTY=VALUE, not " + Quoted(Value);
    },
    "", "assignment");

// "COMn=PATH", n 1..4: the port number, and the path in Path; 0 otherwise.
int ParsePortMap(const std::string& Value, std::string& Path) {
  const std::size_t eq = Value.find('=');
  if (eq != 4 || eq + 1 == Value.size() || !vcl::SameText(Value.substr(0, 3), "COM")) return 0;
  if (Value[3] < '1' || Value[3] > '4') return 0;
  Path = Value.substr(eq + 1);
  return Value[3] - '0';
}
const CLI::Validator IsPortMap(
    [](std::string& Value) {
      std::string path;
      return ParsePortMap(Value, path) ? std::string() : "expected COMn=PATH with n 1 to 4, not " + Quoted(Value);
    },
    "", "port map");

// A file name must name something: an empty one would be taken as "not given".
const CLI::Validator IsFileName([](std::string& Value) { return Value.empty() ? "the file name is empty" : ""; },
                                "", "file name");

// ---- Subcommands ----------------------------------------------------------------

// palette [--pictures FILE]
void CmdPalette(THost&, const TArguments& Args) {
  std::vector<const vcl::TClassInfo*> classes;
  for (const vcl::TPalettePage& page : vcl::PalettePages()) {
    std::cout << page.Name << "\n";
    for (const vcl::TClassInfo* c : page.Classes) {
      std::cout << "  " << c->Name << "\n";
      classes.push_back(c);
    }
  }
  if (!Args.Pictures) return;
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
  sheet.SaveToFile(*Args.Pictures);
}

// verbs CLASS
void CmdVerbs(THost&, const TArguments& Args) {
  TDesignRoot root;
  vcl::TComponent* c = CreateComponent(Args.Class, root.Root);
  std::unique_ptr<vcl::TComponentEditor> editor = vcl::GetComponentEditor(c);
  std::cout << "editor: " << editor->EditorType()->Name << "\n";
  for (int i = 0; i < editor->GetVerbCount(); ++i) std::cout << i << ": " << editor->GetVerb(i) << "\n";
}

// about CLASS
void CmdAbout(THost&, const TArguments& Args) {
  TDesignRoot root;
  vcl::TComponent* c = CreateComponent(Args.Class, root.Root);
  std::unique_ptr<vcl::TComponentEditor> editor = vcl::GetComponentEditor(c);
  if (editor->GetVerbCount() < 1) throw Failure{Quoted(Args.Class) + " has no context-menu entries"};
  editor->ExecuteVerb(0);
}

// values CLASS PROPERTY
void CmdValues(THost&, const TArguments& Args) {
  TDesignRoot root;
  vcl::TComponent* c = CreateComponent(Args.Class, root.Root);
  std::unique_ptr<vcl::TPropertyEditor> editor = PropertyEditorFor(*c, Args.Property);
  editor->GetValues([](const std::string& v) { std::cout << v << "\n"; });
  std::cout << "attributes: " << AttributesText(editor->GetAttributes()) << "\n";
  std::cout << "editor: " << editor->EditorType()->Name << "\n";
}

vcl::TComponent* FindFormComponent(vcl::TComponent& Form, const std::string& Name, const std::string& File) {
  if (vcl::SameText(Form.GetName(), Name)) return &Form;
  vcl::TComponent* c = Form.FindComponent(Name);
  if (!c) throw Failure{"no component " + Quoted(Name) + " in " + Quoted(File)};
  return c;
}

// Sets one property of the form through its editor, as the object inspector would.
void Assign(vcl::TComponent& Form, const std::string& File, const TAssignment& A) {
  vcl::TComponent* c = FindFormComponent(Form, A.Component, File);
  std::unique_ptr<vcl::TPropertyEditor> editor = PropertyEditorFor(*c, A.Property);
  const std::string property = Quoted(c->GetName() + "." + editor->GetName());
  if (editor->GetAttributes().Contains(vcl::paReadOnly)) throw Failure{property + " cannot be set by text"};
  try {
    editor->SetValue(A.Value);
  } catch (const vcl::Exception& e) {
    throw Failure{"bad value " + Quoted(A.Value) + " for " + property + ": " + e.Message()};
  }
}

// Runs the double-click of the form's component Name. Without a display, a
// modal form it shows is closed at once and reported (and its pixels saved
// to ImageFile when one is given).
void Preview(const THost& Host, vcl::TComponent& Form, const std::string& File, const std::string& Name,
             const std::optional<std::string>& ImageFile) {
  vcl::TComponent* c = FindFormComponent(Form, Name, File);
  std::unique_ptr<vcl::TComponentEditor> editor = vcl::GetComponentEditor(c);
  if (Host.Display) {
    editor->Edit();
    return;
  }
  TModalCloser closer(ImageFile.value_or(""));
  closer.Resume();
  editor->Edit();
  closer.Terminate();
  closer.WaitFor();
  if (!closer.SaveError().empty()) throw Failure{"the preview of " + Quoted(c->GetName()) + ": " + closer.SaveError()};
  if (closer.Closed())
    std::cout << "preview of " << c->GetName() << ": " << closer.ClosedForm() << "\n";
  else if (ImageFile)
    throw Failure{"the double-click on " + Quoted(c->GetName()) + " showed no form"};
}

// edit FORMFILE [--set C.P=V ...] [--preview COMPONENT [--preview-image PNG]] [--output FILE]
void CmdEdit(THost& Host, const TArguments& Args) {
  const std::string text = vcl::ReadInputFile(Args.Form, MaxFormBytes, "form file");
  TDesignRoot root;
  vcl::TComponent* form = nullptr;
  try {
    form = vcl::ReadComponentText(text, &root.Root);
  } catch (const vcl::Exception& e) {
    throw Failure{Quoted(Args.Form) + ": " + e.Message()};
  }
  for (const std::string& s : Args.Sets) Assign(*form, Args.Form, *ParseAssignment(s));

  ListComponent(*form);
  for (int i = 0; i < form->ComponentCount(); ++i) ListComponent(*form->Components(i));

  if (Args.Preview) Preview(Host, *form, Args.Form, *Args.Preview, Args.PreviewImage);

  if (Args.Output || !Args.Sets.empty()) {
    const std::string saved = vcl::WriteComponentText(*form);
    vcl::WriteOutputFile(Args.Output.value_or(Args.Form), saved.data(), saved.size());
  }
}

// package: what the frame reports, before and after Register, and after unloading.
void CmdPackage(THost& Host, const TArguments&) {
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
    return;
  }
  std::string s;
  for (const std::string& l : left) s += (s.empty() ? "" : ", ") + l;
  std::cout << "left after unloading: " << s << "\n";
  throw Failure{"unloading " + Quoted(path) + " left " + s};
}

// ---- The command line ---------------------------------------------------------------

const char* const Description =
    "Loads a component package (default: the version " TOLVANE_STR(TVCL_VERSION)
    " package installed beside this\n"
    "program), calls its Register once, and runs SUBCOMMAND.\n";

const char* const Footer =
    "A package built against the other class library version is handed to the\n"
    "host of that version (tolvane-design for 4, tolvane-design3 for 3).\n"
    "--display shows dialogs and the preview on the X display; without it they\n"
    "are headless: a message is printed and a preview closes itself at once.\n"
    "Exit status: 0 done, 1 failure, 2 bad arguments.";

const char* const EditFooter =
    "Loads a stored form in design mode, sets properties through their editors,\n"
    "lists the components and their properties as the editors show them, runs\n"
    "the double-click of COMPONENT (the barcode preview), and writes the form to\n"
    "FILE, or back to FORMFILE when something was set.";

// The subcommands and their options, bound to A; each subcommand's entry
// in Commands says what runs it.
void DefineArguments(CLI::App& App, TArguments& A, std::vector<std::pair<CLI::App*, TCommand>>& Commands) {
  App.description(Description);
  App.set_version_flag("-V,--version", HostName(HostVersion) + " " TOLVANE_VERSION_STRING " (class library " +
                                           std::to_string(HostVersion) + ")");
  App.add_option("--package", A.Package, "The package to load")->type_name("PATH")->check(IsFileName);
  App.add_flag("--display", A.Display, "Dialogs and the preview in windows on the X display");
  App.add_option("--port-map", A.PortMaps, "Makes COMn name another device, a pseudo-terminal say (repeatable)")
      ->type_name("COMn=PATH")
      ->allow_extra_args(false)
      ->check(IsPortMap);

  CLI::App* package =
      App.add_subcommand("package", "The package information, what Register adds, and the unloading check");
  CLI::App* palette = App.add_subcommand("palette", "The palette pages and their classes in order");
  palette->add_option("--pictures", A.Pictures, "A PNG sheet of the classes' palette pictures")
      ->type_name("FILE")
      ->check(IsFileName);
  CLI::App* verbs = App.add_subcommand("verbs", "The context-menu entries of the class's component editor");
  verbs->add_option("CLASS", A.Class, "A registered class")->required();
  CLI::App* about = App.add_subcommand("about", "Runs the first context-menu entry: the About text");
  about->add_option("CLASS", A.Class, "A registered class")->required();
  CLI::App* values = App.add_subcommand("values", "The value list of the property's editor");
  values->add_option("CLASS", A.Class, "A registered class")->required();
  values->add_option("PROPERTY", A.Property, "A property, or a path of sub-properties (Font.Name)")->required();

  CLI::App* edit = App.add_subcommand("edit", "Loads a stored form, sets, lists, previews and saves it");
  edit->footer(EditFooter);
  edit->add_option("FORMFILE", A.Form, "A stored form")->type_name("")->required()->check(IsFileName);
  // One value each time, so that FORMFILE may follow it.
  edit->add_option("--set", A.Sets, "Sets a property by text (repeatable)")
      ->type_name("COMPONENT.PROPERTY=VALUE")
      ->allow_extra_args(false)
      ->check(IsAssignment);
  CLI::Option* preview = edit->add_option("--preview", A.Preview, "Runs the double-click of the component")
                             ->type_name("COMPONENT");
  edit->add_option("--preview-image", A.PreviewImage, "Saves the headless preview as PNG")
      ->type_name("PNG")
      ->check(IsFileName)
      ->needs(preview);
  edit->add_option("-o,--output", A.Output, "Writes the form here")->type_name("FILE")->check(IsFileName);
  for (CLI::App* c : {verbs, about, values})
    for (CLI::Option* o : c->get_options()) o->type_name("");

  // Set last: subcommands made after it would repeat it in their help.
  App.footer(Footer);
  Commands = {{package, CmdPackage}, {palette, CmdPalette}, {verbs, CmdVerbs},
              {about, CmdAbout},     {values, CmdValues},   {edit, CmdEdit}};
  // Exactly one subcommand. Options the subcommand does not know go to the
  // host (--package and --display may come after it as well); what no one
  // takes is left over and reported by CheckLeftovers.
  App.require_subcommand(0, 1);
  App.allow_extras();
  for (auto& entry : Commands) entry.first->fallthrough()->allow_extras(false);
}

// " (try 'tolvane-design edit --help')", naming the subcommand in use.
std::string HelpHint(CLI::App& App) {
  std::string command = App.get_name();
  for (const CLI::App* sub : App.get_subcommands()) command += " " + sub->get_name();
  return " (try '" + command + " --help')";
}

// The arguments that no one took: an unknown option or subcommand, or one
// argument too many.
void CheckLeftovers(CLI::App& App) {
  const std::vector<std::string> rest = App.remaining();
  if (rest.empty() && !App.get_subcommands().empty()) return;
  if (rest.empty()) throw UsageError{"no subcommand (palette, verbs, about, values, edit, package)" + HelpHint(App)};
  const std::string& first = rest.front();
  if (first.size() > 1 && first[0] == '-') throw UsageError{"unknown option " + Quoted(first) + HelpHint(App)};
  if (App.get_subcommands().empty()) throw UsageError{"unknown subcommand " + Quoted(first) + HelpHint(App)};
  throw UsageError{"unexpected argument " + Quoted(first) + HelpHint(App)};
}

// Parses the command line into A and returns the subcommand to run; null
// when it asked for help or the version, which are printed here.
TCommand ParseArguments(int Argc, char** Argv, TArguments& A) {
  CLI::App app;
  app.name(HostName(HostVersion));
  std::vector<std::pair<CLI::App*, TCommand>> commands;
  DefineArguments(app, A, commands);
  try {
    app.parse(Argc, Argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();   // the help of the subcommand asked about, if any
    return nullptr;
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << "\n";
    return nullptr;
  } catch (const CLI::ParseError& e) {
    throw UsageError{e.what() + HelpHint(app)};
  }
  CheckLeftovers(app);
  if (A.Display && A.PreviewImage)
    throw UsageError{"--preview-image saves the headless preview; it cannot be used with --display"};
  for (auto& [sub, run] : commands)
    if (sub->parsed()) return run;
  throw UsageError{"no subcommand" + HelpHint(app)};
}

// ---- Running ------------------------------------------------------------------------

// A package is a regular file: dlopen and the ELF reader would wait forever
// on a FIFO, and read nonsense from a directory or a device.
void CheckPackageFile(const std::string& Path) {
  struct stat st {};
  if (stat(Path.c_str(), &st) != 0) {
    if (errno == ENOENT) throw Failure{"no such package: " + Quoted(Path)};
    throw Failure{"cannot read " + Quoted(Path) + ": " + vcl::SysErrorMessage(errno)};
  }
  if (S_ISDIR(st.st_mode)) throw Failure{Quoted(Path) + " is a directory, not a package"};
  if (!S_ISREG(st.st_mode)) throw Failure{Quoted(Path) + " is not a package: it is not a regular file"};
}

[[noreturn]] void HandOver(int Version, char** Argv) {
  const fs::path other = SelfDir() / HostName(Version);
  if (access(other.c_str(), X_OK) != 0)
    throw Failure{"the package is built against class library " + std::to_string(Version) + " and " +
                  Quoted(other.string()) + " is not there to load it"};
  std::fflush(nullptr);
  execv(other.c_str(), Argv);
  throw Failure{"cannot start " + Quoted(other.string()) + ": " + vcl::SysErrorMessage(errno)};
}

void Run(int Argc, char** Argv) {
  TArguments args;
  const TCommand command = ParseArguments(Argc, Argv, args);
  if (!command) return;

  const std::string path = args.Package.value_or(DefaultPackage());
  CheckPackageFile(path);
  std::string reason;
  const int version = ClassLibraryOfPackage(path, reason);
  if (!version) throw Failure{Quoted(path) + " " + reason};
  if (version != HostVersion) HandOver(version, Argv);

  // Components with a serial port (the keyboard wedge reads COM1 as it is
  // made) reach the mapped devices, never the machine's own ports.
  for (const std::string& map : args.PortMaps) {
    std::string device;
    const int port = ParsePortMap(map, device);
    vcl::SetSerialPortMapping(port, device);
  }

  THost host;
  host.Display = args.Display;
  std::string error;
  if (host.Display && !vcl::Application().OpenDisplay(error)) throw Failure{"no display: " + error};
  // The class library's own classes that stored forms hold besides the
  // package's.
  vcl::RegisterClasses({&vcl::TForm::ClassInfo, &vcl::TLabel::ClassInfo, &vcl::TEdit::ClassInfo,
                        &vcl::TPanel::ClassInfo, &vcl::TImage::ClassInfo, &vcl::TBitBtn::ClassInfo});
  host.Package = LoadPackage(fs::absolute(path).lexically_normal().string());
  // An exception may be of a class the package defines: its text is taken
  // while the package is still loaded.
  std::optional<Failure> failure;
  try {
    if (command != CmdPackage) host.Package.Register();
    command(host, args);
  } catch (const Failure& e) {
    failure = e;
  } catch (const std::exception& e) {
    failure = Failure{e.what()};
  }
  UnloadPackage(host.Package);
  if (failure) throw *failure;
}

}  // namespace

int main(int argc, char** argv) {
  // An interrupted --output leaves its temporary behind otherwise.
  vcl::RemoveTemporariesOnSignals();
  // std::cout stays on C stdio's buffer, which the class library's headless
  // dialogs write to: the listing and a dialog's text keep their order,
  // also through a pipe or a file.
  std::ios::sync_with_stdio(true);
  try {
    Run(argc, argv);
    FlushStandardOutput();
    return 0;
  } catch (const UsageError& e) {
    return Report(e.Message, 2);
  } catch (const Failure& e) {
    return Report(e.Message, 1);
  } catch (const std::exception& e) {
    return Report(e.what(), 1);
  }
}
