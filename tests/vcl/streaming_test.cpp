// The stored-form writer and reader.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <vcl/Classes.h>
#include <vcl/Forms.h>
#include <vcl/Graphics.h>
#include <vcl/StdCtrls.h>

using namespace vcl;

namespace {

// The three names in KindNames are the text forms of the TKind values, in enum order, and the
// count 3 in KindInfo must match their number.
enum TKind : std::uint8_t { kdNone, kdSmall, kdLarge };
constexpr const char* KindNames[] = {"kdNone", "kdSmall", "kdLarge"};
constexpr TEnumInfo KindInfo{"TKind", KindNames, 3};
using TKinds = TSet<TKind>;

// A sub-object stored as Sub.Size and Sub.Label.
class TThingSub : public TPersistent {
  TVCL_CLASS(TThingSub, TPersistent)
  std::int32_t GetSize() const { return Size; }
  void SetSize(std::int32_t V) { Size = V; }
  const std::string& GetLabel() const { return Label; }
  void SetLabel(const std::string& V) { Label = V; }
  // Copies both stored fields from Source into this object; TThing::SetSub relies on it to change
  // the values of its owned FSub instead of replacing the pointer.
  void Assign(const TPersistent* Source) override {
    auto* s = As<TThingSub>(const_cast<TPersistent*>(Source));
    Size = s->Size;
    Label = s->Label;
  }
  // Starts at 3, the same value WithDefault gives Size below, so an unchanged Size is left out of
  // the written text and only a changed one such as 7 appears as Sub.Size.
  std::int32_t Size = 3;
  std::string Label;
};
constexpr TPropInfo ThingSubProps[] = {
    WithDefault(IntegerProp<TThingSub, &TThingSub::GetSize, &TThingSub::SetSize>("Size"), 3),
    StringProp<TThingSub, &TThingSub::GetLabel, &TThingSub::SetLabel>("Label"),
};
// The count 2 must match the two entries in ThingSubProps; entries are written under the Sub.
// prefix in that order.
constinit const TClassInfo TThingSub::ClassInfo = {"TThingSub", &TPersistent::ClassInfo, ThingSubProps, 2};

// A component with one published property of every kind; it logs the order
// of its setters and what it saw when Loaded ran.
class TThing : public TComponent {
  TVCL_CLASS(TThing, TComponent)
  explicit TThing(TComponent* AOwner) : TComponent(AOwner) { ++Alive; }
  ~TThing() override { --Alive; }
  static inline int Alive = 0;

// Each generated setter appends the property name to Log and records whether csLoading was set,
// which lets the reader test check both the order of stored values and the loading state during
// them.
#define THING_ACCESSORS(Type, Prop)                         \
  Type Get##Prop() const { return F##Prop; }                \
  void Set##Prop(Type V) {                                  \
    F##Prop = V;                                            \
    Log.push_back(#Prop);                                   \
    LoadingSeen = ComponentState().Contains(csLoading);     \
  }
  THING_ACCESSORS(std::int32_t, Count)
  THING_ACCESSORS(bool, Enabled)
  THING_ACCESSORS(TKind, Kind)
  THING_ACCESSORS(TKinds, Kinds)
  THING_ACCESSORS(TColor, Color)
#undef THING_ACCESSORS
  const std::string& GetCaption() const { return FCaption; }
  // Unlike the macro setters, this logs the call but leaves LoadingSeen unchanged.
  void SetCaption(const std::string& V) { FCaption = V; Log.push_back("Caption"); }
  TThingSub* GetSub() const { return FSub.get(); }
  // Assign copies the values, so FSub stays the single object this component owns and V remains
  // the caller's.
  void SetSub(TThingSub* V) { FSub->Assign(V); }
  TThing* GetLink() const { return FLink; }
  // FreeNotification asks V to notify this component when V is removed, so Notification below can
  // clear FLink instead of keeping a dangling pointer.
  void SetLink(TThing* V) {
    FLink = V;
    if (V) V->FreeNotification(this);
  }
  // With no setter, ReadOnly is left out when writing, and a stored ReadOnly value is rejected
  // with a read-only error.
  std::int32_t GetReadOnly() const { return 99; }

  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // Only a removal of the linked component clears the link; other notifications pass through to
    // TComponent.
    if (Operation == opRemove && AComponent == FLink) FLink = nullptr;
  }
  void Loaded() override {
    TComponent::Loaded();
    LoadedCalls++;
    // Records the link as it is when Loaded runs, so a test can check that a reference to a
    // component written later was already resolved by then.
    LinkAtLoaded = FLink;
  }
  void DefineProperties(TFiler& Filer) override {
    // Registers Blob as a binary property with a reader and a writer lambda; the last argument
    // stores it only when non-empty, and it is written as hex digits between braces, e.g. bytes 00
    // AB FF as 00ABFF.
    Filer.DefineBinaryProperty(
        "Blob", [this](const std::vector<std::uint8_t>& d) { Blob = d; }, [this] { return Blob; },
        !Blob.empty());
  }

