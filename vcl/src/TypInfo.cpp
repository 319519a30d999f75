/*
 * Looks up run-time type information (enumeration names, identifier-to-value maps, class property
 * tables including inherited ones) and uses it to read and write any property as text. Name
 * lookups ignore ASCII case through SameText. GetPropText and SetPropText switch on the property's
 * kind and go through its GetOrd, GetStr, GetObj, SetOrd or SetStr accessors. Sets are bit masks
 * of enumeration ordinals written as "[A, B]".
 */
#include "vcl/TypInfo.h"

#include "vcl/Classes.h"
#include "vcl/Graphics.h"
#include "vcl/SysUtils.h"

namespace vcl {

// Returns the ordinal of the first matching name, or -1, which callers treat as not found.
int TEnumInfo::ValueOf(const std::string& Name) const {
  for (int i = 0; i < Count; ++i)
    if (SameText(Names[i], Name)) return i;
  return -1;
}

// A nullptr result lets GetPropText fall back to the decimal value.
const char* TIdentMap::NameOf(std::int64_t Value) const {
  for (std::size_t i = 0; i < Count; ++i)
    if (Entries[i].Value == Value) return Entries[i].Name;
  return nullptr;
}

bool TIdentMap::ValueOf(const std::string& Name, std::int64_t& Value) const {
  for (std::size_t i = 0; i < Count; ++i)
    if (SameText(Entries[i].Name, Name)) {
      Value = Entries[i].Value;
      return true;
    }
  return false;
}

// Indexes cover ancestors first, root first, by recursion: with 3 inherited properties and 2 own
// ones, index 3 is Props[0] and index 5 gives nullptr.
const TPropInfo* TClassInfo::Property(std::size_t Index) const {
  std::size_t inherited = Parent ? Parent->PropertyCount() : 0;
  if (Index < inherited) return Parent->Property(Index);
  Index -= inherited;
  return Index < PropCount ? &Props[Index] : nullptr;
}

// The class's own table is searched before its parents', so a name declared again in a descendant
// is found there first.
const TPropInfo* TClassInfo::FindProperty(const std::string& PropName) const {
  for (const TClassInfo* c = this; c; c = c->Parent)
    for (std::size_t i = 0; i < c->PropCount; ++i)
      if (SameText(c->Props[i].Name, PropName)) return &c->Props[i];
  return nullptr;
}

namespace {

// Only the first 32 ordinals are read; for example mask 5 over names A, B, C gives "[A, C]".
std::string SetToText(const TEnumInfo& Enum, std::int64_t Mask) {
  std::string out = "[";
  for (int i = 0; i < Enum.Count && i < 32; ++i)
    if ((Mask >> i) & 1) {
      if (out.size() > 1) out += ", ";
      out += Enum.Names[i];
    }
  return out + "]";
}

// Only spaces and tabs are removed; a blank string becomes empty.
std::string Trim(const std::string& S) {
  std::size_t b = S.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  std::size_t e = S.find_last_not_of(" \t");
  return S.substr(b, e - b + 1);
}

// Letters, digits and '_', not starting with a digit.
bool IsIdent(const std::string& S) {
  if (S.empty()) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(S[0])) return false;
  for (char c : S)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// "[]" and "[ ]" give 0, and a repeated element just sets its bit again; empty items such as
// "[a,,b]" or "[a,]", unknown names and ordinals of 32 or more raise EConvertError.
std::int64_t TextToSet(const TEnumInfo& Enum, const std::string& Text) {
  std::string t = Trim(Text);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']')
    throw EConvertError("'" + Text + "' is not a set of " + Enum.TypeName);
  std::int64_t mask = 0;
  std::string body = t.substr(1, t.size() - 2);
  std::size_t pos = 0;
  // The condition admits pos == size, so a trailing comma produces one last empty item and is
  // rejected below.
  while (pos <= body.size()) {
    std::size_t comma = body.find(',', pos);
    std::string item = Trim(body.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    if (!item.empty()) {
      int v = Enum.ValueOf(item);
      if (v < 0 || v >= 32)
        throw EConvertError("'" + item + "' is not an element of " + Enum.TypeName);
      mask |= std::int64_t{1} << v;
    } else if (comma != std::string::npos || !Trim(body).empty()) {
      throw EConvertError("'" + Text + "' is not a set of " + Enum.TypeName);
    }
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return mask;
}

}  // namespace

// Integer values with a matching identifier and known enumeration ordinals give their names; any
// other value gives its decimal text.
std::string GetPropText(const TObject& Instance, const TPropInfo& Prop) {
  switch (Prop.Kind) {
    case TTypeKind::Integer: {
      const std::int64_t v = Prop.GetOrd(Instance);
      const char* name = Prop.Idents ? Prop.Idents->NameOf(v) : nullptr;
      return name ? name : IntToStr(v);
    }
    case TTypeKind::Boolean: return Prop.GetOrd(Instance) ? "True" : "False";
    case TTypeKind::Enumeration: {
      std::int64_t v = Prop.GetOrd(Instance);
      const char* name = Prop.Enum->NameOf(v);
      return name ? name : IntToStr(v);
    }
    case TTypeKind::Set: return SetToText(*Prop.Enum, Prop.GetOrd(Instance));
    case TTypeKind::Color: return ColorToString(static_cast<TColor>(Prop.GetOrd(Instance)));
    case TTypeKind::String:
    case TTypeKind::Method: return Prop.GetStr(Instance);
    case TTypeKind::Class:
    case TTypeKind::Component: {
      TObject* o = Prop.GetObj(Instance);
      if (!o) return {};
      // Only a Component-kind property holding a TComponent gives the component's name; other
      // objects give "(ClassName)".
      if (auto* c = dynamic_cast<TComponent*>(o); c && Prop.Kind == TTypeKind::Component) return c->GetName();
      return "(" + o->ClassName() + ")";
    }
  }
  return {};
}

void SetPropText(TObject& Instance, const TPropInfo& Prop, const std::string& Text) {
  if (!Prop.Writable()) throw EConvertError(std::string("Property ") + Prop.Name + " is read-only");
  switch (Prop.Kind) {
    case TTypeKind::Integer: {
      std::int64_t v = 0;
      // An identifier from Idents is tried first; otherwise StrToInt applies, which also takes
      // $hex but only 32-bit values.
      if (Prop.Idents && Prop.Idents->ValueOf(Trim(Text), v)) {
        Prop.SetOrd(Instance, v);
        return;
      }
      Prop.SetOrd(Instance, StrToInt(Text));
      return;
    }
    case TTypeKind::Boolean: {
      // Only TRUE and FALSE in any case are accepted, with surrounding blanks ignored; digits such
      // as "1" raise.
      std::string t = UpperCase(Trim(Text));
      if (t == "TRUE") Prop.SetOrd(Instance, 1);
      else if (t == "FALSE") Prop.SetOrd(Instance, 0);
      else throw EConvertError("'" + Text + "' is not a valid boolean value");
      return;
    }
    case TTypeKind::Enumeration: {
      int v = Prop.Enum->ValueOf(Trim(Text));
      if (v < 0) throw EConvertError("'" + Text + "' is not a value of " + Prop.Enum->TypeName);
      Prop.SetOrd(Instance, v);
      return;
    }
    case TTypeKind::Set: Prop.SetOrd(Instance, TextToSet(*Prop.Enum, Text)); return;
    case TTypeKind::Color: Prop.SetOrd(Instance, StringToColor(Trim(Text))); return;
    // String text is stored untrimmed, while Method names below are trimmed and an empty name
    // passes the check.
    case TTypeKind::String: Prop.SetStr(Instance, Text); return;
    case TTypeKind::Method: {
      const std::string name = Trim(Text);
      if (!name.empty() && !IsIdent(name)) throw EConvertError("'" + Text + "' is not a handler name");
      Prop.SetStr(Instance, name);
      return;
    }
    case TTypeKind::Class:
    case TTypeKind::Component:
      throw EConvertError(std::string("Property ") + Prop.Name + " does not take a text value");
  }
}

}  // namespace vcl
