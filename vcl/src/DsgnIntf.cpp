/*
 * Design-time support: property editors that read and write one property across a selection of
 * components, component editors that offer verbs, and a registry that maps property types,
 * component classes and property names to editor classes. The Register functions append to one
 * table set shared by the whole process and record each call in a log. GetPropertyEditor ranks the
 * matching entries by how specific they are and otherwise falls back on a built-in editor chosen
 * by the property's kind. CreatePropertyEditor and GetComponentEditor look the class up and create
 * the editor through it, and TClassProperty calls CreatePropertyEditor again for the properties of
 * the objects it holds. UnregisterDesignTimeAll unregisters the classes that RegisterComponents
 * added and empties every table.
 */
#include "vcl/DsgnIntf.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "vcl/SysUtils.h"

namespace vcl {

namespace {

// These names are in the order of the TPropertyAttribute values, so the enum info can turn each
// value into its text.
const char* const PropertyAttributeNames[] = {"paValueList",  "paSubProperties", "paDialog",   "paMultiSelect",
                                              "paAutoUpdate", "paSortList",      "paReadOnly", "paRevertable"};

}  // namespace

// The count comes from the array itself, so adding a name keeps the two in step.
constinit const TEnumInfo PropertyAttributeInfo = {"TPropertyAttribute", PropertyAttributeNames,
                                                   static_cast<int>(std::size(PropertyAttributeNames))};

// ---- TPropertyEditor -------------------------------------------------------------

constinit const TPropertyEditorClass TPropertyEditor::EditorClass =
    PropertyEditorClassOf<TPropertyEditor>("TPropertyEditor");

// A null property, an empty selection, a null component, or a component whose class does not list
// the property all throw. The getters below rely on this when they use FComponents.front() and
// FProp without checking them.
TPropertyEditor::TPropertyEditor(const std::vector<TPersistent*>& Components, const TPropInfo* Prop,
                                 TFormDesigner* Designer)
    : FComponents(Components), FProp(Prop), FDesigner(Designer) {
  if (!Prop) throw EPropertyError("A property editor needs a property");
  if (FComponents.empty()) throw EPropertyError(std::string("No component to edit ") + Prop->Name + " of");
  for (TPersistent* c : FComponents) {
    if (!c) throw EPropertyError(std::string("No component to edit ") + Prop->Name + " of");
    // The property must be one of the component's own: its getters are
    // called on the object without further checks.
    const TClassInfo* cls = c->ClassType();
    bool found = false;
    // TPropInfo pointers are compared, not names, so a property of the same name with a different
    // descriptor does not match.
    for (std::size_t i = 0, n = cls->PropertyCount(); i < n && !found; ++i) found = cls->Property(i) == Prop;
    if (!found) throw EPropertyError(c->ClassName() + " has no property " + Prop->Name);
  }
}

// By default a property can be edited over a multi-selection and reverted, with no value list and
// no dialog.
TPropertyAttributes TPropertyEditor::GetAttributes() { return {paMultiSelect, paRevertable}; }

void TPropertyEditor::GetValues(const TGetStrProc&) {}

// When several components are selected, the value shown is the first component's.
std::string TPropertyEditor::GetValue() { return GetPropText(*FComponents.front(), *FProp); }

// The text is written to every selected component, and the designer is told once afterwards.
void TPropertyEditor::SetValue(const std::string& Value) {
  for (TPersistent* c : FComponents) SetPropText(*c, *FProp, Value);
  Modified();
}

void TPropertyEditor::Edit() {}

std::string TPropertyEditor::GetName() const { return FProp->Name; }

void TPropertyEditor::GetProperties(const TGetPropProc&) {}

// For a class or component property, the ordinal is the held object's address as an integer. Any
// other non-ordinal kind throws.
std::int64_t TPropertyEditor::GetOrdValue() const {
  const TObject& first = *FComponents.front();
  if (FProp->IsOrdinal()) return FProp->GetOrd(first);
  if (FProp->Kind == TTypeKind::Class || FProp->Kind == TTypeKind::Component)
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(FProp->GetObj(first)));
  throw EPropertyError(std::string("Property ") + FProp->Name + " has no ordinal value");
}

