#include "Winapi.Windows.h"

#include <unistd.h>

#include <algorithm>

std::string GetComputerName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  std::string name(buf);
  // A NetBIOS name holds no domain: only the host name's first label counts.
  name.resize(std::min({name.find('.'), name.size(), MAX_COMPUTERNAME_LENGTH}));
  return name;
}
