// Stand-in for the shell's ShellExecuteExW: "open" on an executable file
// starts it as a new process of the machine, through posix_spawn and never
// through a shell, in the folder asked for; the process handle it hands back
// is waited on with WaitForSingleObject and closed with CloseHandle. There
// are no windows here: the show mode asked for is recorded with every start,
// for a host or a test to read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Winapi.Windows.h"

using HWND = void*;
using HINSTANCE = void*;
using ULONG = uint32_t;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;

// Keep the process handle: the caller waits on it and closes it.
inline constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;

// The shell's error codes, handed back in hInstApp (32 and below: failure).
inline constexpr intptr_t SE_ERR_FNF = 2;
inline constexpr intptr_t SE_ERR_PNF = 3;
inline constexpr intptr_t SE_ERR_ACCESSDENIED = 5;
inline constexpr intptr_t SE_ERR_NOASSOC = 31;

struct SHELLEXECUTEINFOW {
  DWORD cbSize = sizeof(SHELLEXECUTEINFOW);
  ULONG fMask = 0;
  HWND hwnd = nullptr;
  // Null-terminated texts, or null. Verb: "open" (null stands for it too).
  const char16_t* lpVerb = nullptr;
  const char16_t* lpFile = nullptr;
  // Arguments separated by blanks; double quotes group blanks into one.
  const char16_t* lpParameters = nullptr;
  // The new process's working folder; null: the caller's.
  const char16_t* lpDirectory = nullptr;
  int nShow = SW_SHOWNORMAL;
  // Set by the call: above 32 on success, else one of the SE_ERR codes.
  HINSTANCE hInstApp = nullptr;
  // Set by the call with SEE_MASK_NOCLOSEPROCESS: the started process.
  HANDLE hProcess = nullptr;
};

// Opens lpFile with lpVerb. Only "open" of a file the caller may execute is
// known here; anything else fails. False on failure, with the reason in
// GetLastError (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND for a working
// folder that does not exist, ERROR_ACCESS_DENIED, ERROR_NO_ASSOCIATION,
// ERROR_INVALID_PARAMETER for a bad record) and in hInstApp. The started
// process inherits the environment and the standard streams, no other file.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);

// One program ShellExecuteExW started.
struct TShellStart {
  std::string File;       // UTF-8
  std::string Directory;  // UTF-8; empty: the caller's folder
  int ShowMode;           // nShow as asked
  DWORD ProcessId;
};
// The programs started so far (the last ShellStartsKept of them), in order,
// from any thread; and forgetting them.
inline constexpr size_t ShellStartsKept = 256;
std::vector<TShellStart> ShellStarts();
void ClearShellStarts();
