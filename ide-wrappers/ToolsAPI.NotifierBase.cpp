/*
 * Turns the four basic notifier calls into events; an unassigned event is skipped.
 */
#include "ToolsAPI.NotifierBase.h"

void TNotifierBase::AfterSave() { RaiseEvent(OnAfterSave); }

void TNotifierBase::BeforeSave() { RaiseEvent(OnBeforeSave); }

void TNotifierBase::Destroyed() { RaiseEvent(OnDestroyed); }

void TNotifierBase::Modified() { RaiseEvent(OnModified); }
