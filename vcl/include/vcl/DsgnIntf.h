// The design-time interface: property editors, component editors, and the
// registrations through which a package puts its components on the palette
// and attaches editors to them.
//
// A design environment (the object inspector, the form designer) asks
// GetPropertyEditor / CreatePropertyEditor which editor serves a published
// property of the selected components, and GetComponentEditor which editor
// serves a component on the form. A package's Register procedure fills the
// tables with RegisterComponents, RegisterPropertyEditor and
// RegisterComponentEditor. Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "TypInfo.h"

namespace vcl {

// What the object inspector offers for a property.
enum TPropertyAttribute : std::uint8_t {
  paValueList,      // a drop-down list of values (GetValues)
  paSubProperties,  // the property expands into sub-properties (GetProperties)
  paDialog,         // an ellipsis button that calls Edit
  paMultiSelect,    // stays editable while several components are selected
  paAutoUpdate,     // SetValue is applied at each change of the text, not on Enter
  paSortList,       // the value list is shown sorted
  paReadOnly,       // the text cannot be edited
  paRevertable,     // the property can be reverted to its inherited value
};
using TPropertyAttributes = TSet<TPropertyAttribute>;
extern const TEnumInfo PropertyAttributeInfo;

class EPropertyError : public Exception { using Exception::Exception; };

// The form designer an editor works for. An editor calls Modified after it
// changed a component, so that the designer can mark the form changed and
// repaint it. Editors may be made without one (null).
class TFormDesigner {
public:
  virtual ~TFormDesigner() = default;
  virtual void Modified() {}
};

class TPropertyEditor;
class TComponentEditor;

// C++ has no class references; an editor "class" is this constant
// descriptor: the editor's name and a factory. Each editor class declares one
// with TVCL_PROPERTY_EDITOR / TVCL_COMPONENT_EDITOR and defines it with
// PropertyEditorClassOf / ComponentEditorClassOf.
struct TPropertyEditorClass {
  const char* Name;
  std::unique_ptr<TPropertyEditor> (*Create)(const std::vector<TPersistent*>& Components, const TPropInfo* Prop,
                                             TFormDesigner* Designer);
};
struct TComponentEditorClass {
  const char* Name;
  std::unique_ptr<TComponentEditor> (*Create)(TComponent* Component, TFormDesigner* Designer);
};

namespace detail {
template <class E>
std::unique_ptr<TPropertyEditor> NewPropertyEditor(const std::vector<TPersistent*>& Components, const TPropInfo* Prop,
                                                   TFormDesigner* Designer) {
  return std::make_unique<E>(Components, Prop, Designer);
}
template <class E>
std::unique_ptr<TComponentEditor> NewComponentEditor(TComponent* Component, TFormDesigner* Designer) {
  return std::make_unique<E>(Component, Designer);
}
}  // namespace detail

template <class E>
constexpr TPropertyEditorClass PropertyEditorClassOf(const char* Name) {
  return {Name, &detail::NewPropertyEditor<E>};
}
template <class E>
constexpr TComponentEditorClass ComponentEditorClassOf(const char* Name) {
  return {Name, &detail::NewComponentEditor<E>};
}
// The descriptor of an editor class: EditorClassOf<TBaudRateProperty>().
template <class E>
constexpr auto EditorClassOf() {
  return &E::EditorClass;
}

// Declares an editor class's descriptor and takes over its parent's
// constructors. Put it first in the class body; it leaves the access at
// public. The definition is
//   constinit const vcl::TPropertyEditorClass TFoo::EditorClass =
//       vcl::PropertyEditorClassOf<TFoo>("TFoo");
#define TVCL_PROPERTY_EDITOR(Class, Parent)                                           \
public:                                                                               \
  using inherited = Parent;                                                           \
  using inherited::inherited;                                                         \
  static const ::vcl::TPropertyEditorClass EditorClass;                               \
  const ::vcl::TPropertyEditorClass* EditorType() const override { return &EditorClass; }

#define TVCL_COMPONENT_EDITOR(Class, Parent)                                          \
public:                                                                               \
  using inherited = Parent;                                                           \
  using inherited::inherited;                                                         \
  static const ::vcl::TComponentEditorClass EditorClass;                              \
  const ::vcl::TComponentEditorClass* EditorType() const override { return &EditorClass; }

// ---- Property editors ----------------------------------------------------------

// Edits one published property of a selection of components. The first
// component of the selection is the one whose value is shown; a new value
// goes to every component of the selection.
class TPropertyEditor {
public:
  using TGetStrProc = std::function<void(const std::string&)>;
  using TGetPropProc = std::function<void(std::unique_ptr<TPropertyEditor>)>;
  static const TPropertyEditorClass EditorClass;

