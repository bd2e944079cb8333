// A deliverable loaded as the IDE loads an expert: dlopen, then its wizard
// entry point into the IDE that is installed as BorlandIDEServices; at the
// end its terminate procedure, then dlclose.
#pragma once

#include <string>
#include <vector>

#include "ToolsAPI.h"

class TLoadedDeliverable {
 public:
  // Raises std::runtime_error when the library cannot be loaded or has no entry point.
  explicit TLoadedDeliverable(const std::string& path);
  ~TLoadedDeliverable();  // terminates (when started) and unloads
  TLoadedDeliverable(const TLoadedDeliverable&) = delete;
  TLoadedDeliverable& operator=(const TLoadedDeliverable&) = delete;

  const std::string& Path() const { return path_; }
  // Calls the entry point; its result.
  bool Start();
  // Calls the terminate procedure it handed back (once).
  void Terminate();

  // The wizards it handed to the register procedure.
  const std::vector<Ref<IOTAWizard>>& Wizards() const { return wizards_; }

 private:
  static bool RegisterWizard(IOTAWizard* wizard);

  std::string path_;
  void* handle_ = nullptr;
  TWizardInitProc entry_ = nullptr;
  TWizardTerminateProc terminate_ = nullptr;
  std::vector<Ref<IOTAWizard>> wizards_;
};
