// The text form format: writer, tokenizer and reader.

#include <cstring>
#include <memory>
#include <string_view>

#include "vcl/Classes.h"
#include "vcl/Graphics.h"

namespace vcl {

namespace {

// Collects what an object defines through DefineProperties.
struct TDefinedProperty {
  // Read and Write are the callbacks an object hands to DefineBinaryProperty; HasData decides
  // whether the writer emits the property at all.
  std::string Name;
  std::function<void(const std::vector<std::uint8_t>&)> Read;
  std::function<std::vector<std::uint8_t>()> Write;
  bool HasData;
};

// A filer that only records each DefineBinaryProperty call, so one DefineProperties pass serves
// both writing (call Write) and reading (call Read by name).
class TDefinitionCollector : public TFiler {
public:
  std::vector<TDefinedProperty> Items;
  void DefineBinaryProperty(const std::string& Name,
                            const std::function<void(const std::vector<std::uint8_t>&)>& Read,
                            const std::function<std::vector<std::uint8_t>()>& Write,
                            bool HasData) override {
    Items.push_back({Name, Read, Write, HasData});
  }
};

// Returns the defined properties in the order the object declared them. The writer emits those
// with HasData, and the reader matches one by name when no published property fits.
std::vector<TDefinedProperty> DefinedProperties(TPersistent& Object) {
  TDefinitionCollector c;
  Object.DefineProperties(c);
  return std::move(c.Items);
}

// ---- Writer -----------------------------------------------------------------

// Printable ASCII goes inside quotes; every other byte as #code, so that a
// stored form is plain ASCII whatever its strings hold.
std::string QuoteString(const std::string& S) {
  // The loop would emit nothing for an empty string, so the empty pair of quotes is written here
  // to keep a value token on the line.
  if (S.empty()) return "''";
  std::string out;
  bool open = false;
  for (unsigned char c : S) {
    if (c >= 32 && c < 127) {
      if (!open) out += '\'';
      open = true;
      out += static_cast<char>(c);
      // A quote inside the text is doubled, so "it's" becomes 'it''s', which the tokenizer reads
      // back as one quote.
      if (c == '\'') out += '\'';
    } else {
      // The open run is closed before a code, so a tab between letters gives 'a'#9'b'. A byte of
      // 200 gives #200, since c is unsigned.
      if (open) out += '\'';
      open = false;
      out += '#' + std::to_string(c);
    }
  }
  if (open) out += '\'';
  return out;
}

// Turns a component tree into indented "object ... end" blocks. It is single-use, because Write
// moves the buffer out.
class TTextWriter {
public:
  explicit TTextWriter(const TComponent& Root) : FRoot(Root) {}

  std::string Write() {
    // csWriting is set on the component, so FRoot is taken as const only to the caller.
    WriteComponent(const_cast<TComponent&>(FRoot), 0);
    return std::move(FOut);
  }

private:
  // Each nesting level indents two spaces. The reader ignores blanks, so indentation is only for
  // people.
  void Line(int Indent, const std::string& Text) {
    FOut.append(static_cast<std::size_t>(Indent) * 2, ' ');
    FOut += Text;
    FOut += '\n';
  }

  void WriteComponent(TComponent& C, int Indent) {
    C.SetComponentStateItem(csWriting, true);
    std::string head = "object ";
    // An unnamed component gets "object TClass", and a named one gets "object Name: TClass". The
    // reader tells them apart by the colon.
    head += C.GetName().empty() ? C.ClassName() : C.GetName() + ": " + C.ClassName();
    Line(Indent, head);
    WriteProperties(C, "", Indent + 1);
    // Children are written after all properties, which is the order ReadObject demands: properties
    // first, then nested objects.
    C.GetChildren([&](TComponent* child) { WriteComponent(*child, Indent + 1); }, &FRoot);
    Line(Indent, "end");
    C.SetComponentStateItem(csWriting, false);
  }

