/*
 * Adds multi-selection and a handler to the local menu item; only Execute reaches OnExecute, while
 * PreExecute and PostExecute ignore the list and return true.
 */
#include "ToolsAPI.ProjectManagerMenu.h"

#include "ToolsAPI.NotifierBase.h"

bool TProjectManagerMenu::GetIsMultiSelectable() { return FIsMultiSelectable; }

void TProjectManagerMenu::SetIsMultiSelectable(bool value) { FIsMultiSelectable = value; }

void TProjectManagerMenu::Execute(const TOTAMenuContextList& menuContextList) {
  RaiseEvent(OnExecute, menuContextList);
}

bool TProjectManagerMenu::PreExecute(const TOTAMenuContextList&) { return true; }

bool TProjectManagerMenu::PostExecute(const TOTAMenuContextList&) { return true; }
