#include "WindowFixture.h"

#include <fstream>
#include <future>
#include <sstream>

#include "Bramblecast.JsonUtils.h"
#include "DeskUtil.h"
#include "Vcl.Dialogs.h"
#include "Vcl.Forms.h"
#include "nlohmann/json.hpp"

void WindowTest::SetUp() {
  ide->Install();
  // The window's timer fires only when a test moves the clock on.
  Application.UseManualClock(1000);
  TDialogHost::Instance().Clear();
  TDialogHost::Instance().SetAnswer(nullptr);
  settings.PortMin = PortBase();
  // Takes only the lower 50 ports of the block, so a test can move the listener to the upper 50.
  settings.PortMax = static_cast<uint16_t>(PortBase() + 49);
  settings.HostName = "127.0.0.1";
  settings.SaveToRegistry();
  project = ide->AddProject(dir.File("src/Tests.dproj"));
  project->Options()->Base()->SetValue("Defines", "DEBUG;BRAMBLECAST");
  project->Options()->SetTargetName(dir.File("bin/Win32/Debug/Tests.exe"));
}

void WindowTest::TearDown() {
  FreeWindow();
  PumpMainThread();
  Application.UseSteadyClock();
  TStandInIDE::Uninstall();
}

uint16_t WindowTest::PortBase() {
  // A block of a hundred ports of 10000-17999 that no other test program uses.
  static const uint16_t base = ClaimPortBlock(10000, 80, 100);
  return base;
}

void WindowTest::CreateWindow(bool withProject) {
  window = new TBramblecastForm();
  window->SetEngine(engine);
  window->LoadSettings();
  window->ApplyTheme();
  if (withProject) window->SetProject(project);
}

// The member is null before the delete starts, so TearDown may call this again after a test has
// freed the window itself.
void WindowTest::FreeWindow() { delete std::exchange(window, nullptr); }

TBramblecastRestListener& WindowTest::Listener() const {
  return *dynamic_cast<TBramblecastRestListener*>(window->Listeners().front().get());
}

THttpAnswer WindowTest::Request(const std::string& method, const std::string& target, const std::string& body) {
  const uint16_t port = Port();
  // The client blocks on its own thread so that the main thread stays free to pump until the
  // answer is there.
  auto answer = std::async(std::launch::async, [&] {
    THttpTestClient client("127.0.0.1", port);
    return client.Request(method, target, body);
  });
  while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) Application.ProcessMessages();
  THttpAnswer a = answer.get();
  PumpMainThread();  // the queued work of a POST runs now
  return a;
}

std::string WindowTest::ResultsJson(const std::vector<std::tuple<std::string, std::string, std::string>>& results) {
  nlohmann::json array = nlohmann::json::array();
  // The fixture name is what follows the last dot, "TCalcTests" for "Tests.Calc.TCalcTests";
  // without a dot, npos + 1 wraps to 0 and the whole path is used.
  for (const auto& [type, path, test] : results)
    array.push_back({{"resulttype", type}, {"testname", test}, {"fixturename", path.substr(path.rfind('.') + 1)},
                     {"path", path}, {"duration", 5}, {"unitname", "Tests.Calc"}, {"classname", "TCalcTests"},
                     {"methodname", test}, {"linenumber", 0}, {"exceptionmessage", ""}, {"status", ""}});
  return array.dump();
}

std::string WindowTest::IniFile() const { return dir.File("bin/Win32/Debug/BramblecastSettings.ini"); }

std::string WindowTest::ReadFile(const std::string& file) const {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