  // Components must not be empty and Prop must be a property of each of them
  // (EPropertyError otherwise). The editor keeps the pointers, not the objects.
  TPropertyEditor(const std::vector<TPersistent*>& Components, const TPropInfo* Prop,
                  TFormDesigner* Designer = nullptr);
  virtual ~TPropertyEditor() = default;
  TPropertyEditor(const TPropertyEditor&) = delete;
  TPropertyEditor& operator=(const TPropertyEditor&) = delete;

  virtual const TPropertyEditorClass* EditorType() const { return &EditorClass; }

  // The base: paMultiSelect and paRevertable, as the plain editors report,
  // so that an editor adding to them keeps several selected components editable.
  virtual TPropertyAttributes GetAttributes();
  // Calls Proc once per suggested value, in list order. The base suggests none.
  virtual void GetValues(const TGetStrProc& Proc);
  // The property's text on the first component (GetPropText).
  virtual std::string GetValue();
  // Sets the text on every component of the selection (SetPropText; an
  // EConvertError leaves the components not yet reached unchanged), then
  // tells the designer.
  virtual void SetValue(const std::string& Value);
  // Runs the property's dialog (paDialog). The base does nothing.
  virtual void Edit();
  // The property's name as the inspector lists it.
  virtual std::string GetName() const;
  // Calls Proc with an editor per sub-property (paSubProperties). The base has none.
  virtual void GetProperties(const TGetPropProc& Proc);

  // The first component's value as an ordinal. A class or component property
  // gives its object's address as an integer (0 for none); a string property
  // raises EPropertyError.
  std::int64_t GetOrdValue() const;
  // The object a class or component property holds on the first component.
  TObject* GetObjValue() const;
  std::string GetStrValue() const;
  // Set on every component of the selection, then tell the designer.
  void SetOrdValue(std::int64_t Value);
  void SetStrValue(const std::string& Value);

  TPersistent* GetComponent(int Index) const { return FComponents.at(static_cast<std::size_t>(Index)); }
  int PropCount() const { return static_cast<int>(FComponents.size()); }
  const TPropInfo* GetPropInfo() const { return FProp; }
  TFormDesigner* Designer() const { return FDesigner; }

protected:
  // Tells the designer (when there is one) that the components changed.
  void Modified();

private:
  std::vector<TPersistent*> FComponents;
  const TPropInfo* FProp;
  TFormDesigner* FDesigner;
};

// Integers: the text is the number (or a named value of the property); any
// number is passed on to the property as typed.
class TIntegerProperty : public TPropertyEditor {
  TVCL_PROPERTY_EDITOR(TIntegerProperty, TPropertyEditor)
  TPropertyAttributes GetAttributes() override;  // paMultiSelect, paRevertable
};

// Strings: the text is passed through.
class TStringProperty : public TPropertyEditor {
  TVCL_PROPERTY_EDITOR(TStringProperty, TPropertyEditor)
  TPropertyAttributes GetAttributes() override;  // paMultiSelect, paRevertable
};

// Enumerations and Booleans: a sorted drop-down list of the element names
// ("False", "True" for a Boolean).
class TEnumProperty : public TPropertyEditor {
  TVCL_PROPERTY_EDITOR(TEnumProperty, TPropertyEditor)
  TPropertyAttributes GetAttributes() override;  // paMultiSelect, paValueList, paSortList, paRevertable
  void GetValues(const TGetStrProc& Proc) override;
};

// Sub-objects (a TBitmap, a TFont): the value reads "(TBitmap)" and cannot
// be typed; the object's own published properties are sub-properties, each
// with the editor the lookup gives for it.
class TClassProperty : public TPropertyEditor {
  TVCL_PROPERTY_EDITOR(TClassProperty, TPropertyEditor)
  TPropertyAttributes GetAttributes() override;  // paMultiSelect, paSubProperties, paReadOnly
  // "(ClassName)" of the first component's object, "(TDeclared)" when it has none.
  std::string GetValue() override;
  // EPropertyError: a class property takes no text.
  void SetValue(const std::string& Value) override;
  void GetProperties(const TGetPropProc& Proc) override;
};

// ---- Component editors -----------------------------------------------------

// Adds commands (verbs) to a component's context menu in the form designer
// and answers a double-click on it (Edit).
class TComponentEditor {
public:
  static const TComponentEditorClass EditorClass;

  TComponentEditor(TComponent* AComponent, TFormDesigner* ADesigner = nullptr);
  virtual ~TComponentEditor() = default;
  TComponentEditor(const TComponentEditor&) = delete;
  TComponentEditor& operator=(const TComponentEditor&) = delete;

  virtual const TComponentEditorClass* EditorType() const { return &EditorClass; }