TObject* TPropertyEditor::GetObjValue() const {
  if (FProp->Kind != TTypeKind::Class && FProp->Kind != TTypeKind::Component)
    throw EPropertyError(std::string("Property ") + FProp->Name + " holds no object");
  return FProp->GetObj(*FComponents.front());
}

std::string TPropertyEditor::GetStrValue() const {
  if (!FProp->GetStr) throw EPropertyError(std::string("Property ") + FProp->Name + " has no string value");
  return FProp->GetStr(*FComponents.front());
}

// The setter is checked once before the loop, so a missing setter throws before any component is
// written.
void TPropertyEditor::SetOrdValue(std::int64_t Value) {
  if (!FProp->SetOrd) throw EPropertyError(std::string("Property ") + FProp->Name + " takes no ordinal value");
  for (TPersistent* c : FComponents) FProp->SetOrd(*c, Value);
  Modified();
}

void TPropertyEditor::SetStrValue(const std::string& Value) {
  if (!FProp->SetStr) throw EPropertyError(std::string("Property ") + FProp->Name + " takes no string value");
  for (TPersistent* c : FComponents) FProp->SetStr(*c, Value);
  Modified();
}

// Without a designer, the change still happens but no one is told about it.
void TPropertyEditor::Modified() {
  if (FDesigner) FDesigner->Modified();
}

// ---- The standard property editors -------------------------------------------------

constinit const TPropertyEditorClass TIntegerProperty::EditorClass =
    PropertyEditorClassOf<TIntegerProperty>("TIntegerProperty");
constinit const TPropertyEditorClass TStringProperty::EditorClass =
    PropertyEditorClassOf<TStringProperty>("TStringProperty");
constinit const TPropertyEditorClass TEnumProperty::EditorClass =
    PropertyEditorClassOf<TEnumProperty>("TEnumProperty");
constinit const TPropertyEditorClass TClassProperty::EditorClass =
    PropertyEditorClassOf<TClassProperty>("TClassProperty");

TPropertyAttributes TIntegerProperty::GetAttributes() { return {paMultiSelect, paRevertable}; }

TPropertyAttributes TStringProperty::GetAttributes() { return {paMultiSelect, paRevertable}; }

// paValueList together with paSortList lets the designer offer the names from GetValues as a
// sorted list.
TPropertyAttributes TEnumProperty::GetAttributes() {
  return {paMultiSelect, paValueList, paSortList, paRevertable};
}

// A Boolean lists False and then True. An enumeration lists every name of its TEnumInfo in index
// order. Any other kind, or an enumeration without enum info, lists nothing.
void TEnumProperty::GetValues(const TGetStrProc& Proc) {
  const TPropInfo& p = *GetPropInfo();
  if (p.Kind == TTypeKind::Boolean) {
    Proc("False");
    Proc("True");
    return;
  }
  if (p.Kind == TTypeKind::Enumeration && p.Enum)
    for (int i = 0; i < p.Enum->Count; ++i) Proc(p.Enum->Names[i]);
}

// It is read-only as text because SetValue throws; the object is edited through GetProperties
// instead.
TPropertyAttributes TClassProperty::GetAttributes() { return {paMultiSelect, paSubProperties, paReadOnly}; }

// The held object's class name is shown in parentheses, e.g. "(TFont)". A null object falls back
// to the declared type's name, or to "TObject" when there is no type info.
std::string TClassProperty::GetValue() {
  const TObject* o = GetObjValue();
  const TPropInfo& p = *GetPropInfo();
  return "(" + (o ? o->ClassName() : std::string(p.Type ? p.Type->Name : "TObject")) + ")";
}

void TClassProperty::SetValue(const std::string&) {
  throw EPropertyError(std::string("Property ") + GetPropInfo()->Name + " does not take a text value");
}