  std::int32_t FCount = 0;
  bool FEnabled = true;
  TKind FKind = kdNone;
  TKinds FKinds;
  TColor FColor = clWhite;
  std::string FCaption;
  // Created with the component, so GetSub never returns null and the reader can fill Sub.Size and
  // Sub.Label into it.
  std::unique_ptr<TThingSub> FSub = std::make_unique<TThingSub>();
  TThing* FLink = nullptr;
  std::vector<std::uint8_t> Blob;

  std::vector<std::string> Log;
  bool LoadingSeen = false;
  int LoadedCalls = 0;
  TThing* LinkAtLoaded = nullptr;
};
// Listed after the inherited Name and Tag in this order. Count and Color have defaults and are
// left out when equal to them; Enabled, Kind and Kinds have none and are always written.
constexpr TPropInfo ThingProps[] = {
    WithDefault(IntegerProp<TThing, &TThing::GetCount, &TThing::SetCount>("Count"), 0),
    BooleanProp<TThing, &TThing::GetEnabled, &TThing::SetEnabled>("Enabled"),
    StringProp<TThing, &TThing::GetCaption, &TThing::SetCaption>("Caption"),
    EnumProp<TThing, &TThing::GetKind, &TThing::SetKind>("Kind", &KindInfo),
    SetProp<TThing, &TThing::GetKinds, &TThing::SetKinds>("Kinds", &KindInfo),
    WithDefault(ColorProp<TThing, &TThing::GetColor, &TThing::SetColor>("Color"), clWhite),
    ClassProp<TThing, TThingSub, &TThing::GetSub, &TThing::SetSub>("Sub"),
    ComponentProp<TThing, TThing, &TThing::GetLink, &TThing::SetLink>("Link"),
    IntegerProp<TThing, &TThing::GetReadOnly>("ReadOnly"),
};
// ConstructComponent lets the reader create a TThing from the class name in the text once the
// class is registered.
constinit const TClassInfo TThing::ClassInfo = {"TThing", &TComponent::ClassInfo, ThingProps,
                                                std::size(ThingProps), &ConstructComponent<TThing>};

class StreamingTest : public ::testing::Test {
protected:
  // The reader finds TThing by name only while it is registered; TearDown unregisters it so each
  // test starts from the same state.
  void SetUp() override { RegisterClass(&TThing::ClassInfo); }
  void TearDown() override {
    UnRegisterClass(&TThing::ClassInfo);
    EXPECT_EQ(TThing::Alive, 0) << "a component outlived its form";
  }
};

TEST_F(StreamingTest, PropertiesAreListedInheritedFirstInDeclarationOrder) {
  const TClassInfo& c = TThing::ClassInfo;
  // 11 is the 2 inherited properties plus the 9 in ThingProps.
  ASSERT_EQ(c.PropertyCount(), 11u);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < c.PropertyCount(); ++i) names.push_back(c.Property(i)->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag", "Count", "Enabled", "Caption", "Kind", "Kinds",
                                             "Color", "Sub", "Link", "ReadOnly"}));
  // The lookup ignores case: "caption" finds Caption at index 4, after Name, Tag, Count and
  // Enabled.
  EXPECT_EQ(c.FindProperty("caption"), c.Property(4));
}

