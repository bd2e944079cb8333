// Stand-in for the Windows tool-help snapshot of the running processes,
// taken from Linux's /proc.
#pragma once

#include <cstdint>

#include "Winapi.Windows.h"

inline constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;

// How many processes a snapshot holds at most.
inline constexpr size_t TH32_MAX_PROCESSES = 1u << 20;

// One process of a snapshot. ExeFile: the file name (without folder) of the
// process's program, or, where that cannot be read (a kernel thread, a
// process of another user), the name the system gives the process.
struct TProcessEntry32 {
  DWORD dwSize = sizeof(TProcessEntry32);  // set by the caller before the first call
  DWORD cntUsage = 0;
  DWORD th32ProcessID = 0;
  uintptr_t th32DefaultHeapID = 0;
  DWORD th32ModuleID = 0;
  DWORD cntThreads = 0;
  DWORD th32ParentProcessID = 0;
  int32_t pcPriClassBase = 0;
  DWORD dwFlags = 0;
  char16_t szExeFile[MAX_PATH] = {};
};

// A snapshot of the processes running now (Flags must hold
// TH32CS_SNAPPROCESS; ProcessId is ignored); INVALID_HANDLE_VALUE on failure.
// Close it with CloseHandle.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
// The first or next process of the snapshot; false at the end
// (ERROR_NO_MORE_FILES), for a bad handle, or when Entry.dwSize is not the
// size of the entry (ERROR_BAD_LENGTH).
BOOL Process32First(HANDLE snapshot, TProcessEntry32& entry);
BOOL Process32Next(HANDLE snapshot, TProcessEntry32& entry);
