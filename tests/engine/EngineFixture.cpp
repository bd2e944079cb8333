#include "EngineFixture.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "Bramblecast.Utils.h"
#include "System.Classes.h"
#include "Vcl.Dialogs.h"
#include "Vcl.Forms.h"

// Done is asked before the deadline is looked at, so a condition that already holds gives true
// even with a timeout of 0.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool InstallTestProgram(const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  // copy_file sets ec anew, so a folder that could not be made shows up here as a failed copy.
  return fs::copy_file(BRAMBLECAST_TEST_PROGRAM, target, fs::copy_options::overwrite_existing, ec) && !ec;
}

std::vector<fs::path> StartedFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  // With ec, a folder that does not exist gives an empty list instead of an exception, so callers
  // may poll before it is there. Of "started-12" and "started-12.tmp" only the first counts.
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().filename().string().starts_with("started-") && e.path().extension() != ".tmp")
      files.push_back(e.path());
  return files;
}

TTestProgram::TTestProgram(const fs::path& target, const std::string& parameters) : target_(target) {
  if (!fs::exists(target) && !InstallTestProgram(target)) return;
  // The info below holds bare pointers into these strings, so they must live until ShellExecuteExW
  // returns.
  const std::u16string file = Utf8ToUtf16(target.string()), folder = Utf8ToUtf16(target.parent_path().string()),
                       params = Utf8ToUtf16(parameters);
  SHELLEXECUTEINFOW info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = file.c_str();
  info.lpDirectory = folder.c_str();
  info.lpParameters = params.c_str();
  if (!ShellExecuteExW(&info)) return;
  handle_ = info.hProcess;
  // The newest entry is the start just made, so it has to be read before anything else is started.
  pid_ = ShellStarts().back().ProcessId;
  const fs::path report = target.parent_path() / ("started-" + std::to_string(pid_));
  started_ = WaitUntil([&] { return fs::exists(report) && IsProcessRunning(target.string()); });
}

// A program still running is ended by force, then waited for, because its file cannot be replaced
// while it runs. The handle closes last, as both waits need it.
TTestProgram::~TTestProgram() {
  if (!handle_) return;
  if (!Ended(0)) EndProcessBelow(pid_, target_.parent_path());
  Ended();
  CloseHandle(handle_);
}

void TTestProgram::Stop() const { std::ofstream(target_.parent_path() / "stop").put('\n'); }

// Without a handle the answer is false: a program that never started does not count as ended.
bool TTestProgram::Ended(DWORD milliseconds) const {
  return handle_ && WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0;
}