TEST_F(StreamingTest, WriterStoresWhatTheRulesSayInDeclarationOrder) {
  TThing form(nullptr);
  form.SetName("Form1");
  auto* a = new TThing(&form);
  a->SetName("A");
  a->SetCount(-5);
  // Stored as 'it''s'#9#233: the quote is doubled, and the tab (9) and the byte 0xE9 (233) are
  // written as # codes outside the quotes.
  a->SetCaption("it's\t\xE9");
  a->SetKind(kdLarge);
  a->SetKinds(TKinds{kdSmall, kdLarge});
  // Written as $00123456, eight hex digits.
  a->SetColor(0x123456);
  a->FSub->Size = 7;
  // A link to the root is written by the root's name, Link = Form1.
  a->SetLink(&form);
  a->Blob = {0x00, 0xAB, 0xFF};
  // Defaults (Count 0, Color clWhite, Sub.Size 3) and read-only properties are
  // left out, and so are empty strings; Booleans without a default are always
  // written.
  EXPECT_EQ(WriteComponentText(form),
            "object Form1: TThing\n"
            "  Enabled = True\n"
            "  Kind = kdNone\n"
            "  Kinds = []\n"
            "  object A: TThing\n"
            "    Count = -5\n"
            "    Enabled = True\n"
            "    Caption = 'it''s'#9#233\n"
            "    Kind = kdLarge\n"
            "    Kinds = [kdSmall, kdLarge]\n"
            "    Color = $00123456\n"
            "    Sub.Size = 7\n"
            "    Link = Form1\n"
            "    Blob = {\n"
            "      00ABFF\n"
            "      }\n"
            "  end\n"
            "end\n");
}

TEST_F(StreamingTest, RoundTripKeepsEveryPublishedValue) {
  TComponent app(nullptr);
  TThing form(nullptr);
  form.SetName("Form1");
  auto* a = new TThing(&form);
  auto* b = new TThing(&form);
  a->SetName("A");
  b->SetName("B");
  // INT32_MIN checks that the most negative value survives writing and reading.
  a->SetCount(INT32_MIN);
  a->SetEnabled(false);
  // The length 17 keeps the embedded NUL: 10 characters, the NUL, 5 more, then the byte 0xFF.
  a->SetCaption(std::string("quote' nul\0 high\xFF", 17));
  a->SetKinds(TKinds{kdNone, kdLarge});
  a->SetColor(clBtnFace);
  a->FSub->Label = "sub";
  a->SetLink(b);  // a reference to a component written after it
  b->Blob.assign(100, 0x5A);

  // The copy is read with app as its owner, and each child is then compared with its source
  // property by property through their text forms.
  std::unique_ptr<TComponent> copy(ReadComponentText(WriteComponentText(form), &app));
  auto* ca = As<TThing>(copy->FindComponent("A"));
  auto* cb = As<TThing>(copy->FindComponent("B"));
  ASSERT_TRUE(ca && cb);
  EXPECT_EQ(copy->GetOwner(), &app);
  for (std::size_t i = 0; i < TThing::ClassInfo.PropertyCount(); ++i) {
    const TPropInfo& p = *TThing::ClassInfo.Property(i);
    EXPECT_EQ(GetPropText(*ca, p), GetPropText(*a, p)) << p.Name;
  }
  EXPECT_EQ(ca->FCaption, a->FCaption);
  EXPECT_EQ(ca->FSub->Label, "sub");
  EXPECT_EQ(ca->GetLink(), cb);
  EXPECT_EQ(cb->Blob, b->Blob);
}

