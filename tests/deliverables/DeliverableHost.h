// Where the test host finds the built deliverables; it loads them as the
// stand-in host does (Host.Deliverable.h).
#pragma once

#include <string>
#include <vector>

#include "Bramblecast.Builds.h"
#include "Host.Deliverable.h"

// The folder of the built deliverables (and the platform library).
std::string DeliverableDir();
std::string DeliverablePath(const TBuildInfo& build);
