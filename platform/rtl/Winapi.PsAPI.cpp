/*
 * Finds the program behind a process handle by turning the handle into a process id, checking its
 * access rights and looking up that id's executable path, which is copied out as UTF-16.
 */
#include "Winapi.PsAPI.h"

#include <algorithm>

#include "System.SysUtils.h"

DWORD GetModuleFileNameEx(HANDLE process, HMODULE module, char16_t* filename, DWORD size) {
  DWORD pid = GetProcessId(process);
  if (pid == 0 || module != nullptr || !filename || size == 0) {
    SetLastError(pid == 0 ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return 0;
  }
  if ((ProcessAccess(process) & (PROCESS_QUERY_INFORMATION | PROCESS_VM_READ)) !=
      (PROCESS_QUERY_INFORMATION | PROCESS_VM_READ)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  std::optional<std::string> path = ProcExePath(static_cast<int>(pid));
  // The path must belong to the process the handle holds, not to a later one
  // that got its id.
  if (!path || WaitForSingleObject(process, 0) != WAIT_TIMEOUT) {
    SetLastError(ERROR_PARTIAL_COPY);
    return 0;
  }
  std::u16string wide = Utf8ToUtf16(*path);
  // One place is kept for the zero: with size 5, a ten-character path gives n = 4 and the zero
  // lands in filename[4].
  DWORD n = static_cast<DWORD>(std::min<size_t>(wide.size(), size - 1));
  std::copy_n(wide.data(), n, filename);
  filename[n] = u'\0';
  if (n < wide.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return n;
}