  // Prefix is the dotted path of a nested persistent, such as "Font.". Its properties are written
  // at the same indent as the owner's, as "Font.Size = 10", followed by its defined binary
  // properties under the same prefix.
  void WriteProperties(TPersistent& Object, const std::string& Prefix, int Indent) {
    const TClassInfo* info = Object.ClassType();
    const bool isComponent = dynamic_cast<TComponent*>(&Object) != nullptr;
    for (std::size_t i = 0, n = info->PropertyCount(); i < n; ++i) {
      const TPropInfo& p = *info->Property(i);
      // Only the component's own Name is skipped, because it is already in the head line; a
      // sub-object's Name property is still written.
      if (isComponent && Prefix.empty() && std::strcmp(p.Name, "Name") == 0) continue;  // in the head line
      if (!p.Writable()) continue;
      // An IsStored hook returning false suppresses the property even when it differs from its
      // default.
      if (p.IsStored && !p.IsStored(Object)) continue;
      const std::string name = Prefix + p.Name;
      if (p.IsOrdinal()) {
        // Ordinals equal to their declared default are left out, so reading relies on the
        // constructor having set that same default.
        if (p.HasDefault && p.GetOrd(Object) == p.Default) continue;
        Line(Indent, name + " = " + GetPropText(Object, p));
      } else if (p.Kind == TTypeKind::Method) {
        const std::string handler = p.GetStr(Object);
        if (!handler.empty()) Line(Indent, name + " = " + handler);
      } else if (p.Kind == TTypeKind::String) {
        // An empty string is what every string property starts as: not stored.
        const std::string value = p.GetStr(Object);
        if (!value.empty()) Line(Indent, name + " = " + QuoteString(value));
      } else if (p.Kind == TTypeKind::Component) {
        // Unnamed or null references are dropped, because the reader can only resolve a reference
        // by name.
        if (auto* ref = dynamic_cast<TComponent*>(p.GetObj(Object)))
          if (!ref->GetName().empty()) Line(Indent, name + " = " + ReferenceName(*ref));
      } else if (auto* sub = dynamic_cast<TPersistent*>(p.GetObj(Object))) {
        WriteProperties(*sub, name + ".", Indent);
      }
    }
    for (TDefinedProperty& d : DefinedProperties(Object))
      if (d.HasData) WriteBinary(Prefix + d.Name, d.Write(), Indent);
  }

  // A component of the root's (or the root) by its name; anything else as
  // Owner.Name, which the reader resolves among the root owner's components.
  std::string ReferenceName(const TComponent& Ref) const {
    // For root Form1, its own Button1 is written as "Button1". Table1 owned by a named DataModule1
    // is written as "DataModule1.Table1". A component with no owner, or whose owner is unnamed,
    // falls back to its bare name.
    if (&Ref == &FRoot || Ref.GetOwner() == &FRoot || !Ref.GetOwner() || Ref.GetOwner()->GetName().empty())
      return Ref.GetName();
    return Ref.GetOwner()->GetName() + "." + Ref.GetName();
  }

  // Bytes become uppercase hex pairs, 32 bytes (64 digits) per row; for example 165 gives "A5".
  // Empty data writes just the opening and closing brace lines.
  void WriteBinary(const std::string& Name, const std::vector<std::uint8_t>& Data, int Indent) {
    static const char hex[] = "0123456789ABCDEF";
    Line(Indent, Name + " = {");
    constexpr std::size_t PerLine = 32;
    for (std::size_t i = 0; i < Data.size(); i += PerLine) {
      std::string row;
      for (std::size_t j = i; j < Data.size() && j < i + PerLine; ++j) {
        row += hex[Data[j] >> 4];
        row += hex[Data[j] & 15];
      }
      Line(Indent + 1, row);
    }
    Line(Indent + 1, "}");
  }

  const TComponent& FRoot;
  std::string FOut;
};

// ---- Tokenizer --------------------------------------------------------------

enum class TTok { End, Ident, Integer, String, Binary, Symbol };

// Only the field matching Kind is filled: Text for Ident, String and Symbol, Int for Integer, and
// Bytes for Binary. Line is kept for error messages.
struct TToken {
  TTok Kind = TTok::End;
  std::string Text;                 // identifier, string value, or the symbol
  std::int64_t Int = 0;
  std::vector<std::uint8_t> Bytes;
  int Line = 1;
};

// Keeps one token of lookahead. The constructor reads the first token, so Peek is valid at once.
// FText is a view, so the text must outlive the tokenizer.
class TTokenizer {
public:
  explicit TTokenizer(std::string_view Text) : FText(Text) { Advance(); }

