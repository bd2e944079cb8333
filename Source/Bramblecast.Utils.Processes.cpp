// The test program's process: found and ended by the path of its program.
#include <algorithm>
#include <functional>

#include "Bramblecast.Utils.h"
#include "System.SysUtils.h"
#include "Winapi.PsAPI.h"
#include "Winapi.TlHelp32.h"
#include "Winapi.Windows.h"

namespace {

// The longest path a process's program can have (the system's long-path limit).
constexpr DWORD MaxLongPath = 32768;

// Closes the handle when it goes.
class THandleGuard {
 public:
  explicit THandleGuard(HANDLE h) : h_(h) {}
  ~THandleGuard() {
    if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  THandleGuard(const THandleGuard&) = delete;
  THandleGuard& operator=(const THandleGuard&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// The program path of an opened process: read into MAX_PATH characters, and
// again into a larger buffer while a longer path was cut.
std::string ImagePath(HANDLE process) {
  std::u16string buffer(MAX_PATH, u'\0');
  for (;;) {
    DWORD n = GetModuleFileNameEx(process, nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n + 1 < buffer.size() || buffer.size() >= MaxLongPath) {
      buffer.resize(n);
      return Utf16ToUtf8(buffer.substr(0, buffer.find(u'\0')));
    }
    buffer.assign(std::min<size_t>(buffer.size() * 2, MaxLongPath), u'\0');
  }
}

// Walks a snapshot of the running processes until Visit answers false.
void ForEachProcess(const std::function<bool(const TProcessEntry32&)>& visit) {
  THandleGuard snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snapshot.get() == INVALID_HANDLE_VALUE) return;
  TProcessEntry32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot.get(), entry); more; more = Process32Next(snapshot.get(), entry))
    if (!visit(entry)) return;
}

// A program path that identifies a process: never the empty path of a
// process whose program cannot be read.
bool SameImage(const std::string& image, const std::string& path) { return !image.empty() && SameText(image, path); }

}  // namespace

std::string GetProcessImagePath(uint32_t processId) {
  THandleGuard process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, false, processId));
  return process.get() ? ImagePath(process.get()) : std::string();
}

void KillProcess(const std::string& path) {
  if (path.empty()) return;
  ForEachProcess([&](const TProcessEntry32& entry) {
    // One handle both identifies the process and ends it: a process that ends
    // meanwhile cannot hand its id to another one that is then ended.
    THandleGuard process(
        OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, false, entry.th32ProcessID));
    if (process.get() && SameImage(ImagePath(process.get()), path)) TerminateProcess(process.get(), 0);
    return true;
  });
}

bool IsProcessRunning(const std::string& path) {
  if (path.empty()) return false;
  const std::u16string exeName = Utf8ToUtf16(ExtractFileName(path));
  bool running = false;
  ForEachProcess([&](const TProcessEntry32& entry) {
    running = std::u16string_view(entry.szExeFile) == exeName &&
              SameImage(GetProcessImagePath(entry.th32ProcessID), path);
    return !running;
  });
  return running;
}