void TClassProperty::GetProperties(const TGetPropProc& Proc) {
  // The sub-objects of the whole selection; a component without one (or
  // with one that is not persistent) leaves nothing to edit in common.
  std::vector<TPersistent*> objects;
  for (int i = 0; i < PropCount(); ++i) {
    auto* o = dynamic_cast<TPersistent*>(GetPropInfo()->GetObj(*GetComponent(i)));
    // A single missing or non-persistent sub-object ends the call before Proc is called even once.
    if (!o) return;
    objects.push_back(o);
  }
  // The candidates come from the first object's class, so a property that only other objects have
  // is never offered.
  const TClassInfo* cls = objects.front()->ClassType();
  for (std::size_t i = 0, n = cls->PropertyCount(); i < n; ++i) {
    const TPropInfo* sub = cls->Property(i);
    // Only the properties every object of the selection has.
    bool common = true;
    for (TPersistent* o : objects) {
      const TClassInfo* oc = o->ClassType();
      bool found = false;
      // As in the constructor, two classes share a property only when both list the same TPropInfo
      // pointer.
      for (std::size_t j = 0, m = oc->PropertyCount(); j < m && !found; ++j) found = oc->Property(j) == sub;
      common = common && found;
    }
    // Each common sub-property gets its own editor over all the sub-objects, found by the same
    // lookup as top-level properties and given the same designer.
    if (common) Proc(CreatePropertyEditor(objects, sub, Designer()));
  }
}

// ---- TComponentEditor --------------------------------------------------------------

constinit const TComponentEditorClass TComponentEditor::EditorClass =
    ComponentEditorClassOf<TComponentEditor>("TComponentEditor");
constinit const TComponentEditorClass TDefaultEditor::EditorClass =
    ComponentEditorClassOf<TDefaultEditor>("TDefaultEditor");

TComponentEditor::TComponentEditor(TComponent* AComponent, TFormDesigner* ADesigner)
    : FComponent(AComponent), FDesigner(ADesigner) {
  // The designer may be null; only the component is required.
  if (!AComponent) throw EPropertyError("A component editor needs a component");
}

void TComponentEditor::Edit() {
  // This is the default double-click action. It runs verb 0 if there is one, and the base class
  // reports none.
  if (GetVerbCount() > 0) ExecuteVerb(0);
}

void TComponentEditor::ExecuteVerb(int) {}

std::string TComponentEditor::GetVerb(int) { return {}; }

int TComponentEditor::GetVerbCount() { return 0; }

void TComponentEditor::Copy() {}

// ---- Registration ----------------------------------------------------------------

bool TPropertyType::Matches(const TPropInfo& Prop) const {
  // The kind must match exactly before any class or enum filter is looked at.
  if (Prop.Kind != Kind) return false;
  if (Kind == TTypeKind::Class || Kind == TTypeKind::Component)
    return !Class || (Prop.Type && Prop.Type->InheritsFrom(Class));
  // Enumerations and sets match by the identity of the TEnumInfo pointer, not by type name.
  if (Kind == TTypeKind::Enumeration || Kind == TTypeKind::Set) return !Enum || Prop.Enum == Enum;
  return true;
}

std::string TPropertyType::Name() const {
  // The class name is preferred, then the enum type name, then a generic name for the kind; for
  // example, a filter on TFont is named "TFont".
  if (Class) return Class->Name;
  if (Enum) return Enum->TypeName;
  switch (Kind) {
    case TTypeKind::Integer: return "Integer";
    case TTypeKind::Boolean: return "Boolean";
    case TTypeKind::String: return "string";
    case TTypeKind::Enumeration: return "enumeration";
    case TTypeKind::Set: return "set";
    case TTypeKind::Color: return "TColor";
    case TTypeKind::Class: return "class";
    case TTypeKind::Component: return "component";
    case TTypeKind::Method: return "method";
  }
  return {};
}

