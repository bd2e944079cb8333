/*
 * Gives each build's library path: the deliverable folder plus the build's name.
 */
#include "DeliverableHost.h"

std::string DeliverableDir() { return BRAMBLECAST_DELIVERABLE_DIR; }

std::string DeliverablePath(const TBuildInfo& build) {
  return DeliverableDir() + "/" + std::string(build.Name) + ".so";
}
