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

// ---- Modules -------------------------------------------------------------------
//
// A module is a program or shared library loaded into the process (the
// machine's own dynamic loader); its handle stays valid while it is loaded.
// Modules are named by their file name (compared without regard to case, as
// on Windows) or their full path.

using HMODULE = void*;
using HINSTANCE = HMODULE;

// The loaded module of that name; null (ERROR_MOD_NOT_FOUND) when none is
// loaded. An empty name gives the program itself. Adds no reference.
HMODULE GetModuleHandle(const std::string& moduleName);

inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;
// The module that holds Address (with GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
// no other way is offered). Without GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT
// the module gets a reference that FreeLibrary releases.
BOOL GetModuleHandleEx(DWORD flags, const void* address, HMODULE* module);

// Loads the module (a loaded one by its name gets one more reference, which
// keeps it loaded until FreeLibrary); null (ERROR_MOD_NOT_FOUND) when it
// cannot be loaded.
HMODULE LoadLibrary(const std::string& fileName);
// Releases one reference; the module is unloaded with its last one.
BOOL FreeLibrary(HMODULE module);

// The full path of the module (null: the program) into Buffer, cut to Size
// characters with its terminating zero: the length copied without the zero;
// Size when it was cut (ERROR_INSUFFICIENT_BUFFER); 0 when the module is
// unknown.
DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size);

inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// ---- Resources -----------------------------------------------------------------
//
// A module's resources live in its file, in the section ".rsrc": records of
// a type (32 bits), a name length (32 bits), the name, a data length (32
// bits) and the data, each of the four padded to a multiple of 4 bytes, all
// numbers little-endian. A bitmap's data is a device-independent bitmap (a
// bitmap file without its 14-byte file header); the version's, named "1",
// a VS_FIXEDFILEINFO; raw data is any bytes, as the module stored them.

inline constexpr uint32_t RT_BITMAP = 2;
inline constexpr uint32_t RT_RCDATA = 10;
inline constexpr uint32_t RT_VERSION = 16;

// The data of the module's resource of that type and name (compared without
// regard to case); none when the module has no such resource.
std::optional<std::string> FindResourceData(HMODULE module, uint32_t type, const std::string& name);

// A bitmap of the module's resources; null (ERROR_RESOURCE_NAME_NOT_FOUND)
// when it has none of that name or its data is no bitmap. DeleteObject frees it.
HBITMAP LoadBitmap(HINSTANCE instance, const std::string& bitmapName);
BOOL DeleteObject(HBITMAP object);

struct BITMAP {
  int32_t bmType;
  int32_t bmWidth;
  int32_t bmHeight;
  int32_t bmWidthBytes;
  uint16_t bmPlanes;
  uint16_t bmBitsPixel;
  void* bmBits;
};
// Describes a bitmap (Size: sizeof(BITMAP)); the bytes written, 0 for an
// unknown handle or a smaller Size.
int GetObject(HBITMAP object, int size, void* buffer);

// ---- Version resource ----------------------------------------------------------

inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// The size of the version resource of the file (a module file on disk); 0
// (ERROR_RESOURCE_TYPE_NOT_FOUND) when it has none. Handle is set to 0.
DWORD GetFileVersionInfoSize(const std::string& fileName, DWORD* handle);
// Copies up to Len bytes of that resource into Data; false without one.
BOOL GetFileVersionInfo(const std::string& fileName, DWORD handle, DWORD len, void* data);
// "\" gives the fixed file information at the start of the resource; false
// for any other query or a resource whose signature is wrong.
BOOL VerQueryValue(const void* block, const std::string& subBlock, void** buffer, UINT* len);
