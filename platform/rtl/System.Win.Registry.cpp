#include "System.Win.Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Guards the file name, the reports, the set of stuck files and the handler, and is held while a
// Store is in use. It is not recursive: code that holds it must not call a TRegistry method that
// takes it again.
std::mutex gMutex;
// When empty, DefaultFileName() is asked at each use, so a later change of the environment still
// counts.
std::string gFileName;

std::string DefaultFileName() {
  if (const char* f = std::getenv("BRAMBLECAST_REGISTRY_FILE"); f && *f) return f;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config/bramblecast/registry.json";
}

// "\Software\A\\B\" -> "software\a\b" (the map key); keys keep no case.
std::string NormalKey(std::string_view key) {
  // A slash is folded to a backslash before the test for doubles, so mixed separators collapse
  // too: "a/\b" gives "a\b".
  std::string r;
  for (char c : key) {
    if (c == '/' ) c = '\\';
    if (c == '\\' && (r.empty() || r.back() == '\\')) continue;
    r += c;
  }
  while (!r.empty() && r.back() == '\\') r.pop_back();
  return LowerCase(r);
}

// A key that starts with a separator is taken from the root, and any other key is taken below
// base. With base "software\a", "B" gives "software\a\b", "\B" gives "b", and an empty key gives
// base itself.
std::string Join(const std::string& base, std::string_view key) {
  if (!key.empty() && (key.front() == '\\' || key.front() == '/')) return NormalKey(key);
  if (base.empty()) return NormalKey(key);
  return NormalKey(base + "\\" + std::string(key));
}

// The store: {"keys": {"<key>": {"<value name lower>": {"name":..,"type":"sz"|"dword","data":..}}}}
// A file larger than this is none the stand-in wrote.
constexpr std::uintmax_t kMaxFileSize = 16u << 20;

std::vector<std::string> gReports;          // reports made under gMutex, delivered after it
std::set<std::string> gStuck;               // bad files that could not be moved aside (reported)
TRegistryProblemHandler gProblemHandler;    // empty: standard error

// Holds gMutex; delivers the reports made meanwhile once it is released, so
// a handler may use the registry itself.
class TLocked {
 public:
  TLocked() : lock_(gMutex) {}
  ~TLocked() {
    // Reports and handler are taken while the mutex is still held, as another thread may change
    // both right after the unlock. A Store declared after the TLocked is destroyed before it, so
    // its file lock is gone too when a handler runs.
    std::vector<std::string> reports;
    reports.swap(gReports);
    TRegistryProblemHandler handler = gProblemHandler;
    lock_.unlock();
    for (const auto& r : reports) {
      // An exception leaving a destructor would end the program, so it is dropped here and the
      // next report is still delivered.
      try {
        if (handler)
          handler(r);
        else
          std::fprintf(stderr, "%s\n", r.c_str());
      } catch (...) {
      }
    }
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

// Reads and checks the file. True when it is missing, empty or sound (Data
// then holds it); false with the reason otherwise.
bool ReadStoreFile(const std::string& file, json& data, std::string& problem) {
  // Data becomes an empty store first and is replaced only after every check has passed, so a
  // failure never leaves half-read contents in it.
  data = json::object();
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return true;  // no file, or none can be there
    problem = std::string("it cannot be opened: ") + std::strerror(errno);
    return false;
  }
  std::string text;
  struct stat st {};
  // Asks the open descriptor and not the path, so the checks and the reading below concern the
  // same file even when another process replaces it meanwhile.
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    problem = std::string("it cannot be read: ") + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = "it is no regular file";
    ok = false;
  } else if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileSize) {
    problem = "it is larger than " + std::to_string(kMaxFileSize >> 20) + " MiB";
    ok = false;
  } else {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        problem = std::string("it cannot be read: ") + std::strerror(errno);
        ok = false;
        break;
      }
      if (n == 0) break;
      text.append(buf, static_cast<size_t>(n));
      // Checked again while reading, because the file may have grown since fstat.
      if (text.size() > kMaxFileSize) {
        problem = "it is larger than " + std::to_string(kMaxFileSize >> 20) + " MiB";
        ok = false;
        break;
      }
    }
  }
  ::close(fd);
  if (!ok) return false;
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return true;  // empty
  json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) {
    problem = "it is no valid JSON text";
    return false;
  }
  // A file without "keys" is accepted, and Store adds the member. Single values are not checked
  // here; TypeOf and TypedValue deal with entries of another shape.
  bool shaped = parsed.is_object() && (!parsed.contains("keys") || parsed["keys"].is_object());
  if (shaped && parsed.contains("keys"))
    for (const auto& key : parsed["keys"])
      if (!key.is_object()) shaped = false;
  if (!shaped) {
    problem = "its contents are not keys and values";
    return false;
  }
  data = std::move(parsed);
  return true;
}

