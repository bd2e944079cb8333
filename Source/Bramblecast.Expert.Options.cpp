// The options page "Bramblecast" and the project-manager menu item
// "Bramblecast Project".
#include "Bramblecast.Expert.h"
#include "Bramblecast.GUI.ExplorerForm.h"
#include "Bramblecast.GUI.SettingsFrame.h"
#include "Bramblecast.Settings.h"
#include "Bramblecast.Utils.h"
#include "System.SysUtils.h"
#include "ToolsAPI.ProjectManagerMenu.h"
#include "Vcl.Dialogs.h"

namespace {

inline constexpr const char* PortRangeMessage = "Please enter a valid port range.";
inline constexpr int ProjectMenuItemPosition = 1500000;

}  // namespace

// ---- Options page --------------------------------------------------------------

TBramblecastOptions::TBramblecastOptions(const Ref<INTAEnvironmentOptionsServices>& services)
    : FServices(services) {
  // The services receive a counted reference, which may turn out to be the last one; Destroyed
  // gives it back by unregistering.
  FServices->RegisterAddInOptions(Ref<INTAAddInOptions>(this));
}

void TBramblecastOptions::Destroyed() {
  Ref<INTAAddInOptions> self(this);  // the services may hold the last reference
  // FServices is emptied before the call, so a second Destroyed, even one raised while
  // unregistering, finds none and does nothing.
  if (Ref<INTAEnvironmentOptionsServices> services = std::exchange(FServices, nullptr))
    services->UnregisterAddInOptions(self);
}

std::string TBramblecastOptions::GetArea() { return ""; }

std::string TBramblecastOptions::GetCaption() { return "Bramblecast"; }

TCustomFrameClass TBramblecastOptions::GetFrameClass() {
  // The factory must keep making a TSettingsFrame, because FrameCreated casts the frame it is
  // handed to that type without a check.
  return []() -> TFrame* { return new TSettingsFrame(); };
}

void TBramblecastOptions::FrameCreated(TFrame* frame) {
  BramblecastSettingsFrame = static_cast<TSettingsFrame*>(frame);
  TBramblecastSettings settings;
  std::string problems;
  settings.LoadFromRegistry(problems);
  BramblecastSettingsFrame->SetSettings(settings);
  // A stored value that could not be read shows with its default; saving
  // the page writes every value anew.
  if (!problems.empty()) MessageDlg(problems, TMsgDlgType::mtError, mbOK);
}

void TBramblecastOptions::DialogClosed(bool accepted) {
  // The frame goes with the dialog.
  TSettingsFrame* frame = std::exchange(BramblecastSettingsFrame, nullptr);
  // The global frame pointer is already cleared here, on cancel as well as on accept, so
  // ValidateContents cannot reach a frame that went with its dialog.
  if (!accepted || !frame) return;
  TBramblecastSettings stored;
  // Loading first keeps the stored values that the page does not edit; the frame then writes its
  // own over them.
  stored.LoadFromRegistry();
  frame->GetSettings(stored);
  stored.SaveToRegistry();
  // The registry alone does not reach an open window, so the page's values are also applied to it,
  // from a separate object that starts without the stored ones.
  if (BramblecastForm) {
    TBramblecastSettings values;
    values.PortMin = values.PortMax = 0;
    values.IdleTime = 0;
    values.Configuration.clear();
    values.TestRunningTimerInterval = 0;
    frame->GetSettings(values);
    BramblecastForm->ApplySettings(values);
  }
}

bool TBramblecastOptions::ValidateContents() {
  // A dialog closed without showing the page has nothing to check.
  if (!BramblecastSettingsFrame) return true;
  // Reading the frame can raise on input it cannot convert; the text is shown and the contents
  // count as invalid, so no exception reaches the dialog.
  try {
    TBramblecastSettings settings;
    settings.LoadFromRegistry();
    BramblecastSettingsFrame->GetSettings(settings);
    // Equal bounds pass as a range of one port: 8100 to 8100 is accepted, 8101 to 8100 is not.
    if (settings.PortMax < settings.PortMin) {
      MessageDlg(PortRangeMessage, TMsgDlgType::mtError, mbOK);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    MessageDlg(e.what(), TMsgDlgType::mtError, mbOK);
    return false;
  }
}

int TBramblecastOptions::GetHelpContext() { return 0; }

bool TBramblecastOptions::IncludeInIDEInsight() { return true; }

// ---- Project-manager menu item -------------------------------------------------

void TProjectMenuItemCreatorNotifier::AddMenu(const Ref<IOTAProject>& project, const TStringList& identList,
                                              TOTAProjectManagerMenuList& menuList, bool isMultiSelect) {
  if (isMultiSelect || !project) return;
  Ref<IOTAProjectOptions> options = project->GetProjectOptions();
  // ToggleTestProject needs the build configurations to store the define, so a project without
  // them gets no menu item.
  if (!options || !Supports<IOTAProjectOptionsConfigurations>(options)) return;
  if (IsPackage(project) || identList.IndexOf("ProjectContainer") < 0) return;
  auto item = MakeRef<TProjectManagerMenu>();
  item->SetEnabled(true);
  item->SetCaption("Bramblecast Project");
  item->OnExecute = [this](const TOTAMenuContextList& contexts) { ToggleTestProject(contexts); };
  item->SetPosition(ProjectMenuItemPosition);
  item->SetChecked(IsTestProject(project));
  menuList.push_back(item);
}

// Splits at semicolons and compares trimmed entries but keeps the untrimmed text, so "A;
// bramblecast ;B" becomes "A;B". Empty entries survive as well: an empty value becomes
// ";BRAMBLECAST", and a second toggle makes it empty again.
std::string ToggleTestProjectDefine(const std::string& defines) {
  std::vector<std::string> entries;
  bool found = false;
  for (size_t start = 0;;) {
    const size_t end = defines.find(';', start);
    const std::string entry = defines.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t b = entry.find_first_not_of(" \t"), e = entry.find_last_not_of(" \t");
    const std::string trimmed = b == std::string::npos ? std::string() : entry.substr(b, e - b + 1);
    if (SameText(trimmed, TestProjectDefine))
      found = true;
    else
      entries.push_back(entry);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The appended text is fixed, so blanks and case of the existing entries cannot change here.
  if (!found) return defines + ";" + TestProjectDefine;
  std::string result;
  for (size_t i = 0; i < entries.size(); ++i) result += (i ? ";" : "") + entries[i];
  return result;
}

void TProjectMenuItemCreatorNotifier::ToggleTestProject(const TOTAMenuContextList& contextList) {
  if (contextList.size() != 1) return;
  Ref<IOTAProjectMenuContext> context = Supports<IOTAProjectMenuContext>(contextList[0]);
  if (!context) return;
  if (Ref<IOTAProject> project = context->GetProject()) {
    // Web projects keep their defines under a property of their own.
    const char* key = IsTmsWebProject(project) ? "TMSWebDefines" : "DCC_Define";
    Ref<IOTAProjectOptionsConfigurations> configs =
        Supports<IOTAProjectOptionsConfigurations>(project->GetProjectOptions());
    if (!configs) return;
    Ref<IOTABuildConfiguration> base = configs->GetBaseConfiguration();
    // The base configuration is read without inherited values, so that only its own defines are
    // written back. The other configurations inherit the result.
    base->SetValue(key, ToggleTestProjectDefine(base->GetValue(key, false)));
    project->MarkModified();
  }
  // The active project is still the same one, but whether it counts as a test project may have
  // changed, so the expert has to look at it again.
  if (BramblecastExpert) BramblecastExpert->HandleActiveProjectChanged();
}
