// One item of a project-manager context menu: the properties of a local
// menu item, whether it applies to a selection of several nodes, and a
// handler run when the user chooses it.
#pragma once

#include <functional>

#include "ToolsAPI.LocalMenu.h"

using TProjectManagerMenuExecuteEvent = std::function<void(const TOTAMenuContextList& menuContextList)>;

class TProjectManagerMenu : public TExtends<TLocalMenu, IOTAProjectManagerMenu> {
 public:
  bool GetIsMultiSelectable() override;
  void SetIsMultiSelectable(bool value) override;
  // Raises OnExecute with the list when it is assigned.
  void Execute(const TOTAMenuContextList& menuContextList) override;
  // Both agree and do nothing else.
  bool PreExecute(const TOTAMenuContextList& menuContextList) override;
  bool PostExecute(const TOTAMenuContextList& menuContextList) override;

 private:
  bool FIsMultiSelectable = false;

 public:
  TProjectManagerMenuExecuteEvent OnExecute;

 protected:
  ~TProjectManagerMenu() override = default;
};
