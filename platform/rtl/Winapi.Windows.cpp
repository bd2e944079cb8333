/*
 * Answers a small set of Windows calls with Linux ones: computer name, handles, processes,
 * environment and clock. A handle is the address of an object that one locked table owns;
 * OpenProcess puts a process object there, and later calls look the handle up again before they
 * use it. Failing calls leave a code in a slot of the calling thread, which success does not
 * reset. The environment and the tick source each have a lock of their own.
 */
#include "Winapi.Windows.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "System.SysUtils.h"

extern char** environ;

std::string GetComputerName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  // Without a dot, find gives npos, the largest size_t, so the length or the limit decides.
  // "build-server-nine.lan" has its dot at 17, so 15 wins and "build-server-ni" remains.
  std::string name(buf);
  // A NetBIOS name holds no domain: only the host name's first label counts.
  name.resize(std::min({name.find('.'), name.size(), MAX_COMPUTERNAME_LENGTH}));
  return name;
}

// ---- Errors --------------------------------------------------------------------

namespace {
thread_local DWORD gLastError = ERROR_SUCCESS;
}  // namespace

DWORD GetLastError() { return gLastError; }
void SetLastError(DWORD error) { gLastError = error; }

// ---- Handles -------------------------------------------------------------------

namespace {

struct THandleTable {
  std::mutex m;
  std::unordered_map<HANDLE, std::unique_ptr<THandleObject>> objects;
};

THandleTable& Handles() {
  // Built on first use, so it is ready even when another unit's static initialiser asks for a
  // handle.
  static THandleTable t;
  return t;
}

}  // namespace

DWORD THandleObject::Wait(DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

HANDLE NewHandle(std::unique_ptr<THandleObject> object) {
  // Taken before the move below, which leaves the parameter null.
  HANDLE h = object.get();
  auto& t = Handles();
  std::lock_guard lock(t.m);
  t.objects.emplace(h, std::move(object));
  return h;
}

// The table keeps ownership and the lock covers the lookup alone: the pointer is good only until
// the handle is closed.
THandleObject* HandleObject(HANDLE handle) {
  auto& t = Handles();
  std::lock_guard lock(t.m);
  auto it = t.objects.find(handle);
  return it == t.objects.end() ? nullptr : it->second.get();
}

BOOL CloseHandle(HANDLE handle) {
  // Declared before the locked block so that it is destroyed after the unlock; a destructor that
  // closes another handle would otherwise block on this non-recursive mutex.
  std::unique_ptr<THandleObject> gone;
  {
    auto& t = Handles();
    std::lock_guard lock(t.m);
    auto it = t.objects.find(handle);
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    gone = std::move(it->second);
    t.objects.erase(it);
  }
  return true;  // the object goes outside the lock
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  THandleObject* object = HandleObject(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return object->Wait(milliseconds);
}

// ---- Processes -----------------------------------------------------------------

namespace {

int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

int PidfdSendSignal(int pidfd, int sig) { return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0)); }

// Whether the process has ended, read from /proc (a zombie has ended).
bool ProcEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!stat || !std::getline(stat, line)) return true;
  // The state letter follows the program name, which stands in parentheses and may hold ")"
  // itself, hence the search from the end: in "42 (a) b) Z" the last ")" is at 8 and the state at
  // 10.
  size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return true;
  char state = line[close + 2];
  return state == 'Z' || state == 'X' || state == 'x';
}

// A process reached through a pidfd, which pins that very process; where the
// system has no pidfds, through its id and /proc.
class TProcessObject : public THandleObject {
 public:
  // Takes over pidfd, which the destructor closes. A negative one makes Wait, Ended and Signal
  // work by process id instead.
  TProcessObject(pid_t pid, int pidfd, DWORD access) : pid_(pid), pidfd_(pidfd), access_(access) {}
  ~TProcessObject() override {
    if (pidfd_ >= 0) close(pidfd_);
  }