// A stores Color before Count, the reverse of declaration order, so the Log shows that setters run
// in stored order; Link = B names a component that appears only later in the text.
TEST_F(StreamingTest, ReaderSetsStoredOrderWhileLoadingAndCallsLoadedAfterFixups) {
  std::unique_ptr<TComponent> root(ReadComponentText(
      "object F: TThing\n"
      "  object A: TThing\n"
      "    Color = clRed\n"
      "    Count = 2\n"
      "    Link = B\n"
      "  end\n"
      "  object B: TThing\n"
      "  end\n"
      "end\n",
      nullptr));
  auto* a = As<TThing>(root->FindComponent("A"));
  EXPECT_EQ(a->Log, (std::vector<std::string>{"Color", "Count"}));
  EXPECT_TRUE(a->LoadingSeen);
  EXPECT_EQ(a->LoadedCalls, 1);
  // The link was resolved before Loaded ran, and loading had ended for A afterwards; the root also
  // gets exactly one Loaded call.
  EXPECT_EQ(a->LinkAtLoaded, root->FindComponent("B"));
  EXPECT_FALSE(a->ComponentState().Contains(csLoading));
  EXPECT_EQ(As<TThing>(root.get())->LoadedCalls, 1);
}

TEST_F(StreamingTest, BadTextRaisesAReadErrorNamingTheLineAndLeavesNothingBehind) {
  const std::string head = "object F: TThing\n  object A: TThing\n";
  struct Row {
    std::string Text;
    const char* Expect;  // part of the message
  } rows[] = {
      {head + "    Count = 'x'\n  end\nend\n", "Line 3: invalid value for property Count: expected an integer"},
      {head + "    Enabled = 1\n  end\nend\n", "Line 3: invalid value for property Enabled"},
      {head + "    Kind = kdHuge\n  end\nend\n", "Line 3: invalid value for property Kind"},
      {head + "    Kinds = [kdSmall, kdHuge]\n  end\nend\n", "Line 3: invalid value for property Kinds"},
      {head + "    Colour = clRed\n  end\nend\n", "Line 3: unknown property Colour of TThing"},
      {head + "    Sub.Width = 1\n  end\nend\n", "Line 3: unknown property Sub.Width"},
      {head + "    ReadOnly = 1\n  end\nend\n", "Line 3: property ReadOnly is read-only"},
      {head + "    Sub = 1\n  end\nend\n", "Line 3: property Sub holds an object"},
      {head + "    Count = 99999999999\n  end\nend\n", "Line 3: integer out of range"},
      {head + "    Caption = 'open\n  end\nend\n", "Line 3: unterminated string"},
      {head + "    Blob = {0A1}\n  end\nend\n", "Line 3: odd number of hex digits"},
      {head + "    Link = Nobody\n  end\nend\n", "Line 3: no component named Nobody"},
      {head + "  end\n  object B: TNoSuchClass\n  end\nend\n", "Line 4: unknown class TNoSuchClass"},
      {head + "  end\n  object A: TThing\n  end\nend\n", "Line 4: A component named A already exists"},
      {head + "    Count 1\n  end\nend\n", "Line 3: expected '='"},
      {head + "  end\n", "Line 3: expected 'end', found end of text"},
      {head + "  end\nend\nend\n", "Line 5: text after the final 'end'"},
      {"object F: TThing\n  Count = 1 ~\nend\n", "Line 2: unexpected character '~'"},
      {"", "Line 1: expected 'object'"},
  };
  // For every bad text the read must throw, leave the owner with no components and leave no TThing
  // alive, so anything built before the error is freed.
  for (const Row& r : rows) {
    TComponent owner(nullptr);
    try {
      delete ReadComponentText(r.Text, &owner);
      ADD_FAILURE() << "no error for:\n" << r.Text;
    } catch (const EReadError& e) {
      EXPECT_NE(e.Message().find(r.Expect), std::string::npos) << e.Message();
    }
    EXPECT_EQ(owner.ComponentCount(), 0) << r.Expect;
    EXPECT_EQ(TThing::Alive, 0) << r.Expect;
  }
}

TEST_F(StreamingTest, DeepNestingIsAnErrorNotAStackOverflow) {
  std::string text;
  // Opens 10000 nested objects with no end; the reader must report an EReadError rather than
  // recurse until the stack runs out.
  for (int i = 0; i < 10000; ++i) text += "object A" + std::to_string(i) + ": TThing\n";
  EXPECT_THROW(delete ReadComponentText(text, nullptr), EReadError);
}