// A free name beside File that says what it holds.
std::string AsideName(const std::string& file) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::string base = file + ".corrupt-" + stamp;
  std::string name = base;
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as a taken name too; the later
  // rename would replace it. A second file within the same second gets "-2", the next one "-3".
  for (int i = 2; fs::exists(fs::symlink_status(name, ec)); ++i) name = base + "-" + std::to_string(i);
  return name;
}

// One read of the registry file and, for writing, the lock that makes reading, changing and saving
// a single step for other processes. Changes live in memory only until Save is called. Create it
// with gMutex held, since it uses gFileName, gReports and gStuck.
class Store {
 public:
  explicit Store(bool forWrite) : forWrite_(forWrite) {
    file_ = gFileName.empty() ? DefaultFileName() : gFileName;
    // The lock is taken before the file is read. Otherwise two writers could read the same state,
    // and the second Save would undo the changes of the first.
    if (forWrite_) {
      std::error_code ec;
      if (fs::path folder = fs::path(file_).parent_path(); !folder.empty()) fs::create_directories(folder, ec);
      if (ec) throw ERegistryException("Failed to create the folder of the registry file " + file_ + ": " + ec.message());
      Lock();
    }
    std::string problem;
    // After this line data_ is an object in each case: the file's contents, or an empty store.
    if (!ReadStoreFile(file_, data_, problem)) SetAside();
    if (!data_.contains("keys")) data_["keys"] = json::object();
  }
  // Closing the descriptor releases the flock.
  ~Store() {
    if (lockFd_ >= 0) ::close(lockFd_);
  }

  json& Keys() { return data_["keys"]; }