  const TToken& Peek() const { return FTok; }
  // Take also scans the next token, so a lexical error after a token is thrown when that token is
  // taken.
  TToken Take() {
    TToken t = std::move(FTok);
    Advance();
    return t;
  }

  // Every read error, lexical or structural, goes through here as EReadError with a "Line n:"
  // prefix.
  [[noreturn]] void Fail(int Line, const std::string& What) const {
    throw EReadError("Line " + std::to_string(Line) + ": " + What);
  }

private:
  static bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }
  bool AtEnd() const { return FPos >= FText.size(); }
  char Cur() const { return FText[FPos]; }

  void SkipBlanks() {
    while (!AtEnd()) {
      char c = Cur();
      // Lines are counted while skipping, so FLine is the line of the token about to start.
      if (c == '\n') ++FLine;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') ++FPos;
      else break;
    }
  }

  void Advance() {
    const int lastLine = FLine;
    SkipBlanks();
    FTok = TToken{};
    FTok.Line = FLine;
    if (AtEnd()) {
      // Trailing blank lines would otherwise push the end-of-text line past the last real content.
      FTok.Line = lastLine;  // report the end on the last line that has text
      return;
    }
    char c = Cur();
    if (IsAlpha(c)) {
      std::size_t start = FPos;
      while (!AtEnd() && (IsAlpha(Cur()) || IsDigit(Cur()))) ++FPos;
      FTok.Kind = TTok::Ident;
      FTok.Text = std::string(FText.substr(start, FPos - start));
    } else if (IsDigit(c) || c == '$' || ((c == '-' || c == '+') && FPos + 1 < FText.size() &&
                                          (IsDigit(FText[FPos + 1]) || FText[FPos + 1] == '$'))) {
      ReadInteger();
    } else if (c == '\'' || c == '#') {
      ReadString();
    } else if (c == '{') {
      ReadBinary();
    } else if (std::strchr("=:[],.+", c)) {
      FTok.Kind = TTok::Symbol;
      FTok.Text = std::string(1, c);
      ++FPos;
    } else {
      Fail(FLine, "unexpected character '" + std::string(1, c) + "'");
    }
  }

  void ReadInteger() {
    bool negative = false;
    // negative is true only for '-', and a leading '+' is simply consumed.
    if (Cur() == '-' || Cur() == '+') negative = FText[FPos++] == '-';
    int base = 10;
    if (Cur() == '$') {
      base = 16;
      ++FPos;
    }
    std::uint64_t v = 0;
    std::size_t digits = 0;
    while (!AtEnd()) {
      int d = base == 16 ? HexValue(Cur()) : (IsDigit(Cur()) ? Cur() - '0' : -1);
      if (d < 0) break;
      v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
      // The accumulator is capped at 32 unsigned bits as soon as it passes them, so long digit
      // runs cannot overflow v.
      if (v > 0xFFFFFFFFull) Fail(FLine, "integer out of range");
      ++digits;
      ++FPos;
    }
    if (digits == 0) Fail(FLine, "malformed number");
    // A letter or '.' straight after the digits rejects forms such as "12ab" or "1.5" instead of
    // splitting them into two tokens.
    if (!AtEnd() && (IsAlpha(Cur()) || Cur() == '.')) Fail(FLine, "malformed number");
    // Hex is taken as a 32-bit pattern, so $FFFFFFFF reads as -1. Decimal keeps its magnitude, so
    // 4294967295 passes the cap but fails the range check below.
    std::int64_t value = base == 16 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(v))
                                    : static_cast<std::int64_t>(v);
    if (negative) value = -value;
    // -2147483648 is accepted, while -$80000000 becomes INT32_MIN, and negating it gives
    // 2147483648, which is rejected.
    if (value < INT32_MIN || value > INT32_MAX) Fail(FLine, "integer out of range");
    FTok.Kind = TTok::Integer;
    FTok.Int = value;
  }