TEST_F(StreamingTest, ReadingIntoAnExistingRootCreatesItsChildrenOrNone) {
  TThing form(nullptr);
  // The existing root takes the name, values and children from the text and gets one Loaded call.
  ReadComponentTextInto("object Form1: TThing\n  Count = 4\n  object A: TThing\n  end\nend\n", form);
  EXPECT_EQ(form.GetName(), "Form1");
  EXPECT_EQ(form.GetCount(), 4);
  EXPECT_EQ(form.ComponentCount(), 1);
  EXPECT_EQ(form.LoadedCalls, 1);

  TThing other(nullptr);
  // The error inside child B must leave other with no children and no longer loading.
  EXPECT_THROW(ReadComponentTextInto("object X: TThing\n  object B: TThing\n  Bad = 1\n  end\nend\n", other),
               EReadError);
  EXPECT_EQ(other.ComponentCount(), 0);
  EXPECT_FALSE(other.ComponentState().Contains(csLoading));
  // A root whose stored class, TComponent, differs from other's class, TThing, is rejected.
  EXPECT_THROW(ReadComponentTextInto("object X: TComponent\nend\n", other), EReadError);
}

}  // namespace

TEST(NamedIntegers, FontCharsetReadsAndWritesByNameAndStillTakesNumbers) {
  TFont font;
  const TPropInfo* p = TFont::ClassInfo.FindProperty("Charset");
  ASSERT_NE(p, nullptr);
  struct Row {
    const char* In;
    int Value;
    const char* Out;   // what the property shows afterwards
  } rows[] = {
      {"DEFAULT_CHARSET", DEFAULT_CHARSET, "DEFAULT_CHARSET"},
      {"russian_charset", RUSSIAN_CHARSET, "RUSSIAN_CHARSET"},
      {"0", ANSI_CHARSET, "ANSI_CHARSET"},
      {"7", 7, "7"},   // a number without a name stays a number
  };
  for (const Row& r : rows) {
    SetPropText(font, *p, r.In);
    EXPECT_EQ(font.GetCharset(), r.Value) << r.In;
    EXPECT_EQ(GetPropText(font, *p), r.Out) << r.In;
  }
  // An unknown name raises EConvertError and leaves the previous value 7 in place.
  EXPECT_THROW(SetPropText(font, *p, "KLINGON_CHARSET"), EConvertError);
  EXPECT_EQ(font.GetCharset(), 7);
}

// Cursors are stored by name as well: a form holding "Cursor = crHandPoint"
// loads, and one written back says so rather than -21.
TEST(NamedIntegers, CursorsReadAndWriteByName) {
  // Both classes must be registered for the reader to create them from text; they are unregistered
  // before the write below.
  RegisterClasses({&TForm::ClassInfo, &TLabel::ClassInfo});
  std::unique_ptr<TComponent> root(ReadComponentText("object Form1: TForm\n"
                                                     "  Cursor = crHandPoint\n"
                                                     "  object Label1: TLabel\n"
                                                     "    Cursor = 5\n"
                                                     "  end\n"
                                                     "end\n",
                                                     nullptr));
  const char* unknown = "object Form2: TForm\n  Cursor = crKlingon\nend\n";
  // Through the reader an unknown cursor name raises EReadError, whereas SetPropText raised
  // EConvertError for an unknown charset name.
  EXPECT_THROW(std::unique_ptr<TComponent>(ReadComponentText(unknown, nullptr)), EReadError);
  UnRegisterClass(&TLabel::ClassInfo);
  UnRegisterClass(&TForm::ClassInfo);
  auto* form = As<TForm>(root.get());
  auto* label = As<TLabel>(form->FindComponent("Label1"));
  EXPECT_EQ(form->GetCursor(), crHandPoint);
  EXPECT_EQ(label->GetCursor(), 5);   // a cursor without a name stays a number
  const std::string text = WriteComponentText(*form);
  // The written text must keep the name for crHandPoint and the plain number 5 for the label.
  for (const char* line : {"  Cursor = crHandPoint\n", "    Cursor = 5\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
}
