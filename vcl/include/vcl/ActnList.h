// Actions: commands that find the object they work on at run time.
//
// An action is offered to components in turn (ExecuteAction/UpdateAction);
// a component that takes it asks the action whether it can work on some
// target of its own (HandlesTarget) and then lets it run on that target.
// Only the class library version 4 has actions.
#pragma once

#include <functional>

#include "Classes.h"

namespace vcl {

#if TVCL_VERSION >= 4

class TBasicAction : public TComponent {
  TVCL_CLASS(TBasicAction, TComponent)
  explicit TBasicAction(TComponent* AOwner);

  // Runs OnExecute (OnUpdate) with the action as sender; false when there
  // is no handler.
  virtual bool Execute();
  virtual bool Update();

  // Whether the action can work on Target; the base works on nothing.
  virtual bool HandlesTarget(TObject* Target);
  // Do the action's work on Target, or bring its state up to date from
  // Target (enabled, checked). Called only with a target HandlesTarget
  // accepted; the base does nothing.
  virtual void ExecuteTarget(TObject* Target);
  virtual void UpdateTarget(TObject* Target);

  std::function<void(TObject* Sender)> OnExecute;
  std::function<void(TObject* Sender)> OnUpdate;
};

#endif

}  // namespace vcl
