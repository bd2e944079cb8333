/*
 * Lists the running processes by reading /proc once into a sorted vector, then hands the entries
 * out one at a time. CreateToolhelp32Snapshot fills a TProcessSnapshot and wraps it in a handle;
 * Process32First and Process32Next both go through FillEntry, which moves the cursor kept in that
 * snapshot. Processes that start or end later therefore don't change a walk, but two walks over
 * one handle share the cursor.
 */
#include "Winapi.TlHelp32.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "System.SysUtils.h"

namespace {

struct TSnapshotEntry {
  DWORD Pid = 0, ParentPid = 0, Threads = 0;
  std::u16string ExeFile;
};

// The process list at one moment, walked by Process32First/Next.
class TProcessSnapshot : public THandleObject {
 public:
  std::vector<TSnapshotEntry> Entries;
  size_t Next = 0;
};

// Fills parent id and thread count from /proc/<pid>/stat, and the system's
// name of the process; false when the process went in the meantime.
bool ReadStat(DWORD pid, TSnapshotEntry& entry, std::string& comm) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1024];
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return false;
  std::string_view stat(buf, static_cast<size_t>(n));
  // The name may itself hold blanks and parentheses, so it runs from the first '(' to the last
  // ')': "7 (a) b) S 1" gives "a) b".
  size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
  comm = std::string(stat.substr(open + 1, close - open - 1));
  // The fields after the name, from the third on (the state): the fourth is
  // the parent's id, the twentieth the number of threads.
  std::string_view rest = stat.substr(close + 1);
  // Each round skips blanks and cuts off one field. After "7 (sh) S 1", field 3 is "S" and field 4
  // is "1", the parent's id.
  for (int field = 3; field <= 20; ++field) {
    size_t b = rest.find_first_not_of(' ');
    if (b == std::string_view::npos) return false;
    rest.remove_prefix(b);
    size_t e = std::min(rest.find(' '), rest.size());
    if (field == 4 || field == 20) {
      DWORD value = 0;
      std::from_chars(rest.data(), rest.data() + e, value);
      (field == 4 ? entry.ParentPid : entry.Threads) = value;
    }
    rest.remove_prefix(e);
  }
  return true;
}

// Accepts only a name that is a nonzero number to its last character, so "self", "12x" and "0" are
// refused and the other entries of /proc drop out.
bool ParsePid(const char* name, DWORD& pid) {
  std::string_view s(name);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), pid);
  return ec == std::errc() && end == s.data() + s.size() && pid != 0;
}

// The cast gives null for a handle that holds another kind of object, which FillEntry reports as
// ERROR_INVALID_HANDLE.
TProcessSnapshot* SnapshotOf(HANDLE handle) { return dynamic_cast<TProcessSnapshot*>(HandleObject(handle)); }

}  // namespace

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if (!(flags & TH32CS_SNAPPROCESS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  DIR* proc = opendir("/proc");
  if (!proc) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  auto snapshot = std::make_unique<TProcessSnapshot>();
  while (dirent* d = readdir(proc)) {
    if (snapshot->Entries.size() >= TH32_MAX_PROCESSES) break;
    TSnapshotEntry entry;
    std::string comm;
    if (!ParsePid(d->d_name, entry.Pid) || !ReadStat(entry.Pid, entry, comm)) continue;
    std::optional<std::string> exe = ProcExePath(static_cast<int>(entry.Pid));
    std::string name = exe ? exe->substr(exe->rfind('/') + 1) : comm;
    // Cut to MAX_PATH - 1 units so that FillEntry's unbounded copy into szExeFile leaves the
    // closing zero in place.
    entry.ExeFile = Utf8ToUtf16(name).substr(0, MAX_PATH - 1);
    snapshot->Entries.push_back(std::move(entry));
  }
  closedir(proc);
  std::sort(snapshot->Entries.begin(), snapshot->Entries.end(),
            [](const TSnapshotEntry& a, const TSnapshotEntry& b) { return a.Pid < b.Pid; });
  return NewHandle(std::move(snapshot));
}

namespace {

BOOL FillEntry(HANDLE snapshot, TProcessEntry32& entry, bool first) {
  TProcessSnapshot* s = SnapshotOf(snapshot);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (entry.dwSize != sizeof(TProcessEntry32)) {
    SetLastError(ERROR_BAD_LENGTH);
    return false;
  }
  if (first) s->Next = 0;
  // At the end the cursor stays put, so further calls keep failing until Process32First sets it
  // back to 0.
  if (s->Next >= s->Entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return false;
  }
  const TSnapshotEntry& e = s->Entries[s->Next++];
  // Clears what the previous entry left, above all a longer name, and sets dwSize again through
  // its default, so the next call passes the size check.
  entry = TProcessEntry32{};
  entry.th32ProcessID = e.Pid;
  entry.th32ParentProcessID = e.ParentPid;
  entry.cntThreads = e.Threads;
  std::copy(e.ExeFile.begin(), e.ExeFile.end(), entry.szExeFile);
  return true;
}

}  // namespace

BOOL Process32First(HANDLE snapshot, TProcessEntry32& entry) { return FillEntry(snapshot, entry, true); }
BOOL Process32Next(HANDLE snapshot, TProcessEntry32& entry) { return FillEntry(snapshot, entry, false); }
