/*
 * Registers with the IDE services and forwards file and compile callbacks as events, using one
 * overload of each compile callback.
 */
#include "ToolsAPI.IDENotifier.h"

TIDENotifier::TIDENotifier(const Ref<IOTAServices>& services) : FServices(services) {
  FIndex = FServices->AddNotifier(Ref<IOTAIDENotifier>(this));
}

void TIDENotifier::Destroyed() { DestroyedWithdrawing(FServices, FIndex, &IOTAServices::RemoveNotifier); }

void TIDENotifier::FileNotification(int notifyCode, const std::string& fileName, bool& cancel) {
  RaiseEvent(OnFileNotification, notifyCode, fileName, cancel);
}

// Left empty because the overload with cancel raises the event; a caller that uses both forms
// raises it once.
void TIDENotifier::BeforeCompile(const Ref<IOTAProject>&, bool&) {}

void TIDENotifier::AfterCompile(bool) {}

void TIDENotifier::BeforeCompile(const Ref<IOTAProject>& project, bool isCodeInsight, bool& cancel) {
  RaiseEvent(OnBeforeCompile, project, isCodeInsight, cancel);
}

// Carries no project, which OnAfterCompile needs.
void TIDENotifier::AfterCompile(bool, bool) {}

void TIDENotifier::AfterCompile(const Ref<IOTAProject>& project, bool succeeded, bool isCodeInsight) {
  RaiseEvent(OnAfterCompile, project, succeeded, isCodeInsight);
}
