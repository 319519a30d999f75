/*
 * Defines TPopupMenu's constant class record, linked to TComponent's record.
 */
#include "vcl/Menus.h"

namespace vcl {

// Being constinit, it is ready before any dynamic initializer runs.
constinit const TClassInfo TPopupMenu::ClassInfo = {"TPopupMenu", &TComponent::ClassInfo, nullptr, 0,
                                                    &ConstructComponent<TPopupMenu>};

}  // namespace vcl