  DWORD Wait(DWORD milliseconds) override {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      int timeout = -1;
      if (milliseconds != INFINITE) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Clamped at 0 because poll takes a negative timeout as endless, and at 1000 so that the
        // value fits an int: a wait of 2500 ms runs in about three rounds, and the deadline ends
        // it.
        timeout = static_cast<int>(std::clamp<long long>(left, 0, 1000));
      }
      if (pidfd_ >= 0) {
        pollfd p{pidfd_, POLLIN, 0};
        int r = poll(&p, 1, milliseconds == INFINITE ? -1 : timeout);
        // A pidfd becomes readable when its process ends. A poll broken off by a signal (EINTR)
        // falls through to the deadline check and starts again.
        if (r > 0) return WAIT_OBJECT_0;
        if (r < 0 && errno != EINTR) {
          SetLastError(ERROR_INVALID_HANDLE);
          return WAIT_FAILED;
        }
      } else {
        if (ProcEnded(pid_)) return WAIT_OBJECT_0;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeout < 0 ? 10 : timeout, 10)));
      }
      // Looks once more, since the process may have ended after the last check of this round. With
      // 0 milliseconds the first round already ends here.
      if (milliseconds != INFINITE && Clock::now() >= deadline) return Ended() ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
  }

  bool Ended() {
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      return poll(&p, 1, 0) > 0;
    }
    return ProcEnded(pid_);
  }

  bool Signal(int sig) {
    int r = pidfd_ >= 0 ? PidfdSendSignal(pidfd_, sig) : kill(pid_, sig);
    if (r == 0) return true;
    // A process that has ended (a zombie) takes no more signals: that is no failure.
    return errno == ESRCH;
  }

  pid_t Pid() const { return pid_; }
  DWORD Access() const { return access_; }

 private:
  pid_t pid_;
  int pidfd_;
  DWORD access_;
};

// Null for an unknown handle as well as for an object of another kind, so callers need one check
// for both.
TProcessObject* ProcessOf(HANDLE handle) { return dynamic_cast<TProcessObject*>(HandleObject(handle)); }

}  // namespace

