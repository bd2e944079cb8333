/*
 * Gives the host name, empty on failure.
 */
#include "Winapi.Windows.h"

#include <unistd.h>

std::string GetComputerName() {
  char buf[256] = {};
  // The byte held back stays zero and ends a truncated name.
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  std::string name(buf);
  if (name.size() > MAX_COMPUTERNAME_LENGTH) name.resize(MAX_COMPUTERNAME_LENGTH);
  return name;
}