  // 'quoted' parts and #code characters, in any sequence: 'a'#9'b'.
  void ReadString() {
    FTok.Kind = TTok::String;
    while (!AtEnd() && (Cur() == '\'' || Cur() == '#')) {
      if (Cur() == '#') {
        ++FPos;
        int code = 0, digits = 0;
        while (!AtEnd() && IsDigit(Cur()) && digits < 4) code = code * 10 + (FText[FPos++] - '0'), ++digits;
        if (digits == 0 || code > 255) Fail(FLine, "malformed character code");
        FTok.Text += static_cast<char>(code);
        continue;
      }
      ++FPos;
      for (;;) {
        // A quoted part cannot cross a line break; long text spans lines only through '+' joins.
        if (AtEnd() || Cur() == '\n') Fail(FLine, "unterminated string");
        if (Cur() == '\'') {
          if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
            FTok.Text += '\'';
            FPos += 2;
            continue;
          }
          ++FPos;
          break;
        }
        FTok.Text += FText[FPos++];
      }
    }
  }

  // Blanks and newlines may appear between hex digits, so the writer's 64-digit rows read back as
  // one value. Digits pair high then low.
  void ReadBinary() {
    ++FPos;
    FTok.Kind = TTok::Binary;
    int high = -1;
    for (;;) {
      SkipBlanks();
      // The error points at the line where the brace opened, not at the end of the text.
      if (AtEnd()) Fail(FTok.Line, "unterminated binary value");
      char c = Cur();
      if (c == '}') {
        ++FPos;
        break;
      }
      int d = HexValue(c);
      if (d < 0) Fail(FLine, "invalid character in binary value");
      ++FPos;
      if (high < 0) {
        high = d;
      } else {
        FTok.Bytes.push_back(static_cast<std::uint8_t>(high * 16 + d));
        high = -1;
      }
    }
    if (high >= 0) Fail(FLine, "odd number of hex digits in binary value");
  }

  std::string_view FText;
  std::size_t FPos = 0;
  int FLine = 1;
  TToken FTok;
};

// ---- Reader -----------------------------------------------------------------

struct TFixup {
  // A component reference whose target may appear later in the text, so it is stored and assigned
  // only after the whole tree is read.
  TObject* Instance;
  const TPropInfo* Prop;
  std::string Name;
  int Line;
};

// Renders a token for "found ..." error messages without echoing string or binary content.
std::string Describe(const TToken& T) {
  switch (T.Kind) {
    case TTok::End: return "end of text";
    case TTok::Ident: return "'" + T.Text + "'";
    case TTok::Integer: return "the number " + std::to_string(T.Int);
    case TTok::String: return "a string";
    case TTok::Binary: return "binary data";
    case TTok::Symbol: return "'" + T.Text + "'";
  }
  return "?";
}

// Parses one "object ... end" tree, creating or filling components, then resolves references and
// calls Loaded. Any failure undoes what this read created.
class TTextReader {
public:
  TTextReader(const std::string& Text, TComponent* RootOwner) : FTok(Text), FRootOwner(RootOwner) {}

  // Reads the whole text. When Root is given the text describes it;
  // otherwise the root is created (owned by FRootOwner).
  TComponent* Read(TComponent* Root) {
    // Components are recorded as soon as they are constructed, so a failure in their own
    // properties still frees them.
    std::vector<TComponent*> created;
    TComponent* root = Root;
    try {
      root = ReadObject(nullptr, Root, created);
      if (FTok.Peek().Kind != TTok::End) FTok.Fail(FTok.Peek().Line, "text after the final 'end'");
      ResolveFixups(*root);
      // Loaded runs in the order the object heads were read (parents before their children), and
      // only after every reference has been assigned.
      for (TComponent* c : FLoading) c->Loaded();
      return root;
    } catch (...) {
      // Leave nothing half-built: free what this read created, newest first.
      // Components owned by a created one go with it.
      for (auto it = created.rbegin(); it != created.rend(); ++it)
        if (std::find(created.begin(), created.end(), (*it)->GetOwner()) == created.end()) delete *it;
      if (Root) {
        // An existing root survives a failed read, so its loading flags are cleared here by hand.
        Root->SetComponentStateItem(csLoading, false);
        Root->SetComponentStateItem(csReading, false);
      }
      throw;
    }
  }

