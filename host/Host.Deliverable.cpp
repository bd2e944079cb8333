#include "Host.Deliverable.h"

#include <dlfcn.h>

#include <stdexcept>
#include <utility>

namespace {
// The deliverable being started: the register procedure is a plain function.
std::vector<Ref<IOTAWizard>>* gRegistering = nullptr;
}  // namespace

TLoadedDeliverable::TLoadedDeliverable(const std::string& path) : path_(path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw std::runtime_error(dlerror());
  entry_ = reinterpret_cast<TWizardInitProc>(dlsym(handle_, WizardEntryPoint));
  if (!entry_) {
    dlclose(handle_);
    throw std::runtime_error(path + " has no " + WizardEntryPoint);
  }
}

TLoadedDeliverable::~TLoadedDeliverable() {
  Terminate();
  dlclose(handle_);
}

bool TLoadedDeliverable::RegisterWizard(IOTAWizard* wizard) {
  if (!gRegistering || !wizard) return false;
  gRegistering->push_back(Ref<IOTAWizard>(wizard));
  return true;
}

bool TLoadedDeliverable::Start() {
  gRegistering = &wizards_;
  const bool started = entry_(BorlandIDEServices.get(), RegisterWizard, &terminate_);
  gRegistering = nullptr;
  return started;
}

void TLoadedDeliverable::Terminate() {
  // The IDE lets go of the wizards before the library's code goes.
  wizards_.clear();
  if (auto terminate = std::exchange(terminate_, nullptr)) terminate();
}
