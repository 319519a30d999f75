// The design-time interface on classes of its own: which editor the lookup
// picks for a property or a component, what the standard editors read and
// write across a selection, and the palette and registration tables.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <vcl/DsgnIntf.h>
#include <vcl/Graphics.h>

using namespace vcl;

namespace {

// A component with one property of each kind the tests need: an integer, a string, two class
// properties and a Boolean. It exposes them through SampleProps below.
class TSample : public TComponent {
  TVCL_CLASS(TSample, TComponent)
  using TComponent::TComponent;
  std::int32_t GetNumber() const { return FNumber; }
  void SetNumber(std::int32_t V) { FNumber = V; }
  std::string GetText() const { return FText; }
  void SetText(const std::string& V) { FText = V; }
  TBitmap* GetPic() const { return FPic.get(); }
  TFont* GetFont() const { return FFont.get(); }
  bool GetFlag() const { return FFlag; }
  void SetFlag(bool V) { FFlag = V; }

  std::int32_t FNumber = 0;
  std::string FText;
  bool FFlag = false;
  // The sample owns its bitmap and font, so GetPic and GetFont always return an object for the
  // class editor and its sub-properties to read. Both are freed with the sample.
  std::unique_ptr<TBitmap> FPic = std::make_unique<TBitmap>();
  std::unique_ptr<TFont> FFont = std::make_unique<TFont>();
};
// Adds nothing of its own. It is the descendant that shows an ancestor's registration reaching a
// child, and a child's registration not reaching its parent.
class TSampleChild : public TSample {
  TVCL_CLASS(TSampleChild, TSample)
  using TSample::TSample;
};
// Shares only TComponent with TSample, so a registration made for TSample or one of its properties
// must miss it.
class TOther : public TComponent {
  TVCL_CLASS(TOther, TComponent)
  using TComponent::TComponent;
};

// Pic's TBitmap lies under TGraphic while Font's TFont does not. That lets the lookup cases show a
// class-type registration covering descendants but not other classes.
constexpr TPropInfo SampleProps[] = {
    IntegerProp<TSample, &TSample::GetNumber, &TSample::SetNumber>("Number"),
    StringProp<TSample, &TSample::GetText, &TSample::SetText>("Text"),
    ClassProp<TSample, TBitmap, &TSample::GetPic>("Pic"),
    ClassProp<TSample, TFont, &TSample::GetFont>("Font"),
    BooleanProp<TSample, &TSample::GetFlag, &TSample::SetFlag>("Flag"),
};
// Chains to TComponent's info and carries the property table with its count.
constinit const TClassInfo TSample::ClassInfo = {"TSample", &TComponent::ClassInfo, SampleProps,
                                                 std::size(SampleProps), nullptr};
// Lists no properties of its own. FindProperty on TSampleChild reaches "Text" only through the
// parent link to TSample's info, which the lookup cases rely on.
constinit const TClassInfo TSampleChild::ClassInfo = {"TSampleChild", &TSample::ClassInfo};
constinit const TClassInfo TOther::ClassInfo = {"TOther", &TComponent::ClassInfo};

// Editors that differ only by name, for telling registrations apart.
template <int N>
class TMark : public TStringProperty {
public:
  using TStringProperty::TStringProperty;
  // Each instantiation gets its own descriptor, and the lookup test compares that descriptor's
  // Name.
  static const TPropertyEditorClass EditorClass;
};
// N picks the name: 1 gives "Mark1", 2 "Mark2", 3 "Mark3", and any other N, such as 4, gives
// "Mark4".
template <int N>
const TPropertyEditorClass TMark<N>::EditorClass = PropertyEditorClassOf<TMark<N>>(
    N == 1 ? "Mark1" : N == 2 ? "Mark2" : N == 3 ? "Mark3" : "Mark4");

// Has one verb. ExecuteVerb records its index in the static Ran, so a test can see which verbs a
// double-click ran, whichever editor instance ran them.
class TVerbEditor : public TComponentEditor {
  TVCL_COMPONENT_EDITOR(TVerbEditor, TComponentEditor)
  int GetVerbCount() override { return 1; }
  std::string GetVerb(int) override { return "&Run"; }
  void ExecuteVerb(int Index) override { Ran.push_back(Index); }
  // Shared by TVerbEditor and TChildEditor, which inherits ExecuteVerb. The test clears it before
  // counting.
  static inline std::vector<int> Ran;
};
constinit const TComponentEditorClass TVerbEditor::EditorClass = ComponentEditorClassOf<TVerbEditor>("TVerbEditor");
// Only its descriptor name differs from TVerbEditor's. Lookup results can tell the two apart,
// while Edit still appends to the same Ran.
class TChildEditor : public TVerbEditor {
  TVCL_COMPONENT_EDITOR(TChildEditor, TVerbEditor)
};
constinit const TComponentEditorClass TChildEditor::EditorClass =
    ComponentEditorClassOf<TChildEditor>("TChildEditor");

// One RegisterPropertyEditor call as data. In the cases a null Class matches any class and an
// empty Name matches any property.
struct TRegistrationRow {
  TPropertyType Type;
  const TClassInfo* Class;
  const char* Name;
  const TPropertyEditorClass* Editor;
};

// Clearing the global tables on both sides keeps registrations from one test out of every other.
class DesignInterfaceTest : public ::testing::Test {
protected:
  void SetUp() override { UnregisterDesignTimeAll(); }
  void TearDown() override { UnregisterDesignTimeAll(); }
};

TEST_F(DesignInterfaceTest, PropertyEditorLookupPicksTheMostSpecificRegistration) {
  const auto* m1 = &TMark<1>::EditorClass;
  const auto* m2 = &TMark<2>::EditorClass;
  const auto* m3 = &TMark<3>::EditorClass;
  struct Case {
    const char* What;
    std::vector<TRegistrationRow> Regs;
    const TClassInfo* Class;
    const char* Prop;
    const char* Expected;
  };
  const TClassInfo* S = &TSample::ClassInfo;
  const TClassInfo* C = &TSampleChild::ClassInfo;
  // Rank is checked case by case. In "ancestor beats any class", TSample with no name (m1) wins
  // over any class named "Text" (m2) for TSampleChild, so the class match outranks the name match.
  // In "later wins at equal rank", "text" matches "Text" just as well, so the name match ignores
  // case and the later m2 wins.
  const Case cases[] = {
      {"no registration: integer default", {}, S, "Number", "TIntegerProperty"},
      {"no registration: string default", {}, S, "Text", "TStringProperty"},
      {"no registration: class default", {}, S, "Pic", "TClassProperty"},
      {"no registration: Boolean default", {}, S, "Flag", "TEnumProperty"},
      {"exact class beats ancestor, either order", {{StringType(), C, "Text", m1}, {StringType(), S, "Text", m2}}, C,
       "Text", "Mark1"},
      {"ancestor beats any class", {{StringType(), S, "", m1}, {StringType(), nullptr, "Text", m2}}, C, "Text",
       "Mark1"},
      {"named beats unnamed, either order", {{StringType(), S, "Text", m1}, {StringType(), S, "", m2}}, S, "Text",
       "Mark1"},
      {"later wins at equal rank", {{StringType(), S, "Text", m1}, {StringType(), S, "text", m2}}, S, "Text", "Mark2"},
      {"a child's registration does not reach its parent", {{StringType(), C, "Text", m1}}, S, "Text",
       "TStringProperty"},
      {"another name does not match", {{StringType(), S, "Other", m1}}, S, "Text", "TStringProperty"},
      {"another kind does not match", {{StringType(), S, "Number", m1}}, S, "Number", "TIntegerProperty"},
      {"unrelated class does not match", {{StringType(), &TOther::ClassInfo, "", m1}}, S, "Text",
       "TStringProperty"},
      {"a class type covers descendants", {{PropertyTypeOf<TGraphic>(), S, "", m1}}, S, "Pic", "Mark1"},
      {"nearer property class wins",
       {{PropertyTypeOf<TBitmap>(), S, "", m2}, {PropertyTypeOf<TGraphic>(), S, "", m1}}, S, "Pic", "Mark2"},
      {"a class type does not cover other classes", {{PropertyTypeOf<TBitmap>(), S, "", m3}}, S, "Font",
       "TClassProperty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Each row starts from empty tables, so one row's registrations cannot decide another's
    // result.
    UnregisterDesignTimeAll();
    for (const TRegistrationRow& r : c.Regs) RegisterPropertyEditor(r.Type, r.Class, r.Name, r.Editor);
    // Every Prop in the table exists in SampleProps, so FindProperty never returns null here.
    EXPECT_STREQ(GetPropertyEditor(c.Class, *c.Class->FindProperty(c.Prop))->Name, c.Expected);
  }
}

TEST_F(DesignInterfaceTest, ComponentEditorLookupAndTheDefaultEditor) {
  // Root owns the three components and frees them when it leaves scope, hence the plain new.
  TComponent root(nullptr);
  auto* sample = new TSample(&root);
  auto* child = new TSampleChild(&root);
  auto* other = new TOther(&root);

  // The child's editor is registered first, yet TSample still gets TVerbEditor and the child keeps
  // TChildEditor. A class with no registration falls back to TDefaultEditor.
  RegisterComponentEditor(&TSampleChild::ClassInfo, &TChildEditor::EditorClass);
  RegisterComponentEditor(&TSample::ClassInfo, &TVerbEditor::EditorClass);
  EXPECT_STREQ(GetComponentEditorClass(&TSample::ClassInfo)->Name, "TVerbEditor");
  EXPECT_STREQ(GetComponentEditorClass(&TSampleChild::ClassInfo)->Name, "TChildEditor");
  EXPECT_STREQ(GetComponentEditorClass(&TOther::ClassInfo)->Name, "TDefaultEditor");

  // A double-click runs verb 0 where there is one, nothing where there is none.
  TVerbEditor::Ran.clear();
  // The editor is built for one component and bound to it, as Component() shows.
  auto editor = GetComponentEditor(sample);
  EXPECT_EQ(editor->Component(), sample);
  editor->Edit();
  EXPECT_EQ(TVerbEditor::Ran, std::vector<int>{0});
  // The child's editor inherits ExecuteVerb, so its Edit appends a second 0.
  GetComponentEditor(child)->Edit();
  EXPECT_EQ(TVerbEditor::Ran, (std::vector<int>{0, 0}));

  // The default editor has no verbs: index 0 reads as empty, and Edit and ExecuteVerb change
  // nothing, so Ran keeps two entries.
  auto none = GetComponentEditor(other);
  EXPECT_EQ(none->GetVerbCount(), 0);
  EXPECT_EQ(none->GetVerb(0), "");
  none->Edit();
  none->ExecuteVerb(0);
  EXPECT_EQ(TVerbEditor::Ran.size(), 2u);
  EXPECT_THROW(GetComponentEditor(nullptr), EPropertyError);
}

// Counts Modified calls, so a test can see how often one SetValue reports a change.
struct TCountingDesigner : TFormDesigner {
  int Count = 0;
  void Modified() override { ++Count; }
};

TEST_F(DesignInterfaceTest, StandardEditorsReadTheFirstAndWriteTheWholeSelection) {
  TComponent root(nullptr);
  auto* a = new TSample(&root);
  auto* b = new TSampleChild(&root);
  a->SetNumber(7);
  b->SetNumber(9);
  TCountingDesigner designer;
  // a and b are of different classes that share Number through inheritance, so one editor spans
  // both.
  const std::vector<TPersistent*> both{a, b};

  auto number = CreatePropertyEditor(both, TSample::ClassInfo.FindProperty("Number"), &designer);
  // Reads come from the first selected object only: a's 7, never b's 9.
  EXPECT_EQ(number->GetValue(), "7");
  EXPECT_EQ(number->GetOrdValue(), 7);
  EXPECT_EQ(number->PropCount(), 2);
  // A write reaches every selected object but calls Modified once for the whole selection.
  number->SetValue("14400");
  EXPECT_EQ(a->GetNumber(), 14400);
  EXPECT_EQ(b->GetNumber(), 14400);
  EXPECT_EQ(designer.Count, 1);
  // A value that is not a number throws EConvertError and leaves both numbers at 14400.
  EXPECT_THROW(number->SetValue("fast"), EConvertError);
  EXPECT_EQ(a->GetNumber(), 14400);

  // No designer is passed here; the write still reaches the selection.
  auto text = CreatePropertyEditor(both, TSample::ClassInfo.FindProperty("Text"));
  text->SetValue("ab c");
  EXPECT_EQ(b->GetText(), "ab c");
  // A string has no ordinal, so GetOrdValue throws.
  EXPECT_THROW(text->GetOrdValue(), EPropertyError);

  std::vector<std::string> flags;
  // Booleans use TEnumProperty, which lists "False" before "True".
  auto flag = CreatePropertyEditor(both, TSample::ClassInfo.FindProperty("Flag"));
  flag->GetValues([&](const std::string& v) { flags.push_back(v); });
  EXPECT_EQ(flags, (std::vector<std::string>{"False", "True"}));

  // A class property: its object's address as the ordinal, the class name
  // as the text, no typed value, and the object's properties below it.
  auto font = CreatePropertyEditor(both, TSample::ClassInfo.FindProperty("Font"));
  // Again the first selected object decides: the ordinal is a's font address.
  EXPECT_EQ(font->GetOrdValue(), static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(a->GetFont())));
  EXPECT_EQ(font->GetValue(), "(TFont)");
  EXPECT_TRUE(font->GetAttributes().Contains(paSubProperties));
  EXPECT_THROW(font->SetValue("x"), EPropertyError);
  std::vector<std::string> subs;
  std::unique_ptr<TPropertyEditor> size;
  // Each sub-editor arrives by unique_ptr. The callback keeps "Size" by moving it out; the others
  // are destroyed when the callback returns.
  font->GetProperties([&](std::unique_ptr<TPropertyEditor> e) {
    subs.push_back(e->GetName());
    if (e->GetName() == "Size") size = std::move(e);
  });
  // The expected list is in alphabetical order.
  EXPECT_EQ(subs, (std::vector<std::string>{"Charset", "Color", "Height", "Name", "Size", "Style"}));
  ASSERT_TRUE(size);
  // The sub-editor spans both selected fonts, so size 20 reaches a's and b's.
  size->SetValue("20");
  EXPECT_EQ(a->GetFont()->GetSize(), 20);
  EXPECT_EQ(b->GetFont()->GetSize(), 20);
}

TEST_F(DesignInterfaceTest, EditorsRefuseASelectionTheyCannotEdit) {
  TComponent root(nullptr);
  auto* sample = new TSample(&root);
  auto* other = new TOther(&root);
  const TPropInfo* text = TSample::ClassInfo.FindProperty("Text");
  // Each of these throws: an empty selection, a null entry, a selection that includes an object
  // lacking the property, and a null property.
  EXPECT_THROW(CreatePropertyEditor({}, text), EPropertyError);
  EXPECT_THROW(CreatePropertyEditor({sample, nullptr}, text), EPropertyError);
  // Another class's getter must never run on an object without the property.
  EXPECT_THROW(CreatePropertyEditor({sample, other}, text), EPropertyError);
  EXPECT_THROW(CreatePropertyEditor({sample}, nullptr), EPropertyError);
}

TEST_F(DesignInterfaceTest, PalettePagesTheLogAndUnregistering) {
  // Page One gets TSample and TOther, then TOther again with TSampleChild. The page keeps each
  // class once, in the order first registered: TSample, TOther, TSampleChild. Pages follow the
  // same rule, One before Two.
  RegisterComponents("One", {&TSample::ClassInfo, &TOther::ClassInfo});
  RegisterComponents("Two", {&TSampleChild::ClassInfo});
  RegisterComponents("One", {&TOther::ClassInfo, &TSampleChild::ClassInfo});
  RegisterComponentEditor(&TSample::ClassInfo, &TVerbEditor::EditorClass);
  RegisterPropertyEditor(StringType(), &TSample::ClassInfo, "Text", &TMark<4>::EditorClass);

  const std::vector<TPalettePage> pages = PalettePages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].Name, "One");
  EXPECT_EQ(pages[0].Classes,
            (std::vector<const TClassInfo*>{&TSample::ClassInfo, &TOther::ClassInfo, &TSampleChild::ClassInfo}));
  EXPECT_EQ(pages[1].Classes, std::vector<const TClassInfo*>{&TSampleChild::ClassInfo});
  // Palette classes can be read from stored forms by name.
  EXPECT_EQ(GetClass("TSample"), &TSample::ClassInfo);

  // The log keeps every call, duplicates included: three component calls, one component editor and
  // one property editor make 5. Entry 2 is the second "One" call with its two classes.
  ASSERT_EQ(Registrations().size(), 5u);
  EXPECT_EQ(Registrations()[2].Kind, TRegistration::rkComponents);
  EXPECT_EQ(Registrations()[2].Classes.size(), 2u);
  EXPECT_EQ(Registrations()[3].Kind, TRegistration::rkComponentEditor);
  EXPECT_EQ(Registrations()[4].PropertyName, "Text");

  // One call empties the palette, the log and the lookup by class name. Editor lookups then fall
  // back to the defaults.
  UnregisterDesignTimeAll();
  EXPECT_TRUE(PalettePages().empty());
  EXPECT_TRUE(Registrations().empty());
  EXPECT_EQ(GetClass("TSample"), nullptr);
  EXPECT_STREQ(GetComponentEditorClass(&TSample::ClassInfo)->Name, "TDefaultEditor");
  EXPECT_STREQ(GetPropertyEditor(&TSample::ClassInfo, *TSample::ClassInfo.FindProperty("Text"))->Name,
               "TStringProperty");
}

}  // namespace
