/*
 * Registers with a source editor on construction, forwards its view callbacks to the event fields,
 * and uses the kept index to withdraw when Destroyed arrives.
 */
#include "ToolsAPI.EditorNotifier.h"

TEditorNotifier::TEditorNotifier(const Ref<IOTASourceEditor>& editor) : FEditor(editor) {
  FIndex = FEditor->AddNotifier(Ref<IOTANotifier>(this));
}

void TEditorNotifier::Destroyed() { DestroyedWithdrawing(FEditor, FIndex, &IOTAEditor::RemoveNotifier); }

void TEditorNotifier::ViewNotification(const Ref<IOTAEditView>& view, TOperation operation) {
  RaiseEvent(OnViewNotification, view, operation);
}

void TEditorNotifier::ViewActivated(const Ref<IOTAEditView>& view) { RaiseEvent(OnViewActivated, view); }
