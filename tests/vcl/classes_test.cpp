// Components: ownership, names, notifications, free notifications.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vcl/Classes.h>

using namespace vcl;

namespace {

// Records every notification it receives.
class TWatcher : public TComponent {
public:
  using TComponent::TComponent;
  // One received notification, stored in arrival order so a test can read the latest with back()
  // or index into the sequence.
  struct Event {
    TComponent* Subject;
    TOperation Op;
  };
  std::vector<Event> Events;
  TComponent* Held = nullptr;  // a reference cleared on opRemove, as components do
  // Calls the base first so the default handling still runs, then records the call. Held is
  // cleared only when the removed component is the one held, so other removals leave it alone.
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    Events.push_back({AComponent, Operation});
    if (Operation == opRemove && AComponent == Held) Held = nullptr;
  }
};

// The owner lists its children in creation order. Deleting a child takes it off that list, which
// moves b to index 0, and tells the remaining sibling with opRemove.
TEST(ComponentTest, OwnerFreesWhatItOwnsAndChildrenLeaveTheirOwner) {
  auto* owner = new TComponent(nullptr);
  auto* a = new TWatcher(owner);
  auto* b = new TWatcher(owner);
  ASSERT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(owner->Components(0), a);
  EXPECT_EQ(a->GetOwner(), owner);

  delete a;
  ASSERT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(owner->Components(0), b);
  // b saw its sibling's removal through the owner.
  ASSERT_FALSE(b->Events.empty());
  EXPECT_EQ(b->Events.back().Op, opRemove);
  delete owner;  // frees b; ASan reports a leak or double free otherwise
}

// owner lives on the stack, so its destructor frees first and second. owner sees two inserts and
// first sees one, for second only, so a component is not told of its own insertion.
TEST(ComponentTest, InsertionReachesOwnerAndSiblings) {
  TWatcher owner(nullptr);
  auto* first = new TWatcher(&owner);
  auto* second = new TComponent(&owner);
  ASSERT_EQ(owner.Events.size(), 2u);
  EXPECT_EQ(owner.Events[1].Subject, second);
  EXPECT_EQ(owner.Events[1].Op, opInsert);
  ASSERT_EQ(first->Events.size(), 1u);
  EXPECT_EQ(first->Events[0].Subject, second);
}

// The two forms own holder and target separately, so only FreeNotification links them.
TEST(ComponentTest, FreeNotificationReachesAComponentOfAnotherOwner) {
  TComponent formA(nullptr), formB(nullptr);
  auto* holder = new TWatcher(&formA);
  auto* target = new TComponent(&formB);
  holder->Held = target;
  target->FreeNotification(holder);
  // Freeing target sends opRemove to holder, which clears Held.
  delete target;
  EXPECT_EQ(holder->Held, nullptr);

  // The other way round: the holder goes first; the target must not keep a
  // dangling entry (ASan catches a use after free when it is freed).
  auto* target2 = new TComponent(&formB);
  target2->FreeNotification(holder);
  // holder goes first, so target2 must drop its link to it. Otherwise its own deletion would
  // notify freed memory.
  delete holder;
  delete target2;
}

// Names compare case-insensitively, both for uniqueness and for FindComponent. A name must not
// start with a digit and may not contain spaces, dashes or non-ASCII letters.
TEST(ComponentTest, NamesAreIdentifiersUniqueWithinTheOwner) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  a->SetName("Barcode1");
  EXPECT_THROW(b->SetName("barcode1"), EComponentError);  // names compare without case
  for (const char* bad : {"1abc", "a b", "a-b", "ä"}) EXPECT_THROW(b->SetName(bad), EComponentError) << bad;
  b->SetName("Barcode2");
  // Clearing a name is always allowed, and an empty name is never found by FindComponent.
  b->SetName("");
  EXPECT_EQ(owner.FindComponent("BARCODE1"), a);
  EXPECT_EQ(owner.FindComponent(""), nullptr);
}

// SetDesigning reaches children that already exist, and a child inserted later takes the owner's
// state.
TEST(ComponentTest, DesigningStateReachesOwnedComponents) {
  TComponent form(nullptr);
  auto* a = new TComponent(&form);
  form.SetDesigning(true);
  EXPECT_TRUE(a->ComponentState().Contains(csDesigning));
  auto* later = new TComponent(&form);
  EXPECT_TRUE(later->ComponentState().Contains(csDesigning));
}

// As<T> returns the pointer when the object is a T or derives from one, and throws EInvalidCast
// otherwise.
TEST(ComponentTest, CheckedCastRaisesOnTheWrongClass) {
  TComponent c(nullptr);
  TObject* o = &c;
  EXPECT_EQ(As<TComponent>(o), &c);
  EXPECT_EQ(As<TPersistent>(o), &c);
  TPersistent p;
  EXPECT_THROW(As<TComponent>(static_cast<TObject*>(&p)), EInvalidCast);
  EXPECT_THROW(c.Assign(&p), EConvertError);  // neither side knows how to copy
}