  // Writes a temporary file in the same folder and renames it over the store, so a reader without
  // the lock finds either the old text or the new one. The process id keeps the temporary names of
  // different processes apart.
  void Save() {
    if (stuck_) throw ERegistryException(stuck_message_);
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
  // The lock is on a separate file because Save replaces the store itself: a lock on the old file
  // would not hold off a process that opens the new one.
  void Lock() {
    if (lockFd_ >= 0) return;
    lockFd_ = ::open((file_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ >= 0) ::flock(lockFd_, LOCK_EX);
  }

  // A file that cannot be read is kept under a name that says so and
  // reported once; the store starts empty. Never overwritten in place: when
  // it cannot be moved, writing fails instead.
  void SetAside() {
    // A writer already has the lock and must keep it until its Save, so only a lock taken here is
    // released again.
    bool wasLocked = lockFd_ >= 0;
    Lock();  // a writer may have just replaced it: look again under the lock
    std::string problem;
    if (ReadStoreFile(file_, data_, problem)) {
      if (!wasLocked) Unlock();
      return;
    }
    data_ = json::object();
    std::string aside = AsideName(file_);
    std::error_code ec;
    fs::rename(file_, aside, ec);
    if (!ec) {
      // The name is free again, so another bad file under it will be reported anew.
      gStuck.erase(file_);
      gReports.push_back("The registry file " + file_ + " could not be read (" + problem + "); it was kept as " +
                         aside + " and the settings start from their defaults.");
    } else {
      // Reading goes on with an empty store, but Save refuses, so the unreadable file is not lost.
      stuck_ = true;
      stuck_message_ = "The registry file " + file_ + " could not be read (" + problem +
                       ") and could not be moved aside (" + ec.message() + "); it is left as it is.";
      // insert tells whether the name is new, so repeated operations on the same stuck file report
      // it once.
      if (gStuck.insert(file_).second) gReports.push_back(stuck_message_);
    }
    if (!wasLocked) Unlock();
  }
  void Unlock() {
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
  }

  bool forWrite_;
  std::string file_;
  int lockFd_ = -1;
  json data_;
  bool stuck_ = false;
  std::string stuck_message_;
};

// The key must already be in normal form, while the name may have any case. The pointer leads into
// the data of s and is valid only as long as s lives and is not changed.
const json* FindValue(Store& s, const std::string& key, std::string_view name) {
  auto& keys = s.Keys();
  auto k = keys.find(key);
  if (k == keys.end()) return nullptr;
  auto v = k->find(LowerCase(name));
  if (v == k->end()) return nullptr;
  return &*v;
}

// The type of a stored value; empty for an entry of another shape.
std::string TypeOf(const json& v) {
  if (!v.is_object()) return {};
  auto t = v.find("type");
  return t != v.end() && t->is_string() ? t->get<std::string>() : std::string();
}

}  // namespace

// Takes effect with the next operation, also for TRegistry objects with an open key, as these keep
// only its path. An empty name brings back the default.
void SetRegistryFileName(std::string fileName) {
  TLocked lock;
  gFileName = std::move(fileName);
}

void SetRegistryProblemHandler(TRegistryProblemHandler handler) {
  TLocked lock;
  gProblemHandler = std::move(handler);
}

void ReportRegistryProblem(const std::string& message) {
  TLocked lock;
  gReports.push_back(message);  // delivered when the lock is released
}

std::string RegistryFileName() {
  TLocked lock;
  return gFileName.empty() ? DefaultFileName() : gFileName;
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
  TLocked lock;
  // Relative to the key that is open now. On failure the object keeps that key, because the
  // members are set only at the end.
  std::string path = Join(open_ ? path_ : std::string(), key);
  try {
    Store s(canCreate);
    if (!s.Keys().contains(path)) {
      if (!canCreate) return false;
      // Creates the key and every key on the path to it.
      std::string sub;
      std::stringstream parts(path);
      for (std::string part; std::getline(parts, part, '\\');) {
        // For "software\a\b" this makes "software", "software\a" and "software\a\b" in turn. Keys
        // are stored flat under their full path, so each parent needs an entry of its own.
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
  // OpenKeyReadOnly depends on this order: it sets the flag after OpenKey has cleared it.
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
  TLocked lock;
  Store s(false);
  return s.Keys().contains(Join(open_ ? path_ : std::string(), key));
}

bool TRegistry::DeleteKey(std::string_view key) {
  TLocked lock;
  std::string path = Join(open_ ? path_ : std::string(), key);
  Store s(true);
  bool found = false;
  for (auto it = s.Keys().begin(); it != s.Keys().end();) {
    // The added separator limits the match to subkeys: deleting "software\a" takes "software\a\b"
    // along but leaves "software\ab".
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

// Called before the mutex is taken, so a refused write touches neither the lock nor the file.
void TRegistry::RequireWritable() const {
  RequireOpen();
  if (readOnly_) throw ERegistryException("Failed to set data for the read-only key " + path_);
}

bool TRegistry::ValueExists(std::string_view name) const {
  if (!open_) return false;
  TLocked lock;
  Store s(false);
  return FindValue(s, path_, name) != nullptr;
}

// A closed key, a missing value and an entry of unknown type all give rdUnknown; nothing is raised
// for them.
TRegDataType TRegistry::GetDataType(std::string_view name) const {
  if (!open_) return TRegDataType::rdUnknown;
  TLocked lock;
  Store s(false);
  const json* v = FindValue(s, path_, name);
  if (!v) return TRegDataType::rdUnknown;
  std::string t = TypeOf(*v);
  if (t == "sz") return TRegDataType::rdString;
  if (t == "dword") return TRegDataType::rdInteger;
  return TRegDataType::rdUnknown;
}

bool TRegistry::DeleteValue(std::string_view name) {
  RequireWritable();
  TLocked lock;
  Store s(true);
  auto k = s.Keys().find(path_);
  // Nothing has changed here, so the file is not rewritten.
  if (k == s.Keys().end() || !k->contains(LowerCase(name))) return false;
  k->erase(LowerCase(name));
  s.Save();
  return true;
}

namespace {

const json& TypedValue(const std::string& path, std::string_view name, const char* type) {
  // The Store ends with this function, so the data is copied out first. The reference holds until
  // the next call on the same thread; callers convert it at once.
  thread_local json copy;
  Store s(false);
  const json* v = FindValue(s, path, name);
  if (!v || TypeOf(*v) != type || !v->contains("data"))
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  copy = (*v)["data"];
  return copy;
}

// Replaces the whole entry, so a value may change its type. It is found by its lower-case name,
// while "name" keeps the spelling of the last write.
void PutValue(const std::string& path, std::string_view name, const char* type, json data) {
  Store s(true);
  auto& key = s.Keys()[path];
  // A key deleted since it was opened comes into being again here: operator[] adds a null entry,
  // which becomes an object.
  if (!key.is_object()) key = json::object();
  key[LowerCase(name)] = json{{"name", std::string(name)}, {"type", type}, {"data", std::move(data)}};
  s.Save();
}

}  // namespace

std::string TRegistry::ReadString(std::string_view name) const {
  RequireOpen();
  TLocked lock;
  const json& d = TypedValue(path_, name, "sz");
  if (!d.is_string()) throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  return d.get<std::string>();
}

int32_t TRegistry::ReadInteger(std::string_view name) const {
  RequireOpen();
  TLocked lock;
  const json& d = TypedValue(path_, name, "dword");
  if (!d.is_number_integer()) throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  // Undoes the conversion of WriteInteger: a stored 4294967295 comes back as -1.
  return static_cast<int32_t>(static_cast<uint32_t>(d.get<int64_t>()));
}

bool TRegistry::ReadBool(std::string_view name) const { return ReadInteger(name) != 0; }

void TRegistry::WriteString(std::string_view name, std::string_view value) {
  RequireWritable();
  TLocked lock;
  PutValue(path_, name, "sz", std::string(value));
}

void TRegistry::WriteInteger(std::string_view name, int32_t value) {
  RequireWritable();
  TLocked lock;
  // Stored as the unsigned value of the 32 bits, so -1 is written as 4294967295 and the file holds
  // no negative dword.
  PutValue(path_, name, "dword", static_cast<int64_t>(static_cast<uint32_t>(value)));
}

// Takes no lock of its own: WriteInteger does, and gMutex cannot be taken twice by one thread.
void TRegistry::WriteBool(std::string_view name, bool value) { WriteInteger(name, value ? 1 : 0); }
