// A test host for the built deliverables: loads one with dlopen, as the IDE
// loads an expert, starts it through its wizard entry point into the IDE
// that is installed, and terminates and unloads it again.
#pragma once

#include <string>
#include <vector>

#include "Bramblecast.Builds.h"
#include "ToolsAPI.h"

// The folder of the built deliverables (and the platform library).
std::string DeliverableDir();
std::string DeliverablePath(const TBuildInfo& build);

class TLoadedDeliverable {
 public:
  // Raises std::runtime_error when the library cannot be loaded or has no entry point.
  explicit TLoadedDeliverable(const TBuildInfo& build);
  ~TLoadedDeliverable();  // terminates (when started) and unloads
  TLoadedDeliverable(const TLoadedDeliverable&) = delete;
  TLoadedDeliverable& operator=(const TLoadedDeliverable&) = delete;

  // Calls the entry point; its result.
  bool Start();
  // Calls the terminate procedure it handed back (once).
  void Terminate();

  // The wizards it handed to the register procedure.
  const std::vector<Ref<IOTAWizard>>& Wizards() const { return wizards_; }

 private:
  static bool RegisterWizard(IOTAWizard* wizard);

  void* handle_ = nullptr;
  TWizardInitProc entry_ = nullptr;
  TWizardTerminateProc terminate_ = nullptr;
  std::vector<Ref<IOTAWizard>> wizards_;
};
