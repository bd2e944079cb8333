// The base of the notifier wrappers: the IDE's four basic notifier calls
// become events. A descendant registers itself with its subject when it is
// made and withdraws by the returned index when told that it is destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "ToolsAPI.h"

// Raises an event when it is assigned. The handler runs from a copy, so it
// may reassign or clear the event it was called through.
template <class Event, class... Args>
void RaiseEvent(const Event& event, Args&&... args) {
  if (!event) return;
  Event handler = event;
  handler(std::forward<Args>(args)...);
}

// An event without arguments (the sender is not passed).
using TNotifierEvent = std::function<void()>;

class TNotifierBase : public TImplements<IOTANotifier> {
 public:
  TNotifierEvent OnAfterSave;
  TNotifierEvent OnBeforeSave;
  TNotifierEvent OnDestroyed;
  TNotifierEvent OnModified;

  // Each raises its own event.
  void AfterSave() override;
  void BeforeSave() override;
  void Destroyed() override;
  void Modified() override;

 protected:
  ~TNotifierBase() override = default;

  // A descendant's Destroyed: raises OnDestroyed, then, while Subject is set,
  // withdraws the registration by Index through Remove and lets Subject go,
  // so a second call withdraws nothing. The subject may hold the last
  // reference to this notifier; the notifier stays alive until it returns.
  template <class Subject, class Service>
  void DestroyedWithdrawing(Ref<Subject>& subject, int32_t index, void (Service::*remove)(int)) {
    Ref<IOTANotifier> self(this);
    TNotifierBase::Destroyed();
    if (Ref<Subject> s = std::exchange(subject, nullptr)) (s.get()->*remove)(index);
  }
};