namespace {

// Holds one RegisterPropertyEditor call. A null ComponentClass or an empty PropertyName means the
// entry applies to any.
struct TPropertyEditorEntry {
  TPropertyType Type;
  const TClassInfo* ComponentClass;
  std::string PropertyName;
  const TPropertyEditorClass* Editor;
};
struct TComponentEditorEntry {
  const TClassInfo* ComponentClass;
  const TComponentEditorClass* Editor;
};

// All registry state for the process lives here, so UnregisterDesignTimeAll can reset it with one
// assignment.
struct TDesignTables {
  std::vector<TPalettePage> Pages;
  std::vector<const TClassInfo*> RegisteredClasses;  // by RegisterComponents, for unregistering
  std::vector<TPropertyEditorEntry> PropertyEditors;  // in registration order
  std::vector<TComponentEditorEntry> ComponentEditors;
  std::vector<TRegistration> Log;
};

TDesignTables& Tables() {
  // As a function-local static, it is built on first use, so registrations made from static
  // initialisers find it ready.
  static TDesignTables t;
  return t;
}

// Steps from Class up to Ancestor; -1 when Ancestor is not in Class's line.
int Distance(const TClassInfo* Class, const TClassInfo* Ancestor) {
  // Walks the Parent links from Class. Class itself gives 0, its direct parent gives 1, and a null
  // Class gives -1.
  int d = 0;
  for (const TClassInfo* c = Class; c; c = c->Parent, ++d)
    if (c == Ancestor) return d;
  return -1;
}

}  // namespace

void RegisterComponents(const std::string& Page, std::initializer_list<const TClassInfo*> Classes) {
  TDesignTables& t = Tables();
  // Pages keep the order in which they were first registered, and a page is created the first time
  // it is named.
  auto page = std::find_if(t.Pages.begin(), t.Pages.end(), [&](const TPalettePage& p) { return p.Name == Page; });
  if (page == t.Pages.end()) page = t.Pages.insert(t.Pages.end(), TPalettePage{Page, {}});
  for (const TClassInfo* c : Classes) {
    // A null class throws after the earlier classes of the same call have already been added, and
    // that call is not logged.
    if (!c) throw EPropertyError("RegisterComponents: no class");
    // A class already on the page is not added twice, but the log still records the call as it was
    // given.
    if (std::find(page->Classes.begin(), page->Classes.end(), c) == page->Classes.end()) page->Classes.push_back(c);
    // Only classes not yet known by name are registered and remembered, so unregistering later
    // leaves classes registered elsewhere alone.
    if (!GetClass(c->Name)) {
      RegisterClass(c);
      t.RegisteredClasses.push_back(c);
    }
  }
  TRegistration r;
  r.Kind = TRegistration::rkComponents;
  r.Page = Page;
  r.Classes.assign(Classes.begin(), Classes.end());
  t.Log.push_back(std::move(r));
}

void RegisterPropertyEditor(const TPropertyType& PropertyType, const TClassInfo* ComponentClass,
                            const std::string& PropertyName, const TPropertyEditorClass* Editor) {
  if (!Editor) throw EPropertyError("RegisterPropertyEditor: no editor class");
  TDesignTables& t = Tables();
  // Entries are not deduplicated; a repeated registration ranks later and therefore wins ties.
  t.PropertyEditors.push_back({PropertyType, ComponentClass, PropertyName, Editor});
  TRegistration r;
  r.Kind = TRegistration::rkPropertyEditor;
  r.PropertyType = PropertyType;
  r.ComponentClass = ComponentClass;
  r.PropertyName = PropertyName;
  r.PropertyEditor = Editor;
  t.Log.push_back(std::move(r));
}

void RegisterComponentEditor(const TClassInfo* ComponentClass, const TComponentEditorClass* Editor) {
  if (!ComponentClass || !Editor) throw EPropertyError("RegisterComponentEditor: no class");
  TDesignTables& t = Tables();
  t.ComponentEditors.push_back({ComponentClass, Editor});
  TRegistration r;
  r.Kind = TRegistration::rkComponentEditor;
  r.ComponentClass = ComponentClass;
  r.ComponentEditor = Editor;
  t.Log.push_back(std::move(r));
}

const std::vector<TRegistration>& Registrations() { return Tables().Log; }

void UnregisterDesignTimeAll() {
  TDesignTables& t = Tables();
  // Only the classes that RegisterComponents registered itself are unregistered. Pages, editors
  // and the log are then cleared together.
  for (const TClassInfo* c : t.RegisteredClasses) UnRegisterClass(c);
  t = TDesignTables{};
}