HANDLE OpenProcess(DWORD desiredAccess, BOOL, DWORD processId) {
  // kill takes 0 and negative ids as groups of processes, so none may get through: 4294967295
  // would turn into -1.
  if (processId == 0 || processId > static_cast<DWORD>(std::numeric_limits<pid_t>::max())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  pid_t pid = static_cast<pid_t>(processId);
  int fd = PidfdOpen(pid);
  if (fd < 0) {
    // ENOSYS alone leads on to the id-based way; fd then stays negative, which the object takes as
    // its sign to use it.
    if (errno != ENOSYS) {  // no such process (or an id of a thread)
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // Signal 0 delivers nothing and only tests the id. A refusal for lack of rights still proves
    // that the process exists.
    if (kill(pid, 0) != 0 && errno == ESRCH) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  // The access is merely recorded here; TerminateProcess tests it later.
  return NewHandle(std::make_unique<TProcessObject>(pid, fd, desiredAccess));
}

DWORD GetProcessId(HANDLE process) {
  TProcessObject* p = ProcessOf(process);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(p->Pid());
}

BOOL TerminateProcess(HANDLE process, UINT) {
  TProcessObject* p = ProcessOf(process);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (!(p->Access() & PROCESS_TERMINATE) || !p->Signal(SIGKILL)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // The outcome is not looked at: true means that the signal was accepted or the process had
  // already ended, even if this wait runs out.
  p->Wait(TERMINATE_WAIT_MS);
  return true;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD ProcessAccess(HANDLE process) {
  TProcessObject* p = ProcessOf(process);
  return p ? p->Access() : 0;
}

std::optional<std::string> ProcExePath(int pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::string target(4096, '\0');
  ssize_t n = readlink(link.c_str(), target.data(), target.size());
  // readlink adds no terminating zero and cuts silently, so a completely filled buffer counts as a
  // failure.
  if (n <= 0 || static_cast<size_t>(n) >= target.size()) return std::nullopt;
  target.resize(static_cast<size_t>(n));
  // The mark of a program file that is gone; a file that really has such a
  // name is the very file the process runs.
  static constexpr std::string_view kDeleted = " (deleted)";
  if (target.size() > kDeleted.size() && target.ends_with(kDeleted)) {
    // Following the link reaches the running file even after its removal. Equal device and inode
    // numbers prove that the name, suffix included, is real; otherwise "/opt/app (deleted)"
    // becomes "/opt/app".
    struct stat running {}, named {};
    bool same = stat(link.c_str(), &running) == 0 && stat(target.c_str(), &named) == 0 &&
                running.st_dev == named.st_dev && running.st_ino == named.st_ino;
    if (!same) target.resize(target.size() - kDeleted.size());
  }
  return target;
}

// ---- Environment ---------------------------------------------------------------

namespace {

std::mutex& EnvironmentLock() {
  static std::mutex m;
  return m;
}

// The name as the environment holds it: the first entry that equals Name
// without regard to case (an exact entry first); empty when there is none.
std::string StoredName(std::string_view name) {
  // Callers hold EnvironmentLock, as the walk below reads the live environ array.
  if (std::getenv(std::string(name).c_str())) return std::string(name);
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    size_t eq = entry.find('=');
    if (eq != std::string_view::npos && SameText(entry.substr(0, eq), name)) return std::string(entry.substr(0, eq));
  }
  return {};
}

bool ValidName(std::string_view name) { return !name.empty() && name.find('=') == std::string_view::npos; }

}  // namespace

BOOL SetEnvironmentVariable(const std::string& name, const std::string* value) {
  if (!ValidName(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Held across removal and setting, so GetEnvironmentVariable never sees the gap between. With
  // Path and PATH both present, setting "path" removes the two and then adds the one.
  std::lock_guard lock(EnvironmentLock());
  // One variable per name regardless of case: a write replaces the stored one.
  for (std::string stored = StoredName(name); !stored.empty(); stored = StoredName(name)) unsetenv(stored.c_str());
  if (value && setenv(name.c_str(), value->c_str(), 1) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

BOOL GetEnvironmentVariable(const std::string& name, std::string& value) {
  value.clear();
  if (ValidName(name)) {
    std::lock_guard lock(EnvironmentLock());
    std::string stored = StoredName(name);
    if (const char* v = stored.empty() ? nullptr : std::getenv(stored.c_str())) {
      // Copied while the lock is held, because a later change of the variable may invalidate the
      // pointer from getenv.
      value = v;
      return true;
    }
  }
  SetLastError(ERROR_ENVVAR_NOT_FOUND);
  return false;
}

// ---- Time ----------------------------------------------------------------------

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

namespace {

// The mutex guards source alone; lastInput is atomic and is read and written without it.
struct TInputClock {
  std::mutex m;
  std::function<DWORD()> source;
  std::atomic<DWORD> lastInput{0};
};

TInputClock& InputClock() {
  static TInputClock c;
  return c;
}

}  // namespace

DWORD GetTickCount() {
  // Called from a copy after the unlock, so a source may itself call SetTickCountSource without a
  // deadlock.
  std::function<DWORD()> source;
  {
    auto& c = InputClock();
    std::lock_guard lock(c.m);
    source = c.source;
  }
  if (source) return source();
  using namespace std::chrono;
  // The cast keeps the low 32 bits: 4294967300 ms gives 4.
  return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

BOOL GetLastInputInfo(LASTINPUTINFO* info) {
  if (!info || info->cbSize != sizeof(LASTINPUTINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  info->dwTime = InputClock().lastInput;
  return true;
}

void SetTickCountSource(std::function<DWORD()> source) {
  auto& c = InputClock();
  std::lock_guard lock(c.m);
  c.source = std::move(source);
}

void SetLastInputTime(DWORD tick) { InputClock().lastInput = tick; }
