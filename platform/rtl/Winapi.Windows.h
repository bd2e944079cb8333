// Stand-in for the few Windows services the expert asks for directly: the
// computer name, bitmaps, handles of kernel objects (processes), process
// opening, waiting and termination, the process environment and sleeping.
// Processes are the machine's own (Linux) processes, reached by their ids.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

using DWORD = uint32_t;
using UINT = uint32_t;
using BOOL = bool;

// Longest computer name Windows hands out (its NetBIOS name).
inline constexpr size_t MAX_COMPUTERNAME_LENGTH = 15;

// The classic limit of a path, in characters, with its terminating zero.
inline constexpr DWORD MAX_PATH = 260;

// The computer's name: the host name's first label (up to its first "."),
// cut to MAX_COMPUTERNAME_LENGTH characters; empty when the system gives none.
std::string GetComputerName();

// A bitmap handle; null when there is no bitmap.
using HBITMAP = void*;

// ---- Handles -------------------------------------------------------------------

// A handle of a kernel object; null or INVALID_HANDLE_VALUE when a call failed.
using HANDLE = void*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// What a handle stands for. The stand-in's units derive their kernel objects
// from it and hand them out through NewHandle.
class THandleObject {
 public:
  virtual ~THandleObject() = default;
  // Waits until the object is signalled (a process: it has ended).
  virtual DWORD Wait(DWORD milliseconds);
};
// A new handle owning Object.
HANDLE NewHandle(std::unique_ptr<THandleObject> object);
// The object of an open handle; null for anything else (a closed handle too).
THandleObject* HandleObject(HANDLE handle);

// Closes an open handle; false (ERROR_INVALID_HANDLE) for anything else.
BOOL CloseHandle(HANDLE handle);

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 0x102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
// Waits at most Milliseconds (INFINITE: without limit) until the object is
// signalled: WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED for a bad handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// ---- Errors --------------------------------------------------------------------

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_BAD_LENGTH = 24;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
inline constexpr DWORD ERROR_PARTIAL_COPY = 299;
inline constexpr DWORD ERROR_NO_ASSOCIATION = 1155;

// The calling thread's last error code.
DWORD GetLastError();
void SetLastError(DWORD error);

// ---- Processes -----------------------------------------------------------------

inline constexpr DWORD PROCESS_TERMINATE = 0x0001;
inline constexpr DWORD PROCESS_VM_READ = 0x0010;
inline constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
inline constexpr DWORD SYNCHRONIZE = 0x00100000;

// How long TerminateProcess waits for the process to end.
inline constexpr DWORD TERMINATE_WAIT_MS = 5000;

// Opens the running process ProcessId with the access asked for; null when
// there is no such process (ERROR_INVALID_PARAMETER). The handle holds on to
// that very process: a later process that gets the same id is not reached
// through it. InheritHandle is ignored: handles are never inherited.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
// The process id of a process handle; 0 for anything else.
DWORD GetProcessId(HANDLE process);
// Ends the process at once (an uncatchable signal) and waits, at most
// TERMINATE_WAIT_MS, until it has ended. False without PROCESS_TERMINATE
// access or when the process may not be ended (ERROR_ACCESS_DENIED). A Linux
// process that is killed has no exit code of its own: ExitCode is not kept.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
// The id of the calling process.
DWORD GetCurrentProcessId();

// What the stand-in's process units share (no Windows functions): the access
// a process handle was opened with (0 for anything else), and the program
// path of a running process, read from /proc/<pid>/exe, where a program whose
// file was removed or replaced while it runs keeps the path it was started
// from (without the " (deleted)" mark); none when it cannot be read (a kernel
// thread, an ended process, another user's).
DWORD ProcessAccess(HANDLE process);
std::optional<std::string> ProcExePath(int pid);

// ---- Environment and time ------------------------------------------------------

// Sets (or, with Value null, removes) a variable of the process environment,
// which started programs inherit. Names are compared without regard to case,
// as on Windows; a name that is empty or holds "=" is refused.
BOOL SetEnvironmentVariable(const std::string& name, const std::string* value);
inline BOOL SetEnvironmentVariable(const std::string& name, const std::string& value) {
  return SetEnvironmentVariable(name, &value);
}

// The value of a variable of the process environment (its name compared
// without regard to case); false (ERROR_ENVVAR_NOT_FOUND) when it is not set.
BOOL GetEnvironmentVariable(const std::string& name, std::string& value);

// Suspends the calling thread.
void Sleep(DWORD milliseconds);

// The tick count: milliseconds since the system started, a 32-bit counter
// that wraps after 49.7 days; or what the host's tick source answers.
DWORD GetTickCount();

struct LASTINPUTINFO {
  UINT cbSize;
  DWORD dwTime;  // the tick count of the last keyboard or mouse input
};
static_assert(sizeof(LASTINPUTINFO) == 8);
// The time of the last input; false (ERROR_INVALID_PARAMETER) unless cbSize
// is sizeof(LASTINPUTINFO). Until the host reports input, the last input is
// at tick count 0.
BOOL GetLastInputInfo(LASTINPUTINFO* info);

// Host side (there is no keyboard or mouse here): a host or a test drives the
// tick count (null: the system's again) and reports the user's input. Both
// may be called from any thread.
void SetTickCountSource(std::function<DWORD()> source);
void SetLastInputTime(DWORD tick);
