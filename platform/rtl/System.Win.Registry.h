// Stand-in for the current user's registry and the RTL's registry class.
// The keys and their typed values live in one file, so settings persist
// between runs; the host chooses the file (tests point it into a temporary
// folder).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "System.SysUtils.h"

class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

using HKEY = uintptr_t;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001;

// Where the registry file lies. Default: $BRAMBLECAST_REGISTRY_FILE, else
// ~/.config/bramblecast/registry.json.
void SetRegistryFileName(std::string fileName);
std::string RegistryFileName();

// A registry file that cannot be read (no JSON, not the stand-in's shape, no
// regular file, too large) is never replaced: it is moved aside, kept under
// its name followed by ".corrupt-<date>-<time>", the registry starts empty,
// and the handler is told once, with the reason and the new name. When it
// cannot be moved, it is left alone, reads find nothing and writes raise.
// Default handler (an empty one): a line on standard error.
using TRegistryProblemHandler = std::function<void(const std::string& message)>;
void SetRegistryProblemHandler(TRegistryProblemHandler handler);
// Tells the handler of a problem that a reader of the registry found in
// what is stored (a value of the wrong type, for example).
void ReportRegistryProblem(const std::string& message);

class TRegistry {
 public:
  TRegistry() = default;
  ~TRegistry() { CloseKey(); }

  HKEY RootKey = HKEY_CURRENT_USER;

  // Key paths use backslashes; a leading backslash is ignored; case does not matter.
  bool OpenKey(std::string_view key, bool canCreate);
  bool OpenKeyReadOnly(std::string_view key);
  void CloseKey();
  bool KeyExists(std::string_view key) const;
  bool DeleteKey(std::string_view key);
  const std::string& CurrentPath() const { return path_; }

  bool ValueExists(std::string_view name) const;
  TRegDataType GetDataType(std::string_view name) const;
  bool DeleteValue(std::string_view name);

  // Reading a value of another type than asked raises ERegistryException
  // ("Invalid data type for 'Name'"); a missing value raises as well.
  std::string ReadString(std::string_view name) const;
  int32_t ReadInteger(std::string_view name) const;
  bool ReadBool(std::string_view name) const;  // a DWORD, true when not 0

  void WriteString(std::string_view name, std::string_view value);
  void WriteInteger(std::string_view name, int32_t value);
  void WriteBool(std::string_view name, bool value);  // a DWORD of 1 or 0

 private:
  void RequireOpen() const;
  void RequireWritable() const;
  std::string path_;
  bool open_ = false;
  bool readOnly_ = false;
};
