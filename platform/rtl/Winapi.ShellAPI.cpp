#include "Winapi.ShellAPI.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "System.SysUtils.h"

extern char** environ;

namespace {

// A list that threads share.
template <class T>
struct TSharedList {
  std::mutex m;
  std::vector<T> items;
};

// ---- Children that still need reaping ------------------------------------------

// Started processes whose handle went while they still ran: each is reaped
// (by its own id, never any child) on a later start, so that no ended child
// stays behind as a zombie.
TSharedList<pid_t>& Unreaped() {
  static TSharedList<pid_t> u;
  return u;
}

void ReapEnded() {
  auto& u = Unreaped();
  std::lock_guard lock(u.m);
  std::erase_if(u.items, [](pid_t pid) {
    int status;
    pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

void ReapLater(pid_t pid) {
  auto& u = Unreaped();
  std::lock_guard lock(u.m);
  u.items.push_back(pid);
}

// ---- The started process ----------------------------------------------------------

// A child of this process, reached through a pidfd where the system has them
// (which pins that very process), else through its id.
class TStartedProcess : public THandleObject {
 public:
  explicit TStartedProcess(pid_t pid) : pid_(pid), pidfd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}
  ~TStartedProcess() override {
    if (pidfd_ >= 0) close(pidfd_);
    std::lock_guard lock(m_);
    if (!reaped_ && !TryReap()) ReapLater(pid_);
  }

  DWORD Wait(DWORD milliseconds) override {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      {
        std::lock_guard lock(m_);
        if (reaped_ || TryReap()) return WAIT_OBJECT_0;
      }
      int slice = 10;
      if (milliseconds != INFINITE) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return WAIT_TIMEOUT;
        slice = static_cast<int>(std::min<long long>(left, 1000));
      } else if (pidfd_ >= 0) {
        slice = 1000;
      }
      if (pidfd_ >= 0) {
        pollfd p{pidfd_, POLLIN, 0};
        if (poll(&p, 1, slice) < 0 && errno != EINTR) {
          SetLastError(ERROR_INVALID_HANDLE);
          return WAIT_FAILED;
        }
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(slice, 10)));
      }
    }
  }

 private:
  // Whether the child has ended; an ended child is reaped. Under m_.
  bool TryReap() {
    int status;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) reaped_ = true;
    return reaped_;
  }

  const pid_t pid_;
  const int pidfd_;
  std::mutex m_;
  bool reaped_ = false;
};

// ---- Starts -----------------------------------------------------------------------

TSharedList<TShellStart>& Starts() {
  static TSharedList<TShellStart> s;
  return s;
}

// The arguments of a parameter text: split at blanks, double quotes group.
std::vector<std::string> SplitParameters(const std::string& text) {
  std::vector<std::string> args;
  std::string arg;
  bool quoted = false, any = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) args.push_back(std::exchange(arg, {}));
      any = false;
    } else {
      arg += c;
      any = true;
    }
  }
  if (any) args.push_back(arg);
  return args;
}

std::string Text(const char16_t* s) { return s ? Utf16ToUtf8(s) : std::string(); }

BOOL Fail(SHELLEXECUTEINFOW* info, DWORD error, intptr_t shellError) {
  SetLastError(error);
  if (info) info->hInstApp = reinterpret_cast<HINSTANCE>(shellError);
  return false;
}

BOOL FailErrno(SHELLEXECUTEINFOW* info, int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return Fail(info, ERROR_FILE_NOT_FOUND, SE_ERR_FNF);
    case EACCES:
    case EPERM:
      return Fail(info, ERROR_ACCESS_DENIED, SE_ERR_ACCESSDENIED);
    case ENOEXEC:
      return Fail(info, ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC);
    default:
      return Fail(info, ERROR_INVALID_PARAMETER, SE_ERR_FNF);
  }
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW) || !info->lpFile || !*info->lpFile)
    return Fail(info, ERROR_INVALID_PARAMETER, SE_ERR_FNF);
  ReapEnded();
  info->hProcess = nullptr;
  const std::string verb = Text(info->lpVerb), file = Text(info->lpFile), folder = Text(info->lpDirectory);
  if (!verb.empty() && !SameText(verb, "open")) return Fail(info, ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC);

  struct stat st;
  if (stat(file.c_str(), &st) != 0) return FailErrno(info, errno);
  // Only programs are known here: a document has no program to open it with.
  if (!S_ISREG(st.st_mode)) return Fail(info, ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC);
  if (access(file.c_str(), X_OK) != 0) return FailErrno(info, errno);
  if (!folder.empty() && !IsFolder(folder)) return Fail(info, ERROR_PATH_NOT_FOUND, SE_ERR_PNF);

  std::vector<std::string> args = SplitParameters(Text(info->lpParameters));
  args.insert(args.begin(), file);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::unique_ptr<posix_spawn_file_actions_t, int (*)(posix_spawn_file_actions_t*)> actionsGuard(
      &actions, posix_spawn_file_actions_destroy);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // Nothing of the caller but the standard streams: no socket or file of the
  // IDE stays open in the program.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  pid_t pid = 0;
  if (int err = posix_spawn(&pid, file.c_str(), &actions, nullptr, argv.data(), environ); err != 0)
    return FailErrno(info, err);

  auto process = std::make_unique<TStartedProcess>(pid);
  {
    auto& s = Starts();
    std::lock_guard lock(s.m);
    if (s.items.size() >= ShellStartsKept) s.items.erase(s.items.begin());
    s.items.push_back({file, folder, info->nShow, static_cast<DWORD>(pid)});
  }
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(42));
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) info->hProcess = NewHandle(std::move(process));
  SetLastError(ERROR_SUCCESS);
  return true;
}

std::vector<TShellStart> ShellStarts() {
  auto& s = Starts();
  std::lock_guard lock(s.m);
  return s.items;
}

void ClearShellStarts() {
  auto& s = Starts();
  std::lock_guard lock(s.m);
  s.items.clear();
}
