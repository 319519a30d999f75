/*
 * Gives the base action its class information, constructible by name, and its default behaviour:
 * Execute and Update call their handler when one is set and return whether they did, and the
 * target methods do nothing.
 */
#include "vcl/ActnList.h"

namespace vcl {

#if TVCL_VERSION >= 4

constinit const TClassInfo TBasicAction::ClassInfo = {"TBasicAction", &TComponent::ClassInfo, nullptr, 0,
                                                      &ConstructComponent<TBasicAction>};

TBasicAction::TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}

bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

bool TBasicAction::HandlesTarget(TObject*) { return false; }
void TBasicAction::ExecuteTarget(TObject*) {}
void TBasicAction::UpdateTarget(TObject*) {}

#endif

}  // namespace vcl
