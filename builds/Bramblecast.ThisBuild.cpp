// Compiled once per deliverable with BRAMBLECAST_PACKAGE_VERSION set to its row.
#include "Bramblecast.Builds.h"

#include <stdexcept>

#ifndef BRAMBLECAST_PACKAGE_VERSION
#error "BRAMBLECAST_PACKAGE_VERSION must name the build's package version"
#endif

const TBuildInfo& ThisBuild() {
  static const TBuildInfo& row = [] () -> const TBuildInfo& {
    const TBuildInfo* b = FindBuild(BRAMBLECAST_PACKAGE_VERSION);
    if (!b) throw std::logic_error("no build row for this package version");
    return *b;
  }();
  return row;
}