// Returns a copy, so callers cannot change the registered palette.
std::vector<TPalettePage> PalettePages() { return Tables().Pages; }

const TPropertyEditorClass* GetPropertyEditor(const TClassInfo* ComponentClass, const TPropInfo& Prop) {
  const TPropertyEditorEntry* best = nullptr;
  // Smaller is more specific: component class distance (any class counts as
  // farther than every ancestor), unnamed after named, property class distance.
  constexpr int Any = 1 << 20;
  // For example, an entry for the component's own class with no property name ranks (0,1,0). It
  // beats an entry for any class that names the property, which ranks (Any,0,0), because class
  // distance is compared first.
  int bestClass = 0, bestName = 0, bestType = 0;
  for (const TPropertyEditorEntry& e : Tables().PropertyEditors) {
    if (!e.Type.Matches(Prop)) continue;
    int cls = Any;
    if (e.ComponentClass) {
      // An entry tied to a class is skipped when no component class is given.
      cls = ComponentClass ? Distance(ComponentClass, e.ComponentClass) : -1;
      if (cls < 0) continue;
    }
    int name = 1;
    if (!e.PropertyName.empty()) {
      // Property names are compared without regard to case.
      if (!SameText(e.PropertyName, Prop.Name)) continue;
      name = 0;
    }
    // The closer the declared property class is to the entry's class filter, the better the rank;
    // entries without a class filter score 0.
    int type = e.Type.Class && Prop.Type ? Distance(Prop.Type, e.Type.Class) : 0;
    // Later registrations of equal rank win, hence <=.
    if (!best || std::tie(cls, name, type) <= std::tie(bestClass, bestName, bestType)) {
      best = &e;
      bestClass = cls;
      bestName = name;
      bestType = type;
    }
  }
  if (best) return best->Editor;
  // Boolean shares the enumeration editor. Kinds not listed here get the base editor.
  switch (Prop.Kind) {
    case TTypeKind::Integer: return &TIntegerProperty::EditorClass;
    case TTypeKind::String: return &TStringProperty::EditorClass;
    case TTypeKind::Boolean:
    case TTypeKind::Enumeration: return &TEnumProperty::EditorClass;
    case TTypeKind::Class: return &TClassProperty::EditorClass;
    default: return &TPropertyEditor::EditorClass;
  }
}

std::unique_ptr<TPropertyEditor> CreatePropertyEditor(const std::vector<TPersistent*>& Components,
                                                      const TPropInfo* Prop, TFormDesigner* Designer) {
  if (!Prop) throw EPropertyError("A property editor needs a property");
  // The same checks as the TPropertyEditor constructor, made before the lookup because the lookup
  // needs the first component's class.
  if (Components.empty() || !Components.front())
    throw EPropertyError(std::string("No component to edit ") + Prop->Name + " of");
  // The editor class is chosen from the first component's class only.
  return GetPropertyEditor(Components.front()->ClassType(), *Prop)->Create(Components, Prop, Designer);
}

// The nearest registered ancestor wins, ties go to the later registration, and with no match
// TDefaultEditor is used.
const TComponentEditorClass* GetComponentEditorClass(const TClassInfo* ComponentClass) {
  const TComponentEditorEntry* best = nullptr;
  int bestDistance = 0;
  for (const TComponentEditorEntry& e : Tables().ComponentEditors) {
    // A null ComponentClass gives -1 for every entry, so the default editor is returned.
    const int d = Distance(ComponentClass, e.ComponentClass);
    if (d >= 0 && (!best || d <= bestDistance)) {
      best = &e;
      bestDistance = d;
    }
  }
  return best ? best->Editor : &TDefaultEditor::EditorClass;
}

std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent* Component, TFormDesigner* Designer) {
  if (!Component) throw EPropertyError("A component editor needs a component");
  return GetComponentEditorClass(Component->ClassType())->Create(Component, Designer);
}

}  // namespace vcl