TEST(ResourceTest, NamedResourcesAreFoundNewestModuleFirst) {
  // Kept static so the addresses handed to RegisterResourceModule outlive the test body. Data is
  // compared by pointer, so one and two tell the modules apart.
  static const unsigned char one[] = {1}, two[] = {2};
  static const TResourceEntry oldEntries[] = {{"TFORM1", "FORM", one, 1}, {"GLYPH", "BITMAP", one, 1}};
  static const TResourceEntry newEntries[] = {{"TForm1", "form", two, 1}};
  static const TResourceModule oldModule{"old", oldEntries, 2}, newModule{"new", newEntries, 1};
  RegisterResourceModule(&oldModule);
  RegisterResourceModule(&newModule);
  // The module registered last is searched first. Names and types compare without case, and both
  // must match, so GLYPH with FORM finds nothing.
  ASSERT_NE(FindResource("tform1", "FORM"), nullptr);
  EXPECT_EQ(FindResource("tform1", "FORM")->Data, two);
  EXPECT_EQ(FindResource("Glyph", "Bitmap")->Data, one);
  EXPECT_EQ(FindResource("GLYPH", "FORM"), nullptr);
  // Unregistering the newer module uncovers the older entry with the same name.
  UnregisterResourceModule(&newModule);
  EXPECT_EQ(FindResource("TFORM1", "FORM")->Data, one);
  UnregisterResourceModule(&oldModule);
  EXPECT_EQ(FindResource("TFORM1", "FORM"), nullptr);
}

// Spaces around the text are trimmed and a $ prefix reads hex. "$FFFFFFFF" fills all 32 bits and
// comes out as -1, while decimal 2147483648 is rejected as out of range.
TEST(SysUtilsTest, StrToIntAcceptsDecimalAndHexAndRejectsTheRest) {
  struct Row {
    const char* Text;
    bool Ok;
    std::int32_t Value;
  } rows[] = {
      {"42", true, 42},           {"-7", true, -7},         {" 12 ", true, 12},
      {"$FF", true, 255},         {"$FFFFFFFF", true, -1},  {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},   {"", false, 0},           {"12a", false, 0},
      {"$", false, 0},            {"--1", false, 0},        {"1 2", false, 0},
  };
  for (const Row& r : rows) {
    if (r.Ok) EXPECT_EQ(StrToInt(r.Text), r.Value) << r.Text;
    else EXPECT_THROW(StrToInt(r.Text), EConvertError) << r.Text;
  }
}

// Control bytes, DEL, C1 controls written in UTF-8 and bytes that are not valid UTF-8 all become
// \x with two lowercase hex digits. Valid UTF-8 stays as it is.
TEST(SysUtilsTest, PrintableTextEscapesWhatATerminalWouldActOnAndCuts) {
  struct Row {
    std::string Text;
    std::size_t Max;
    std::string Shown;
  } rows[] = {
      {"plain text", 200, "plain text"},
      {"\x1b" "c reset", 200, "\\x1bc reset"},                  // ESC c resets a terminal
      {"a\nb\rc\x7f", 200, "a\\x0ab\\x0dc\\x7f"},
      {"caf\xc3\xa9", 200, "caf\xc3\xa9"},                     // UTF-8 stays
      {"\xc2\x9b" "2J", 200, "\\xc2\\x9b2J"},                 // C1 CSI in UTF-8
      {"\x9b" "2J \xe9", 200, "\\x9b2J \\xe9"},               // Latin-1 bytes, not UTF-8
      {"\xe2\x82", 200, "\\xe2\\x82"},                       // a cut sequence
      {std::string(300, 'x'), 10, "xxxxxxxxxx... (300 bytes)"},
      {"\xc3\xa9\xc3\xa9", 3, "\xc3\xa9... (4 bytes)"},       // never cut inside a character
  };
  for (const Row& r : rows) EXPECT_EQ(PrintableText(r.Text, r.Max), r.Shown) << r.Text;
}

// An extension counts only after a dot in the last path component. ChangeFileExt replaces it or
// appends one, and ExtractFilePath keeps the trailing slash.
TEST(SysUtilsTest, FileNameParts) {
  EXPECT_EQ(ExtractFileExt("out/x.PNG"), ".PNG");
  EXPECT_EQ(ExtractFileExt("dir.d/name"), "");
  EXPECT_EQ(ExtractFileName("/a/b/c.dbf"), "c.dbf");
  EXPECT_EQ(ExtractFilePath("/a/b/c.dbf"), "/a/b/");
  EXPECT_EQ(ChangeFileExt("a.b/c.txt", ".dbf"), "a.b/c.dbf");
  EXPECT_EQ(ChangeFileExt("a.b/c", ".dbf"), "a.b/c.dbf");
}

}  // namespace
