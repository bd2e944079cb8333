// Stand-in for the process-status functions: the file of a process's program.
#pragma once

#include "Winapi.Windows.h"

using HMODULE = void*;

// Copies the full path of the program of Process (opened with
// PROCESS_QUERY_INFORMATION | PROCESS_VM_READ) into Filename, at most Size
// characters with the terminating zero; only the main module (Module null)
// is known. Returns the number of characters copied without the zero; a
// longer path is cut to Size - 1 characters (ERROR_INSUFFICIENT_BUFFER).
// 0 on failure: a bad handle, too little access (ERROR_ACCESS_DENIED), or a
// process whose program cannot be read (ended, a kernel thread, another
// user's). A program whose file was removed or replaced while it runs keeps
// the path it was started from.
DWORD GetModuleFileNameEx(HANDLE process, HMODULE module, char16_t* filename, DWORD size);