std::vector<std::string> TTestProgram::Report() const {
  std::vector<std::string> lines;
  std::ifstream in(target_.parent_path() / ("started-" + std::to_string(pid_)));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The image path is checked first, so a pid that is gone or now belongs to a program elsewhere is
// left alone.
void EndProcessBelow(DWORD pid, const fs::path& folder) {
  const std::string image = GetProcessImagePath(pid);
  if (image.empty() || !image.starts_with(folder.string())) return;
  if (HANDLE h = OpenProcess(PROCESS_TERMINATE, false, pid)) {
    TerminateProcess(h, 0);
    CloseHandle(h);
  }
}

// ---- The expert's part -------------------------------------------------------------

void TCompileForwarder::BeforeCompile(const Ref<IOTAProject>& project, bool isCodeInsight, bool& cancel) {
  // engine_ refers to the fixture's own Ref, so it turns null here as soon as TearDown resets the
  // engine.
  if (!isCodeInsight && engine_) engine_->BeforeCompile(project, cancel);
}

void TCompileForwarder::AfterCompile(const Ref<IOTAProject>& project, bool succeeded, bool isCodeInsight) {
  if (isCodeInsight || project != GetActiveTestProject()) return;
  // The engine is tested when the closure runs, as it may have gone since the compile. Queueing
  // under this lets RemoveQueuedEvents find the closure.
  TThread::Queue(this, [this, succeeded] {
    if (engine_) engine_->AfterCompile(succeeded);
  });
}

// ---- The fixture ---------------------------------------------------------------------

void EngineTest::SetUp() {
  ide->Install();
  // Clock and last input both start at 1000, and the tick count follows the clock, so the idle
  // time begins at 0.
  Application.UseManualClock(1000);
  SetTickCountSource([] { return static_cast<DWORD>(Application.Now()); });
  SetLastInputTime(1000);
  TDialogHost::Instance().Clear();
  TDialogHost::Instance().SetAnswer(nullptr);
  ClearShellStarts();

  other = ide->AddProject(dir.File("Other.dproj"));
  project = ide->AddProject(dir.File("Tests.dproj"));
  project->Options()->Base()->SetValue("Defines", "DEBUG;BRAMBLECAST");
  project->Options()->AddConfiguration("Test");

  // The compiler links the test program to the target of the configuration
  // active during the compile; a program that still runs cannot be replaced.
  ide->CompileStep = [](const Ref<IOTAProject>& compiled, bool isCodeInsight) {
    return isCodeInsight || InstallTestProgram(compiled->GetProjectOptions()->GetTargetName());
  };
  // The run actions compile the active project and, when asked, start its program.
  ide->MainWindow().OnAction = [this](const std::string&) {
    Ref<IOTAProject> active = ide->GetActiveProject();
    // Compile may return true although the link failed, as when the user lets the old program run
    // on, so both results are needed.
    if (ide->Compile(active) && ide->Compiles.back().Succeeded && ideStartsProgram)
      ideStarted.push_back(std::make_unique<TTestProgram>(active->GetProjectOptions()->GetTargetName()));
  };

  engine = MakeRef<TBramblecastEngine>();
  engine->SetProject(project);
  engine->SetConfiguration("Test");
  forwarder = MakeRef<TCompileForwarder>(engine);
  ide->AddNotifier(forwarder);
}

void EngineTest::TearDown() {
  // Programs the engine started are listed here too, and they end before the engine and its
  // workers do.
  for (const TShellStart& start : ShellStarts()) EndProcessBelow(start.ProcessId, dir.Path());
  engine.reset();  // its workers end with it
  ideStarted.clear();
  TThread::RemoveQueuedEvents(forwarder.get());
  forwarder.reset();
  // These settings are global and would otherwise reach into the next test.
  SetTickCountSource(nullptr);
  SetLastInputTime(0);
  TDialogHost::Instance().SetAnswer(nullptr);
  Application.UseSteadyClock();
  TStandInIDE::Uninstall();
}

std::string EngineTest::TargetOf(const std::string& configuration) const {
  return (dir.Path() / "Win32" / configuration / "Tests.exe").string();
}

void EngineTest::Advance(int ms) {
  Application.AdvanceClock(ms);
  Application.ProcessMessages();
}

void EngineTest::RecordRunStarts() {
  engine->SetOnRunStarting([this](const Ref<IOTAProject>& p) {
    Ref<IOTAProject> active = ide->GetActiveProject();
    runStarts.push_back({p->GetFileName(), active ? active->GetFileName() : "", p->GetConfiguration(),
                         p->GetProjectOptions()->GetTargetName()});
  });
}

void EngineTest::EditAndGoIdle() {
  engine->SetRunTriggers(RunTriggerIdle);
  SetLastInputTime(static_cast<DWORD>(Application.Now()));
  engine->SourceModified();
  // The idle timer looks only once per interval, so one interval more makes sure that a tick falls
  // after the idle time is over.
  Advance(static_cast<int>(engine->GetIdleTime()) + TBramblecastEngine::IdleTimerInterval);
}

TTestProgram& EngineTest::RunWhereTheIDEStartsTheProgram() {
  ideStartsProgram = true;
  engine->RunTests(project, false);
  ideStartsProgram = false;
  PumpMainThread();
  EXPECT_EQ(ideStarted.size(), 1u);
  // The EXPECT above does not stop the function, and without a program there is nothing to refer
  // to. The reference returned stays owned by ideStarted.
  if (ideStarted.empty()) throw std::runtime_error("the IDE started no program");
  EXPECT_TRUE(ideStarted.back()->Started());
  return *ideStarted.back();
}

size_t EngineTest::ThreadCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}
