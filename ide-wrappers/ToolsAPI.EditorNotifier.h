// A source editor's notifications as events: the basic calls (save,
// modification) and its views. Registered with the editor from
// construction until the first Destroyed, which the editor sends when it goes.
#pragma once

#include <cstdint>
#include <functional>

#include "ToolsAPI.NotifierBase.h"

using TViewNotificationEvent =
    std::function<void(const Ref<IOTAEditView>& view, IOTAEditorNotifier::TOperation operation)>;
using TViewActivatedEvent = std::function<void(const Ref<IOTAEditView>& view)>;

class TEditorNotifier : public TExtends<TNotifierBase, IOTAEditorNotifier> {
 public:
  // Keeps the editor and adds itself as its notifier.
  explicit TEditorNotifier(const Ref<IOTASourceEditor>& editor);

  // Raises OnDestroyed, then removes the editor's notifier (once).
  void Destroyed() override;

  void ViewNotification(const Ref<IOTAEditView>& view, TOperation operation) override;
  void ViewActivated(const Ref<IOTAEditView>& view) override;

 private:
  Ref<IOTASourceEditor> FEditor;
  int32_t FIndex = -1;

 public:
  TViewNotificationEvent OnViewNotification;
  TViewActivatedEvent OnViewActivated;

 protected:
  ~TEditorNotifier() override = default;
};
