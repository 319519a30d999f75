// Menus.
#pragma once

#include "Classes.h"

namespace vcl {

// A pop-up menu a control can name as its PopupMenu. Only the reference is
// kept and stored: the class library shows no menus, so a right click on the
// control does not open it.
class TPopupMenu : public TComponent {
  TVCL_CLASS(TPopupMenu, TComponent)
  explicit TPopupMenu(TComponent* AOwner) : TComponent(AOwner) {}
};

}  // namespace vcl
