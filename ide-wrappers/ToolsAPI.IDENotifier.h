// The IDE's notifications as events: files opening and closing, the active
// project changing, and compiles. Of the three versions of the compile calls
// only the newest carry events; the older ones do nothing. Registered with
// the IDE services from construction until the first Destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ToolsAPI.NotifierBase.h"

using TFileNotificationEvent = std::function<void(int notifyCode, const std::string& fileName, bool& cancel)>;
using TBeforeCompileEvent = std::function<void(const Ref<IOTAProject>& project, bool isCodeInsight, bool& cancel)>;
using TAfterCompileEvent = std::function<void(const Ref<IOTAProject>& project, bool succeeded, bool isCodeInsight)>;

class TIDENotifier : public TExtends<TNotifierBase, IOTAIDENotifier, IOTAIDENotifier50, IOTAIDENotifier80> {
 public:
  // Keeps the services and adds itself as an IDE notifier.
  explicit TIDENotifier(const Ref<IOTAServices>& services);

  TFileNotificationEvent OnFileNotification;
  TBeforeCompileEvent OnBeforeCompile;
  TAfterCompileEvent OnAfterCompile;

  // Raises OnDestroyed, then removes the IDE notifier (once).
  void Destroyed() override;

  void FileNotification(int notifyCode, const std::string& fileName, bool& cancel) override;
  void BeforeCompile(const Ref<IOTAProject>& project, bool& cancel) override;
  void AfterCompile(bool succeeded) override;
  void BeforeCompile(const Ref<IOTAProject>& project, bool isCodeInsight, bool& cancel) override;
  void AfterCompile(bool succeeded, bool isCodeInsight) override;
  void AfterCompile(const Ref<IOTAProject>& project, bool succeeded, bool isCodeInsight) override;

 private:
  Ref<IOTAServices> FServices;
  int32_t FIndex = -1;

 protected:
  ~TIDENotifier() override = default;
};