  // The first component read becomes the root and the owner of every component created after it.
  // ReadComponentTextInto presets it to the existing root.
  TComponent* FRoot = nullptr;

private:
  TToken Expect(TTok Kind, const char* What) {
    if (FTok.Peek().Kind != Kind) FTok.Fail(FTok.Peek().Line, std::string("expected ") + What + ", found " + Describe(FTok.Peek()));
    return FTok.Take();
  }
  void ExpectSymbol(const char* Sym) {
    if (FTok.Peek().Kind != TTok::Symbol || FTok.Peek().Text != Sym)
      FTok.Fail(FTok.Peek().Line, std::string("expected '") + Sym + "', found " + Describe(FTok.Peek()));
    FTok.Take();
  }
  // Word is passed in upper case, so "object", "OBJECT" and "End" all match.
  bool PeekIdent(const char* Word) const {
    return FTok.Peek().Kind == TTok::Ident && UpperCase(FTok.Peek().Text) == Word;
  }

  // Header forms are "object Name: Class" or "object Class", and the body is properties, then
  // child objects, then "end". A property after a child object, or text that runs out, fails with
  // "expected". Existing is only given for the top-level object.
  TComponent* ReadObject(TComponent* Enclosing, TComponent* Existing, std::vector<TComponent*>& Created) {
    // FDepth is not restored on the throw path, which is fine because the reader is not reused
    // after a failure.
    if (++FDepth > MaxDepth) FTok.Fail(FTok.Peek().Line, "objects nested too deeply");
    int line = FTok.Peek().Line;
    if (!PeekIdent("OBJECT")) FTok.Fail(line, "expected 'object', found " + Describe(FTok.Peek()));
    FTok.Take();
    std::string name = Expect(TTok::Ident, "a component name").Text, className = name;
    if (FTok.Peek().Kind == TTok::Symbol && FTok.Peek().Text == ":") {
      FTok.Take();
      className = Expect(TTok::Ident, "a class name").Text;
    } else {
      name.clear();
    }

    TComponent* c = Existing;
    if (c) {
      // The class name is compared without case, so "tform1" matches a TForm1 root.
      if (!SameText(c->ClassName(), className))
        FTok.Fail(line, "the form holds a " + className + ", not a " + c->ClassName());
    } else {
      const TClassInfo* cls = GetClass(className);
      if (!cls || !cls->Construct) FTok.Fail(line, "unknown class " + className);
      // A nested component is owned by the root, not by the object it sits in; the enclosing one
      // becomes only its parent component.
      TComponent* owner = FRoot ? FRoot : FRootOwner;
      c = cls->Construct(owner);
      Created.push_back(c);
    }
    if (!FRoot) FRoot = c;
    c->SetComponentStateItem(csLoading, true);
    c->SetComponentStateItem(csReading, true);
    FLoading.push_back(c);
    if (Enclosing) c->SetParentComponent(Enclosing);
    try {
      c->SetName(name);
    } catch (const Exception& e) {
      // A rejected name, such as a duplicate, is reported against the line of the object head.
      FTok.Fail(line, e.Message());
    }

    while (!PeekIdent("END") && !PeekIdent("OBJECT")) ReadProperty(*c);
    // csReading is cleared once the component's own properties are set, before its children are
    // read.
    c->SetComponentStateItem(csReading, false);
    while (PeekIdent("OBJECT")) ReadObject(c, nullptr, Created);
    if (!PeekIdent("END")) FTok.Fail(FTok.Peek().Line, "expected 'end', found " + Describe(FTok.Peek()));
    FTok.Take();
    --FDepth;
    return c;
  }

