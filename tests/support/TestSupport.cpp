#include "TestSupport.h"

#include <stdlib.h>

#include "System.Classes.h"

namespace fs = std::filesystem;

TTempDir::TTempDir() {
  std::string tmpl = (fs::temp_directory_path() / "bramblecast-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TTempDir::~TTempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void PumpMainThread(int maxRounds) {
  for (int i = 0; i < maxRounds && CheckSynchronize(); ++i) {
  }
}
