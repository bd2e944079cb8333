#include "System.Win.Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

std::mutex gMutex;
std::string gFileName;

std::string DefaultFileName() {
  if (const char* f = std::getenv("BRAMBLECAST_REGISTRY_FILE"); f && *f) return f;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config/bramblecast/registry.json";
}

// "\Software\A\\B\" -> "software\a\b" (the map key); keys keep no case.
std::string NormalKey(std::string_view key) {
  std::string r;
  for (char c : key) {
    if (c == '/' ) c = '\\';
    if (c == '\\' && (r.empty() || r.back() == '\\')) continue;
    r += c;
  }
  while (!r.empty() && r.back() == '\\') r.pop_back();
  return LowerCase(r);
}

std::string Join(const std::string& base, std::string_view key) {
  if (!key.empty() && (key.front() == '\\' || key.front() == '/')) return NormalKey(key);
  if (base.empty()) return NormalKey(key);
  return NormalKey(base + "\\" + std::string(key));
}

// The store: {"keys": {"<key>": {"<value name lower>": {"name":..,"type":"sz"|"dword","data":..}}}}
class Store {
 public:
  explicit Store(bool forWrite) : forWrite_(forWrite) {
    file_ = gFileName.empty() ? DefaultFileName() : gFileName;
    if (forWrite_) {
      std::error_code ec;
      if (fs::path folder = fs::path(file_).parent_path(); !folder.empty()) fs::create_directories(folder, ec);
      if (ec) throw ERegistryException("Failed to create the folder of the registry file " + file_ + ": " + ec.message());
      lockFd_ = ::open((file_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (lockFd_ >= 0) ::flock(lockFd_, LOCK_EX);
    }
    std::ifstream in(file_);
    if (in) {
      try {
        in >> data_;
      } catch (const json::exception&) {
        data_ = json::object();
      }
    }
    if (!data_.is_object()) data_ = json::object();
    if (!data_.contains("keys") || !data_["keys"].is_object()) data_["keys"] = json::object();
  }
  ~Store() {
    if (lockFd_ >= 0) ::close(lockFd_);
  }

  json& Keys() { return data_["keys"]; }

  void Save() {
    std::string tmp = file_ + ".tmp" + std::to_string(::getpid());
    {
      std::ofstream out(tmp, std::ios::trunc);
      if (!out) throw ERegistryException("Failed to write the registry file " + file_);
      out << data_.dump(1);
      if (!out) throw ERegistryException("Failed to write the registry file " + file_);
    }
    std::error_code ec;
    fs::rename(tmp, file_, ec);
    if (ec) {
      fs::remove(tmp, ec);
      throw ERegistryException("Failed to write the registry file " + file_);
    }
  }

 private:
  bool forWrite_;
  std::string file_;
  int lockFd_ = -1;
  json data_;
};

const json* FindValue(Store& s, const std::string& key, std::string_view name) {
  auto& keys = s.Keys();
  auto k = keys.find(key);
  if (k == keys.end()) return nullptr;
  auto v = k->find(LowerCase(name));
  if (v == k->end()) return nullptr;
  return &*v;
}

}  // namespace

void SetRegistryFileName(std::string fileName) {
  std::lock_guard lock(gMutex);
  gFileName = std::move(fileName);
}

std::string RegistryFileName() {
  std::lock_guard lock(gMutex);
  return gFileName.empty() ? DefaultFileName() : gFileName;
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
  std::lock_guard lock(gMutex);
  std::string path = Join(open_ ? path_ : std::string(), key);
  try {
    Store s(canCreate);
    if (!s.Keys().contains(path)) {
      if (!canCreate) return false;
      // Creates the key and every key on the path to it.
      std::string sub;
      std::stringstream parts(path);
      for (std::string part; std::getline(parts, part, '\\');) {
        sub += (sub.empty() ? "" : "\\") + part;
        if (!s.Keys().contains(sub)) s.Keys()[sub] = json::object();
      }
      s.Save();
    }
  } catch (const ERegistryException&) {
    return false;  // the key cannot be created
  }
  path_ = path;
  open_ = true;
  readOnly_ = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(std::string_view key) {
  if (!OpenKey(key, false)) return false;
  readOnly_ = true;
  return true;
}

void TRegistry::CloseKey() {
  open_ = false;
  readOnly_ = false;
  path_.clear();
}

bool TRegistry::KeyExists(std::string_view key) const {
  std::lock_guard lock(gMutex);
  Store s(false);
  return s.Keys().contains(Join(open_ ? path_ : std::string(), key));
}

bool TRegistry::DeleteKey(std::string_view key) {
  std::lock_guard lock(gMutex);
  std::string path = Join(open_ ? path_ : std::string(), key);
  Store s(true);
  bool found = false;
  for (auto it = s.Keys().begin(); it != s.Keys().end();) {
    if (it.key() == path || it.key().rfind(path + "\\", 0) == 0) {
      it = s.Keys().erase(it);
      found = true;
    } else {
      ++it;
    }
  }
  if (found) s.Save();
  return found;
}

void TRegistry::RequireOpen() const {
  if (!open_) throw ERegistryException("No registry key is open");
}

void TRegistry::RequireWritable() const {
  RequireOpen();
  if (readOnly_) throw ERegistryException("Failed to set data for the read-only key " + path_);
}

bool TRegistry::ValueExists(std::string_view name) const {
  if (!open_) return false;
  std::lock_guard lock(gMutex);
  Store s(false);
  return FindValue(s, path_, name) != nullptr;
}

TRegDataType TRegistry::GetDataType(std::string_view name) const {
  if (!open_) return TRegDataType::rdUnknown;
  std::lock_guard lock(gMutex);
  Store s(false);
  const json* v = FindValue(s, path_, name);
  if (!v) return TRegDataType::rdUnknown;
  std::string t = v->value("type", "");
  if (t == "sz") return TRegDataType::rdString;
  if (t == "dword") return TRegDataType::rdInteger;
  return TRegDataType::rdUnknown;
}

bool TRegistry::DeleteValue(std::string_view name) {
  RequireWritable();
  std::lock_guard lock(gMutex);
  Store s(true);
  auto k = s.Keys().find(path_);
  if (k == s.Keys().end() || !k->contains(LowerCase(name))) return false;
  k->erase(LowerCase(name));
  s.Save();
  return true;
}

namespace {

const json& TypedValue(const std::string& path, std::string_view name, const char* type) {
  thread_local json copy;
  Store s(false);
  const json* v = FindValue(s, path, name);
  if (!v || v->value("type", "") != type || !v->contains("data"))
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  copy = (*v)["data"];
  return copy;
}

void PutValue(const std::string& path, std::string_view name, const char* type, json data) {
  Store s(true);
  auto& key = s.Keys()[path];
  if (!key.is_object()) key = json::object();
  key[LowerCase(name)] = json{{"name", std::string(name)}, {"type", type}, {"data", std::move(data)}};
  s.Save();
}

}  // namespace

std::string TRegistry::ReadString(std::string_view name) const {
  RequireOpen();
  std::lock_guard lock(gMutex);
  const json& d = TypedValue(path_, name, "sz");
  if (!d.is_string()) throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  return d.get<std::string>();
}

int32_t TRegistry::ReadInteger(std::string_view name) const {
  RequireOpen();
  std::lock_guard lock(gMutex);
  const json& d = TypedValue(path_, name, "dword");
  if (!d.is_number_integer()) throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  return static_cast<int32_t>(static_cast<uint32_t>(d.get<int64_t>()));
}

bool TRegistry::ReadBool(std::string_view name) const { return ReadInteger(name) != 0; }

void TRegistry::WriteString(std::string_view name, std::string_view value) {
  RequireWritable();
  std::lock_guard lock(gMutex);
  PutValue(path_, name, "sz", std::string(value));
}

void TRegistry::WriteInteger(std::string_view name, int32_t value) {
  RequireWritable();
  std::lock_guard lock(gMutex);
  PutValue(path_, name, "dword", static_cast<int64_t>(static_cast<uint32_t>(value)));
}

void TRegistry::WriteBool(std::string_view name, bool value) { WriteInteger(name, value ? 1 : 0); }