  // For "Font.Size = 10", the walk resolves Font as a Class property, then assigns Size on the
  // font object. The value is read before the walk, so errors in the value come first.
  void ReadProperty(TComponent& C) {
    TToken first = Expect(TTok::Ident, "a property name");
    const int line = first.Line;
    std::string path = first.Text;
    std::vector<std::string> parts{first.Text};
    while (FTok.Peek().Kind == TTok::Symbol && FTok.Peek().Text == ".") {
      FTok.Take();
      parts.push_back(Expect(TTok::Ident, "a property name").Text);
      path += "." + parts.back();
    }
    ExpectSymbol("=");
    TToken value = ReadValue();

    // Walk the sub-objects down to the one that holds the last name.
    TPersistent* target = &C;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      const TPropInfo* p = target->ClassType()->FindProperty(parts[i]);
      // Only Class-kind properties can be stepped through. A Component-kind reference in a path,
      // or a null sub-object, gives "unknown property".
      auto* sub = p && p->Kind == TTypeKind::Class ? dynamic_cast<TPersistent*>(p->GetObj(*target)) : nullptr;
      if (!sub) FTok.Fail(line, "unknown property " + path + " of " + C.ClassName());
      target = sub;
    }
    const std::string& last = parts.back();
    if (const TPropInfo* p = target->ClassType()->FindProperty(last)) {
      Assign(C, *target, *p, path, value, line);
      return;
    }
    // A name that is not published may still be a defined binary property, which accepts only a
    // {...} value.
    for (TDefinedProperty& d : DefinedProperties(*target)) {
      if (!SameText(d.Name, last)) continue;
      if (value.Kind != TTok::Binary) FTok.Fail(line, "property " + path + " expects binary data, found " + Describe(value));
      Guard(line, path, [&] { d.Read(value.Bytes); });
      return;
    }
    FTok.Fail(line, "unknown property " + path + " of " + C.ClassName());
  }

  // A value, with string parts joined by '+' ('abc' + 'def', possibly across lines).
  TToken ReadValue() {
    const TToken& t = FTok.Peek();
    if (t.Kind == TTok::Symbol && t.Text == "[") return ReadSet();
    if (t.Kind == TTok::Ident) {
      TToken id = FTok.Take();
      while (FTok.Peek().Kind == TTok::Symbol && FTok.Peek().Text == ".") {  // Owner.Name
        FTok.Take();
        id.Text += "." + Expect(TTok::Ident, "a name").Text;
      }
      return id;
    }
    if (t.Kind == TTok::String) {
      TToken s = FTok.Take();
      while (FTok.Peek().Kind == TTok::Symbol && FTok.Peek().Text == "+") {
        FTok.Take();
        s.Text += Expect(TTok::String, "a string").Text;
      }
      return s;
    }
    if (t.Kind == TTok::Integer || t.Kind == TTok::Binary) return FTok.Take();
    FTok.Fail(t.Line, "expected a value, found " + Describe(t));
  }

  // Returns a Symbol token whose text is normalised to "[a,b]" whatever the spacing; "[ ]" gives
  // "[]". It is the only way ReadValue yields a Symbol.
  TToken ReadSet() {
    TToken set;
    set.Kind = TTok::Symbol;
    set.Line = FTok.Take().Line;
    set.Text = "[";
    bool first = true;
    while (!(FTok.Peek().Kind == TTok::Symbol && FTok.Peek().Text == "]")) {
      if (!first) ExpectSymbol(",");
      set.Text += (first ? "" : ",") + Expect(TTok::Ident, "a set element").Text;
      first = false;
    }
    FTok.Take();
    set.Text += "]";
    return set;
  }

  // An Exception from a setter becomes an EReadError naming the line and the path. An EReadError
  // is passed on unchanged.
  template <class F>
  void Guard(int Line, const std::string& Path, F&& Action) {
    try {
      Action();
    } catch (const EReadError&) {
      throw;
    } catch (const Exception& e) {
      FTok.Fail(Line, "invalid value for property " + Path + ": " + e.Message());
    }
  }

  // Checks the token kind against the property kind, then sets the value. Component references are
  // only queued, and Class properties cannot take a value.
  void Assign(TComponent& Owner, TPersistent& Target, const TPropInfo& P, const std::string& Path,
              const TToken& V, int Line) {
    auto mismatch = [&](const char* expected) {
      FTok.Fail(Line, "invalid value for property " + Path + ": expected " + expected + ", found " + Describe(V));
    };
    if (!P.Writable()) FTok.Fail(Line, "property " + Path + " is read-only");
    switch (P.Kind) {
      case TTypeKind::Integer:
        // Integer properties that have identifier names accept either the name or the number.
        if (V.Kind == TTok::Ident && P.Idents) {
          Guard(Line, Path, [&] { SetPropText(Target, P, V.Text); });
          return;
        }
        if (V.Kind != TTok::Integer) mismatch("an integer");
        Guard(Line, Path, [&] { P.SetOrd(Target, V.Int); });
        return;
      case TTypeKind::Color:
        // A colour takes a number directly. A name falls through to the shared identifier path,
        // while any other token kind fails in the mismatch call.
        if (V.Kind == TTok::Integer) {
          Guard(Line, Path, [&] { P.SetOrd(Target, V.Int); });
          return;
        }
        if (V.Kind != TTok::Ident) mismatch("a colour");
        [[fallthrough]];
      case TTypeKind::Boolean:
      case TTypeKind::Enumeration:
        if (V.Kind != TTok::Ident) mismatch(P.Kind == TTypeKind::Boolean ? "True or False" : "an identifier");
        Guard(Line, Path, [&] { SetPropText(Target, P, V.Text); });
        return;
      case TTypeKind::Set:
        if (V.Kind != TTok::Symbol) mismatch("a set");
        Guard(Line, Path, [&] { SetPropText(Target, P, V.Text); });
        return;
      case TTypeKind::String:
        if (V.Kind != TTok::String) mismatch("a string");
        Guard(Line, Path, [&] { P.SetStr(Target, V.Text); });
        return;
      case TTypeKind::Method:
        // A handler is named by a plain identifier, never Owner.Name.
        if (V.Kind != TTok::Ident || V.Text.find('.') != std::string::npos) mismatch("a handler name");
        Guard(Line, Path, [&] { P.SetStr(Target, V.Text); });
        return;
      case TTypeKind::Component:
        if (V.Kind != TTok::Ident) mismatch("a component name");
        // The flag is set on the component whose block holds the line, even when the reference
        // belongs to a sub-object of it.
        Owner.SetComponentStateItem(csFixups, true);
        FFixups.push_back({&Target, &P, V.Text, Line});
        return;
      case TTypeKind::Class:
        FTok.Fail(Line, "property " + Path + " holds an object; set its own properties instead");
    }
  }

  // A plain name matches the root itself or one of its components. "Holder.Name" is looked up
  // among the components of the root's owner (or the reader's owner), and then inside that holder.
  TComponent* Lookup(const TComponent& Root, const std::string& Name) const {
    std::size_t dot = Name.find('.');
    if (dot == std::string::npos) {
      if (SameText(Root.GetName(), Name)) return const_cast<TComponent*>(&Root);
      return Root.FindComponent(Name);
    }
    const TComponent* scope = Root.GetOwner() ? Root.GetOwner() : FRootOwner;
    if (!scope) return nullptr;
    TComponent* holder = scope->FindComponent(Name.substr(0, dot));
    return holder ? holder->FindComponent(Name.substr(dot + 1)) : nullptr;
  }

  void ResolveFixups(TComponent& Root) {
    for (const TFixup& f : FFixups) {
      TComponent* ref = Lookup(Root, f.Name);
      if (!ref) FTok.Fail(f.Line, "no component named " + f.Name);
      // The target's class must inherit from the property's declared type; otherwise the read
      // fails before any setter runs.
      if (!ref->InheritsFrom(f.Prop->Type))
        FTok.Fail(f.Line, "invalid value for property " + std::string(f.Prop->Name) + ": " + f.Name +
                              " is a " + ref->ClassName() + ", not a " + f.Prop->Type->Name);
      Guard(f.Line, f.Prop->Name, [&] { f.Prop->SetObj(*f.Instance, ref); });
    }
    // Flags are cleared only after every fixup succeeded. On failure, Read's handler deals with
    // the state instead.
    for (TComponent* c : FLoading) c->SetComponentStateItem(csFixups, false);
  }

  // Limits recursion in ReadObject to 64 nested object blocks.
  static constexpr int MaxDepth = 64;
  TTokenizer FTok;
  TComponent* FRootOwner;
  std::vector<TComponent*> FLoading;
  std::vector<TFixup> FFixups;
  int FDepth = 0;
};

}  // namespace

std::string WriteComponentText(const TComponent& Root) { return TTextWriter(Root).Write(); }

TComponent* ReadComponentText(const std::string& Text, TComponent* Owner) {
  // The root is constructed from the text and owned by Owner, which may be null. Its dotted
  // references resolve among Owner's components.
  return TTextReader(Text, Owner).Read(nullptr);
}

void ReadComponentTextInto(const std::string& Text, TComponent& Root) {
  // The existing root's own owner becomes the scope for dotted references. Because FRoot is
  // preset, new children are owned by Root.
  TTextReader reader(Text, Root.GetOwner());
  reader.FRoot = &Root;
  reader.Read(&Root);
}

}  // namespace vcl
