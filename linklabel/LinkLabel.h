// The link label: a label that opens a web address or a mail link.
#pragma once

#include <memory>
#include <string>

#include <vcl/Graphics.h>
#include <vcl/Messages.h>
#include <vcl/StdCtrls.h>

namespace tolvane {

// The link a new label holds.
inline constexpr const char* DefaultLink = "https://example.com/";

// A label that behaves like a hyperlink. A left-button press at run time on
// a label with a caption marks it visited (it then shows its caption in the
// visited font) and hands Link to the shell with the operation "open". Until
// then it shows the unvisited font. The label's own Font always holds a copy
// of one of the two link fonts, which the label owns for its whole life.
class TLinkLabel : public vcl::TCustomLabel {
  TVCL_CLASS(TLinkLabel, vcl::TCustomLabel)
  // Sets the default link and the hand-pointer cursor, creates the visited
  // and then the unvisited font, copies the label font's name and then its
  // character set into both (nothing else: size and the rest are a new
  // font's), makes the unvisited font blue and underlined and the visited
  // font red and underlined, and ends with SetVisited(false).
  explicit TLinkLabel(vcl::TComponent* AOwner);
  // Frees the visited and then the unvisited font.
  ~TLinkLabel() override;

  // What the shell is asked to open; stored as it is, with no checks.
  const std::string& GetLink() const { return FLink; }
  void SetLink(const std::string& Value) { FLink = Value; }

  // The link fonts. Changing one of them in place shows only once Visited,
  // VisitedFont or UnVisitedFont is set.
  vcl::TFont* GetVisitedFont() const { return FVisitedFont.get(); }
  vcl::TFont* GetUnVisitedFont() const { return FUnVisitedFont.get(); }
  // Copy the attributes of Value into the label's own font object, then
  // UpdateFont; the caller keeps Value. A null Value raises EConvertError.
  void SetVisitedFont(const vcl::TFont* Value);
  void SetUnVisitedFont(const vcl::TFont* Value);

  // Whether the link counts as opened. The setter stores the flag and calls
  // UpdateFont, in either direction.
  bool GetVisited() const { return FVisited; }
  void SetVisited(bool Value);

  // The inherited handling first (mouse events included); then, for
  // WM_LBUTTONDOWN on a label with a caption that is not being designed:
  // SetVisited(true), Application().ProcessMessages() (the repaint in the
  // visited font shows before the shell runs), the screen cursor crAppStart,
  // ShellExecuteA(GetDesktopWindow(), "open", Link, no parameters, no
  // directory, SW_SHOWNORMAL) with its result ignored, and the screen cursor
  // crDefault.
  void WndProc(vcl::TMessage& Message) override;

protected:
  // Copies the visited font into the label's Font when Visited, else the
  // unvisited font.
  void UpdateFont();

private:
  std::string FLink;
  std::unique_ptr<vcl::TFont> FVisitedFont;
  std::unique_ptr<vcl::TFont> FUnVisitedFont;
  bool FVisited = false;
};

}  // namespace tolvane