  // A double-click: runs verb 0 when there is one.
  virtual void Edit();
  // Runs verb Index; the base has none.
  virtual void ExecuteVerb(int Index);
  // The menu text of verb Index ('&' marks the accelerator); the base: "".
  virtual std::string GetVerb(int Index);
  virtual int GetVerbCount();
  // Copies the component to the clipboard in some form of its own; the base
  // does nothing.
  virtual void Copy();

  TComponent* Component() const { return FComponent; }
  TFormDesigner* Designer() const { return FDesigner; }

private:
  TComponent* FComponent;
  TFormDesigner* FDesigner;
};

// The editor of components that registered none: no verbs, Edit does nothing.
class TDefaultEditor : public TComponentEditor {
  TVCL_COMPONENT_EDITOR(TDefaultEditor, TComponentEditor)
};

// ---- Registration --------------------------------------------------------------

// The type of property an editor is registered for: a kind, and for class
// properties the class (which also covers its descendants), for enumerations
// optionally the enumeration (null: any).
struct TPropertyType {
  TTypeKind Kind = TTypeKind::Integer;
  const TClassInfo* Class = nullptr;
  const TEnumInfo* Enum = nullptr;

  bool operator==(const TPropertyType&) const = default;
  // True when a property with Prop's type is of this type.
  bool Matches(const TPropInfo& Prop) const;
  std::string Name() const;  // "Integer", "string", "TBitmap", the enumeration's name
};
constexpr TPropertyType IntegerType() { return {TTypeKind::Integer}; }
constexpr TPropertyType StringType() { return {TTypeKind::String}; }
constexpr TPropertyType KindType(TTypeKind Kind) { return {Kind}; }
template <class T>
constexpr TPropertyType PropertyTypeOf() {
  return {TTypeKind::Class, &T::ClassInfo};
}

// Puts Classes on the palette page Page (created after the existing pages
// when new), after the classes already there; a class already on the page
// stays where it is. The classes are also registered for stored forms.
void RegisterComponents(const std::string& Page, std::initializer_list<const TClassInfo*> Classes);
// Editor serves properties of type PropertyType named PropertyName (empty:
// any name; compared ASCII case-insensitively) of ComponentClass and its
// descendants (null: of any class).
void RegisterPropertyEditor(const TPropertyType& PropertyType, const TClassInfo* ComponentClass,
                            const std::string& PropertyName, const TPropertyEditorClass* Editor);
// Editor serves components of ComponentClass and its descendants.
void RegisterComponentEditor(const TClassInfo* ComponentClass, const TComponentEditorClass* Editor);

// Every registration call since the last UnregisterDesignTimeAll, in order,
// with its arguments.
struct TRegistration {
  enum TKind : std::uint8_t { rkComponents, rkPropertyEditor, rkComponentEditor };
  TKind Kind = rkComponents;
  std::string Page;                          // rkComponents
  std::vector<const TClassInfo*> Classes;    // rkComponents
  TPropertyType PropertyType;                // rkPropertyEditor
  const TClassInfo* ComponentClass = nullptr;  // rkPropertyEditor, rkComponentEditor
  std::string PropertyName;                  // rkPropertyEditor
  const TPropertyEditorClass* PropertyEditor = nullptr;
  const TComponentEditorClass* ComponentEditor = nullptr;
};
const std::vector<TRegistration>& Registrations();

// Removes every palette page, every editor registration and the log, and
// unregisters the classes RegisterComponents registered. A design
// environment calls it before it unloads a package.
void UnregisterDesignTimeAll();

struct TPalettePage {
  std::string Name;
  std::vector<const TClassInfo*> Classes;
};
// The pages in the order they were first registered, each with its classes.
std::vector<TPalettePage> PalettePages();

// The editor class for property Prop of a component of ComponentClass: of
// the registrations that fit (type, component class or an ancestor, name),
// the most specific one. A registration for the class itself beats one for
// an ancestor, which beats one for any class; then a named registration
// beats an unnamed one; then one for a nearer property class beats one for
// an ancestor class; then the later registration wins. With none, the
// default editor of the property's kind: TIntegerProperty, TStringProperty,
// TEnumProperty (enumerations, Booleans), TClassProperty, or TPropertyEditor.
const TPropertyEditorClass* GetPropertyEditor(const TClassInfo* ComponentClass, const TPropInfo& Prop);
// The editor for Prop of the selection, looked up with the first component's class.
std::unique_ptr<TPropertyEditor> CreatePropertyEditor(const std::vector<TPersistent*>& Components,
                                                      const TPropInfo* Prop, TFormDesigner* Designer = nullptr);

// The editor class registered for the nearest class of ComponentClass's
// line (the later of two for the same class), else TDefaultEditor.
const TComponentEditorClass* GetComponentEditorClass(const TClassInfo* ComponentClass);
// An editor for Component from its class's registration.
std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent* Component, TFormDesigner* Designer = nullptr);

}  // namespace vcl
