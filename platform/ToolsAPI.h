// Stand-in for the IDE's Tools API: the services the expert asks for by
// interface identifier through the global provider, and the notifier, project
// and file interfaces it uses. Only the shapes; the stand-in IDE
// (StandIn.IDE) implements them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "System.h"
#include "System.SysUtils.h"

// A missing service or interface at a cast.
class EIntfCastError : public Exception {
 public:
  using Exception::Exception;
};

// The four basic notifier calls.
struct IOTANotifier : virtual IInterface {
  static constexpr TGUID IID = {0xF17A7BCF, 0xE07D, 0x11D1, {0xAB, 0x0B, 0x00, 0xC0, 0x4F, 0xB1, 0x6F, 0xB1}};
  virtual void AfterSave() = 0;
  virtual void BeforeSave() = 0;
  virtual void Destroyed() = 0;
  virtual void Modified() = 0;
};

// A base with empty notifier methods.
class TNotifierObject : public virtual IOTANotifier {
 public:
  void AfterSave() override {}
  void BeforeSave() override {}
  void Destroyed() override {}
  void Modified() override {}
};

struct IOTAIDENotifier : virtual IOTANotifier {
  static constexpr TGUID IID = {0xE052204F, 0xECE9, 0x11D1, {0xAB, 0x19, 0x00, 0xC0, 0x4F, 0xB1, 0x6F, 0xB1}};
  // NotifyCode: one of the ofn... codes; Cancel may be set to stop the operation.
  virtual void FileNotification(int notifyCode, const std::string& fileName, bool& cancel) = 0;
  virtual void BeforeCompile(const Ref<struct IOTAProject>& project, bool& cancel) = 0;
  virtual void AfterCompile(bool succeeded) = 0;
};

struct IOTAProjectOptions : virtual IInterface {
  static constexpr TGUID IID = {0xF899EBC6, 0xE6E2, 0x11D2, {0xAA, 0x90, 0x00, 0xC0, 0x4F, 0xA3, 0x70, 0xE9}};
  virtual std::string GetOptionValue(const std::string& name) = 0;
  virtual void SetOptionValue(const std::string& name, const std::string& value) = 0;
  virtual std::string GetTargetName() = 0;
};

struct IOTAModule : virtual IInterface {
  static constexpr TGUID IID = {0xF17A7BCC, 0xE07D, 0x11D1, {0xAB, 0x0B, 0x00, 0xC0, 0x4F, 0xB1, 0x6F, 0xB1}};
  virtual std::string GetFileName() = 0;
};

struct IOTAProject : virtual IOTAModule {
  static constexpr TGUID IID = {0x06C88136, 0xF367, 0x4F8F, {0x8A, 0x0F, 0x8F, 0x7A, 0xB1, 0x92, 0x9C, 0xDD}};
  virtual Ref<IOTAProjectOptions> GetProjectOptions() = 0;
  virtual std::string GetPlatform() = 0;
  virtual std::string GetConfiguration() = 0;
};

// A text wrapped as a file of the IDE's virtual file systems.
struct IOTAFile : virtual IInterface {
  static constexpr TGUID IID = {0x6E2AD9B0, 0xF7F0, 0x11D1, {0xAB, 0x26, 0x00, 0xC0, 0x4F, 0xB1, 0x6F, 0xB1}};
  virtual std::string GetSource() = 0;
  virtual int64_t GetAge() = 0;
};
Ref<IOTAFile> StringToIOTAFile(const std::string& text);

struct IOTAServices : virtual IInterface {
  static constexpr TGUID IID = {0x7FD1CE91, 0xE053, 0x11D1, {0xAB, 0x0B, 0x00, 0xC0, 0x4F, 0xB1, 0x6F, 0xB1}};
  virtual int AddNotifier(const Ref<IOTAIDENotifier>& notifier) = 0;
  virtual void RemoveNotifier(int index) = 0;
  // The IDE's base registry key, a path below HKEY_CURRENT_USER.
  virtual std::string GetBaseRegistryKey() = 0;
  virtual std::string GetEnvironmentOption(const std::string& name) = 0;
  virtual void SetEnvironmentOption(const std::string& name, const std::string& value) = 0;
};

// The global service provider: asked for a service by its identifier.
struct IBorlandIDEServices : virtual IInterface {
  static constexpr TGUID IID = {0x7FD1CE92, 0xE053, 0x11D1, {0xAB, 0x0B, 0x00, 0xC0, 0x4F, 0xB1, 0x6F, 0xB1}};
};

extern Ref<IBorlandIDEServices> BorlandIDEServices;

// The service T of the provider; raises EIntfCastError when it is missing
// (the cast of BorlandIDEServices to the service interface).
template <class T>
Ref<T> IDEService() {
  Ref<T> s = Supports<T>(BorlandIDEServices);
  if (!s) throw EIntfCastError("Interface not supported: " + T::IID.ToString());
  return s;
}
