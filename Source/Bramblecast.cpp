// Until the expert object stands, the entry point registers what shows the
// build it belongs to, all through the host's services: the About-box and
// splash entries with the version text, the theming notifier (theming builds,
// when the IDE has theming on), and a wizard, handed to the IDE's register
// procedure, whose name lists the symbols this build's compiler defines. It
// loads the user settings below the IDE's base registry key and saves them
// when it terminates after a start that succeeded.
#include "Bramblecast.h"

#include <cstdio>
#include <memory>

#include "Bramblecast.Builds.h"
#include "Bramblecast.Settings.h"
#include "PasParser.Lexer.h"
#include "System.SysUtils.h"

namespace {

class TThemingServicesNotifier : public TImplements<INTAIDEThemingServicesNotifier, IOTANotifier> {
 public:
  void AfterSave() override {}
  void BeforeSave() override {}
  void Destroyed() override {}
  void Modified() override {}
  void ChangingTheme() override {}
  void ChangedTheme() override {}
};

// The build as the IDE's wizard list shows it: identifier "Bramblecast.<file
// name>", name the compiler's defines of this build, space-separated.
class TBuildWizard : public TImplements<IOTAWizard, IOTANotifier> {
 public:
  void AfterSave() override {}
  void BeforeSave() override {}
  void Destroyed() override {}
  void Modified() override {}
  std::string GetIDString() override { return "Bramblecast." + std::string(ThisBuild().Name); }
  std::string GetName() override {
    TpxBasePasLex lexer;
    lexer.InitDefinesDefinedByCompiler();
    std::string names;
    for (const auto& d : lexer.Defines()) names += (names.empty() ? "" : " ") + Utf16ToUtf8(d);
    return names;
  }
  void Execute() override {}
};

class TLibrary {
 public:
  // Registers in order; what a failure leaves registered is withdrawn by the destructor.
  void Start(TWizardRegisterProc registerProc) {
    settings_.LoadFromRegistry();
    const std::string text = VersionText();
    about_ = IDEService<IOTAAboutBoxServices>();
    aboutIndex_ = about_->AddPluginInfo(text, "Continuous unit testing integration for Delphi", nullptr);
    if (SplashScreenServices) SplashScreenServices->AddPluginBitmap(text, nullptr);
    if (ThisBuild().Theming) {
      auto theming = IDEService<IOTAIDEThemingServices>();
      if (theming->IDEThemingEnabled()) {
        themingIndex_ = theming->AddNotifier(MakeRef<TThemingServicesNotifier>());
        theming_ = theming;
      }
    }
    if (registerProc) registerProc(MakeRef<TBuildWizard>().get());
    started_ = true;
  }

  ~TLibrary() {
    try {
      if (theming_) theming_->RemoveNotifier(themingIndex_);
      if (about_ && aboutIndex_ >= 0) about_->RemovePluginInfo(aboutIndex_);
      if (started_) settings_.SaveToRegistry();
    } catch (...) {
      // Nothing leaves the terminate procedure.
    }
  }

 private:
  TBramblecastSettings settings_;
  Ref<IOTAAboutBoxServices> about_;
  int aboutIndex_ = -1;
  Ref<IOTAIDEThemingServices> theming_;
  int themingIndex_ = -1;
  bool started_ = false;
};

std::unique_ptr<TLibrary> gLibrary;

}  // namespace

std::string VersionText() {
  char text[64];
  std::snprintf(text, sizeof text, "Bramblecast %d.%d.%d.%d", BRAMBLECAST_VERSION_MAJOR, BRAMBLECAST_VERSION_MINOR,
                BRAMBLECAST_VERSION_PATCH, BRAMBLECAST_VERSION_TWEAK);
  return text;
}

void TerminateWizard() { gLibrary.reset(); }

extern "C" bool INITWIZARD0001(IBorlandIDEServices*, TWizardRegisterProc registerProc,
                               TWizardTerminateProc* terminate) {
  if (gLibrary) return false;
  auto library = std::make_unique<TLibrary>();
  try {
    library->Start(registerProc);
  } catch (...) {
    return false;
  }
  gLibrary = std::move(library);
  if (terminate) *terminate = TerminateWizard;
  return true;
}
