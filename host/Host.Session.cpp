#include "Host.Session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <thread>

#include "Host.Compiler.h"
#include "Host.Projects.h"
#include "IdHTTPServer.h"
#include "Host.WindowText.h"
#include "Vcl.ActnList.h"
#include "Vcl.ComCtrls.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "System.Win.Registry.h"
#include "Vcl.Forms.h"
#include "Vcl.Menus.h"
#include "Vcl.StdCtrls.h"
#include "Winapi.ShellAPI.h"
#include "Winapi.Windows.h"

// Handed to posix_spawn, so started programs inherit the host's environment, including an FPCDIR
// set by SeedSettings.
extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultWaitSeconds = 60;
constexpr int kMaxWaitSeconds = 3600;
constexpr uint16_t kKeyF1 = 0x70;
constexpr uintmax_t kMaxSourceFile = 64u << 20;

std::string ReadText(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) throw Exception("no such file: " + file.string());
  // When the size cannot be read, file_size returns the largest value of its type, so that case is
  // refused here as well.
  if (fs::file_size(file, ec) > kMaxSourceFile) throw Exception("the file is too large: " + file.string());
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "Alt+F9", "Shift+Alt+F9", "Ctrl+A".
TShortCut ParseKeys(const std::string& keys) {
  TShortCut shift = 0;
  std::string rest = keys;
  for (;;) {
    size_t plus = rest.find('+');
    // A plus sign at the very end is no separator: "Ctrl+" stays whole and is refused below as an
    // unknown key. "Shift+Alt+F9" loses Shift, then Alt, and leaves F9.
    if (plus == std::string::npos || plus + 1 == rest.size()) break;
    std::string mod = rest.substr(0, plus);
    if (SameText(mod, "Shift")) shift |= scShift;
    else if (SameText(mod, "Ctrl")) shift |= scCtrl;
    else if (SameText(mod, "Alt")) shift |= scAlt;
    else throw Exception("unknown key modifier \"" + mod + "\"");
    rest = rest.substr(plus + 1);
  }
  // F9 gives 0x70 + 9 - 1 = 0x78. F13 is out of range and falls through to the error, while a lone
  // F is too short for this branch and is taken as a letter.
  if (rest.size() >= 2 && (rest[0] == 'F' || rest[0] == 'f')) {
    if (auto n = TryStrToInt(rest.substr(1)); n && *n >= 1 && *n <= 12)
      return ShortCut(static_cast<uint16_t>(kKeyF1 + *n - 1), shift);
  }
  // Letters are turned to upper case, so "Ctrl+a" and "Ctrl+A" are the same; Shift has to be named
  // to count.
  if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0])))
    return ShortCut(static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(rest[0]))), shift);
  throw Exception("unknown key \"" + rest + "\"");
}

// Seconds, with a fraction ("0.25", ".5", "2"), as milliseconds; none when
// the text is no such number.
std::optional<int> Milliseconds(const std::string& text) {
  size_t i = 0;
  long long whole = 0, fraction = 0, scale = 1000;
  bool digits = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    whole = whole * 10 + (text[i] - '0');
    digits = true;
    // Checked after each digit, so the number cannot overflow however many digits follow.
    if (whole > kMaxWaitSeconds) return std::nullopt;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      // The scale drops before it is used: ".25" adds 2 * 100 and then 5 * 10, giving 250. From
      // the fourth digit on the scale is 1, and further digits are accepted but add nothing.
      if (scale > 1) fraction += (text[i] - '0') * (scale /= 10);
      digits = true;
    }
  }
  // Refuses "." for having no digit, "5s" for what is left over, and "3600.5" because the sum of
  // 3600500 passes the limit although the whole part does not.
  if (!digits || i != text.size() || whole * 1000 + fraction > kMaxWaitSeconds * 1000LL) return std::nullopt;
  return static_cast<int>(whole * 1000 + fraction);
}

// The index is where the time would stand among the arguments. A missing one means the default,
// while one that is no valid time raises an exception.
int WaitMilliseconds(const TScriptCommand& c, size_t index) {
  if (c.Args.size() <= index) return kDefaultWaitSeconds * 1000;
  auto ms = Milliseconds(c.Args[index]);
  if (!ms) throw Exception("the time to wait is a number of seconds up to 3600, e.g. 2 or 0.5");
  return *ms;
}

// A process that runs: it exists and is no zombie.
bool Alive(pid_t pid) {
  // Signal 0 sends nothing and only asks whether the process exists. A zombie still answers, hence
  // the look at its state below.
  if (kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The program's name stands in parentheses and may itself hold blanks or a ')', so the last one
  // is searched for. The state letter comes two characters after it. If the text cannot be read,
  // the process counts as alive.
  size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

// The program a process runs, as /proc shows it; empty when it is gone.
std::string ProgramOf(pid_t pid) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  return ec ? std::string() : exe.string();
}

constexpr int kEndProgramsTimeoutMs = 5000;
constexpr int kInputPollMs = 10;
constexpr int kTerminateEnableMs = 1500;
// The parser has the same limit; this one keeps the buffer from growing while no line end arrives.
constexpr size_t kMaxInputLine = 64 * 1024;

}  // namespace

THostSession::THostSession(THostOptions options, std::ostream& out) : options_(std::move(options)), out_(out) {}

THostSession::~THostSession() {
  // An exception that left a destructor would end the whole process, so whatever Shutdown raises
  // stops here.
  try {
    Shutdown();
  } catch (...) {
  }
}

void THostSession::SeedSettings() {
  std::error_code ec;
  fs::create_directories(options_.WorkFolder, ec);
  // Set before the first TRegistry is made, so that the settings are read from and written to the
  // work folder's file.
  SetRegistryFileName((fs::path(options_.WorkFolder) / "registry.json").string());
  TRegistry reg;
  std::string key = std::string(options_.Build->BaseRegistryKey) + "\\Bramblecast";
  // The options are written only when the key is new. A work folder that already has it keeps its
  // stored values, and the options for host name and ports then have no effect.
  if (!reg.KeyExists(key) && reg.OpenKey(key, true)) {
    reg.WriteString("HostName", options_.HostName);
    reg.WriteInteger("PortMin", options_.PortMin);
    reg.WriteInteger("PortMax", options_.PortMax);
  }
  // fpcunit's sources, which a test project may name in its search path.
  if (!std::getenv("FPCDIR") && fs::exists("/usr/share/fpcsrc/3.2.2", ec))
    setenv("FPCDIR", "/usr/share/fpcsrc/3.2.2", 0);
}

// Returns false when the deliverable cannot be loaded or its entry point fails; the IDE is
// installed by then, and Shutdown still takes it down. With no deliverable named, the session runs
// the IDE alone.
bool THostSession::Start() {
  TThread::SetMainThread();
  SeedSettings();
  // The user has just started the IDE.
  SetLastInputTime(GetTickCount());
  // Both handlers are in place before the deliverable loads, so a dialog or a listening port
  // during its start is already caught. They capture this, which is why Shutdown clears them.
  TDialogHost::Instance().SetAnswer([this](const TShownDialog& d) { return AnswerDialog(d); });
  TIdHTTPServer::SetListeningHandler([this](uint16_t port) {
    TRegistry reg;
    std::string host;
    if (reg.OpenKey(std::string(options_.Build->BaseRegistryKey) + "\\Bramblecast", false) &&
        reg.ValueExists("HostName"))
      host = reg.ReadString("HostName");
    // An absent value and an empty one both fall back to the computer's name.
    if (host.empty()) host = GetComputerName();
    out_ << "listening on port " << port << ": http://" << host << ":" << port << "\n";
  });
  ide_ = MakeRef<TStandInIDE>(*options_.Build);
  ide_->Install();
  ide_->CompileStep = [this](const Ref<IOTAProject>& p, bool codeInsight) { return CompileStep(p, codeInsight); };
  ide_->MainWindow().OnAction = [this](const std::string& action) { OnAction(action); };
  if (options_.Deliverable.empty()) return true;
  try {
    lib_ = std::make_unique<TLoadedDeliverable>(options_.Deliverable);
  } catch (const std::exception& e) {
    out_ << "cannot load " << options_.Deliverable << ": " << e.what() << "\n";
    return false;
  }
  if (!lib_->Start()) {
    out_ << options_.Deliverable << ": the wizard entry point failed\n";
    // Released at once, so that Shutdown does not call Terminate on a library that never started.
    lib_.reset();
    return false;
  }
  out_ << "loaded " << fs::path(options_.Deliverable).filename().string() << " into the IDE of package version "
       << options_.Build->PackageVersion << "\n";
  return true;
}

void THostSession::Shutdown() {
  // Makes a second call harmless, such as the destructor's after an explicit one, and a call
  // before Start has made the IDE.
  if (shutDown_ || !ide_) return;
  shutDown_ = true;
  // Dropped first, as the RunLoop calls below would otherwise start the waiting program once its
  // deadline passes.
  pending_.reset();
  // No test program outlives the IDE (one would hold its output).
  EndStartedPrograms();
  // The projects and files close first, so that the expert hears it.
  ide_->CloseAll();
  // Work queued while the projects closed runs here, while the library is still active.
  RunLoop(0);
  if (lib_) lib_->Terminate();
  RunLoop(0);
  // What the expert started meanwhile.
  EndStartedPrograms();
  // The waiters are joined before the queue is cleared: a waiter still running could queue another
  // ProgramEnded after the clearing.
  for (auto& p : programs_)
    if (p->Waiter.joinable()) p->Waiter.join();
  // The queued calls hold this and a TProgram pointer, so none may be left once the session goes.
  TThread::RemoveQueuedEvents(this);
  TIdHTTPServer::SetListeningHandler(nullptr);
  TDialogHost::Instance().SetAnswer(nullptr);
  // The library goes before the IDE it was loaded into.
  lib_.reset();
  TStandInIDE::Uninstall();
  ide_.reset();
}

// ---- The IDE's run actions ------------------------------------------------

Ref<TStandInProject> THostSession::ActiveProject() {
  Ref<IOTAProject> active = ide_->GetActiveProject();
  if (!active || !ide_->Group()) return nullptr;
  for (const auto& p : ide_->Group()->Projects())
    if (static_cast<IOTAProject*>(p.get()) == active.get()) return p;
  return nullptr;
}

void THostSession::OnAction(const std::string& action) {
  const bool debug = action == "RunRunCommand";
  // Other actions of the main form arrive here too and are ignored.
  if (!debug && action != "RunRunNoDebugCommand") return;
  Ref<TStandInProject> project = ActiveProject();
  if (!project) {
    out_ << "run: no active project\n";
    return;
  }
  // The count tells whether Compile added an entry at all. Without this check, back() could read
  // an earlier compile's result, or an empty list.
  size_t compiles = ide_->Compiles.size();
  ide_->Compile(project);
  if (ide_->Compiles.size() == compiles || !ide_->Compiles.back().Succeeded) return;
  // With background compilation on (as the expert sets it for a run when
  // the user is idle) the run action only compiles: the expert starts the
  // program itself after the compile.
  bool background = false;
  // If the option cannot be read, background stays false and the program is started at once.
  try {
    background = OptionValueToBool(ide_->EnvironmentOptions().GetOptionValue("BackgroundCompilation"));
  } catch (const Exception&) {
  }
  if (!background) {
    StartProgram(project->Options()->GetTargetName(), debug);
    return;
  }
  // A compile in the background, as the expert asks for its automatic runs:
  // after a run when the user is idle the expert starts the program itself,
  // after a save it leaves that to the IDE. The IDE starts it unless the
  // expert did within a second of the compile.
  auto starts = ShellStarts();
  // The number of starts and the last process id are remembered as they are now; CheckPendingStart
  // takes a change in either as the expert's own start. The id is 0 when there has been none.
  pending_ = TPendingStart{project->Options()->GetTargetName(), debug,
                           std::chrono::steady_clock::now() + std::chrono::seconds(1), starts.size(),
                           starts.empty() ? 0 : starts.back().ProcessId};
}

bool THostSession::CompileStep(const Ref<IOTAProject>& project, bool isCodeInsight) {
  // Code insight gets a success without the compiler being run, so it prints nothing and uses up
  // no saved files.
  if (isCodeInsight) return true;
  auto file = projectFiles_.find(project->GetFileName());
  Ref<TStandInProject> p = ActiveProject();
  if (file == projectFiles_.end() || !p) {
    out_ << "compile: " << project->GetFileName() << " was not opened from a project file\n";
    return false;
  }
  TCompileRequest request = CompileRequestFor(*p, file->second.MainSource);
  request.Compiler = options_.Compiler;
  // The exchange empties saved_, so a saved file is passed to one compile only, whether that
  // compile succeeds or not.
  ForgetCompiledUnits(request, std::exchange(saved_, {}));
  TCompileResult result = RunCompiler(request);
  // Replaced by every compile. It holds the compiler's whole output, while the session prints just
  // the error lines.
  std::ofstream(fs::path(options_.WorkFolder) / "compile.log") << result.Output;
  out_ << "compile " << fs::path(project->GetFileName()).filename().string() << " ("
       << p->Options()->Active()->GetName() << "): " << (result.Succeeded ? "succeeded" : "failed") << "\n";
  if (!result.Succeeded) {
    std::istringstream lines(result.Output);
    for (std::string line; std::getline(lines, line);)
      if (line.find("Error:") != std::string::npos || line.find("Fatal:") != std::string::npos)
        out_ << "  " << line << "\n";
  }
  return result.Succeeded;
}

// Starts the program with its output going to a log in the work folder and a thread waiting for
// its end. A failed start is printed, not raised, and does not count as a run.
void THostSession::StartProgram(const std::string& file, bool debugged) {
  fs::path log = fs::path(options_.WorkFolder) / (fs::path(file).filename().string() + ".log");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out these actions in the order they are added. Output 1 must be open before
  // 2 is made a copy of it, and the log is opened before the change of folder, so a relative work
  // folder is still taken from the host's own folder. The log is appended to, so earlier runs stay
  // in it.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::string folder = fs::path(file).parent_path().string();
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argv = {const_cast<char*>(file.c_str()), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, file.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself instead of setting errno.
  if (rc != 0) {
    out_ << "run: cannot start " << file << ": " << std::strerror(rc) << "\n";
    return;
  }
  // "wait run" and "wait running" add this count to the expert's starts to tell whether a new run
  // has begun.
  ++started_;
  if (debugged) ide_->Debugger().StartProcess(file);
  auto program = std::make_unique<TProgram>();
  program->Pid = pid;
  program->Debugged = debugged;
  program->File = file;
  // The thread gets the plain pointer because the unique_ptr moves into programs_ below; the
  // object itself stays where it is when that list grows.
  TProgram* p = program.get();
  program->Waiter = std::thread([this, p] {
    int status = 0;
    // Only an interrupted call is repeated. This wait also reaps the process, so it leaves no
    // zombie.
    while (waitpid(p->Pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Set before the call is queued, so ProgramRunning can already say no while ProgramEnded has
    // yet to run on the main thread.
    p->Ended = true;
    TThread::Queue(this, [this, p] { ProgramEnded(p); });
  });
  programs_.push_back(std::move(program));
  out_ << "started " << fs::path(file).filename().string() << (debugged ? " under the debugger" : "") << "\n";
}

void THostSession::ProgramEnded(TProgram* program) {
  // The debugger reports the end of the process it ran.
  if (program->Debugged && ide_ && ide_->Debugger().CurrentProcess()) ide_->Debugger().EndProcess();
}

bool THostSession::ProgramRunning() {
  // A start not yet decided counts as running; otherwise "wait idle" could return in the gap
  // between the compile and the start.
  if (pending_) return true;
  for (auto& p : programs_)
    if (!p->Ended) return true;
  // Programs the expert started itself (after an automatic compile): the
  // expert reaps them, so one that has ended but is not reaped yet counts as
  // ended here.
  for (const TShellStart& s : ShellStarts())
    if (Alive(static_cast<pid_t>(s.ProcessId))) return true;
  return false;
}

void THostSession::EndStartedPrograms() {
  // Collects just the processes that a kill reached, for the wait and the count below. When there
  // are none, nothing is printed.
  std::vector<pid_t> ended;
  for (auto& p : programs_)
    if (!p->Ended && kill(p->Pid, SIGKILL) == 0) ended.push_back(p->Pid);
  // The expert's own starts: a process that still runs their program (an
  // id that another program has taken since is left alone).
  for (const TShellStart& s : ShellStarts()) {
    const auto pid = static_cast<pid_t>(s.ProcessId);
    if (Alive(pid) && ProgramOf(pid) == s.File && kill(pid, SIGKILL) == 0) ended.push_back(pid);
  }
  if (ended.empty()) return;
  // A killed process disappears a little later, so its end is awaited, but for five seconds at
  // most so that a stuck one cannot block the shutdown.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndProgramsTimeoutMs);
  while (std::any_of(ended.begin(), ended.end(), Alive) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  out_ << "ended " << ended.size() << " test program" << (ended.size() == 1 ? "" : "s") << " still running\n";
}

// ---- The main loop --------------------------------------------------------

void THostSession::CheckPendingStart() {
  if (!pending_) return;
  auto starts = ShellStarts();
  // The id is compared as well as the count, so a new last start is noticed even when the number
  // of starts is the same.
  if (starts.size() != pending_->Starts || (!starts.empty() && starts.back().ProcessId != pending_->LastPid)) {
    pending_.reset();  // the expert started the program
  } else if (std::chrono::steady_clock::now() >= pending_->Deadline) {
    // pending_ is emptied before the start, so the same start cannot be made twice.
    TPendingStart start = *std::exchange(pending_, std::nullopt);
    StartProgram(start.File, start.Debugged);
  }
}

// Returns true only when done reports true, and false when the time is up or no condition was
// given. With 0 ms it still makes one full pass: it settles a pending start, handles the messages
// waiting, and returns.
bool THostSession::RunLoop(int ms, const std::function<bool()>& done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    CheckPendingStart();
    // The condition is tested after each message, so a state that the next message would change
    // again is not missed.
    while (Application.ProcessMessages()) {
      if (done && done()) return true;
    }
    if (done && done()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= until) return false;
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count());
    // Waits at most 20 ms at a time, because a pending start's deadline or the end of a process
    // the expert started may come without any message.
    Application.HandleMessage(std::min(left, 20));
  }
}

// ---- The explorer window ---------------------------------------------------

namespace {

TCustomForm& ExplorerWindow(TStandInIDE& ide) {
  TCustomForm* window = FindExplorerWindow(ide);
  if (!window) throw Exception("the explorer window is not open");
  return *window;
}

template <class T>
T& Part(TCustomForm& window, const char* name) {
  auto* part = dynamic_cast<T*>(window.FindChildControl(name));
  if (!part) throw Exception(std::string("the explorer window has no ") + name);
  return *part;
}

// The toolbar button whose action has that caption (without regard to case).
TToolButton& Button(TCustomForm& window, const std::string& caption) {
  auto& toolbar = Part<TToolBar>(window, "ToolBar1");
  // Buttons without an action are passed over, so a caption alone is not enough to match.
  for (int i = 0; i < toolbar.ButtonCount(); ++i)
    if (TToolButton* b = toolbar.Buttons(i); b->Action && SameText(b->Caption(), caption)) return *b;
  throw Exception("the toolbar has no button \"" + caption + "\"");
}

void Press(TToolButton& button) {
  // Raised so that the command fails visibly instead of clicking a button the user could not
  // press.
  if (!button.Enabled()) throw Exception("\"" + button.Caption() + "\" is disabled");
  button.Click();
}

// A test's node in the tree that is shown, scrolled into the window.
std::pair<TVirtualStringTree*, PVirtualNode> TestNode(TCustomForm& window, const std::string& key) {
  // Only a visible tree is searched, and the first one found decides: if the test is not in it,
  // the other is not tried.
  for (const char* name : {"FixturesTree", "ResultsTree"}) {
    auto& tree = Part<TVirtualStringTree>(window, name);
    if (!tree.Visible()) continue;
    PVirtualNode node = name[0] == 'F' ? FindTestNode(tree, key) : nullptr;
    if (!node) {
      // The by-type tree shows a test as "Fixture.Test" below its kind: the
      // last names of its key.
      for (PVirtualNode n = tree.GetFirst(); n && !node; n = tree.GetNext(n)) {
        // The tests stand at level 1, below their kind at level 0.
        if (tree.GetNodeLevel(n) != 1) continue;
        std::string text = tree.Text(n, 0);
        // The text must be the end of the key and follow a dot: "Fixture.Test" matches the key
        // "Unit.Fixture.Test" but not "Unit.MyFixture.Test".
        if (key.size() > text.size() && key.compare(key.size() - text.size(), text.size(), text) == 0 &&
            key[key.size() - text.size() - 1] == '.')
          node = n;
      }
    }
    if (!node) throw Exception("the results view shows no test " + key);
    // The parents are opened first, since a node inside a collapsed branch cannot be scrolled into
    // sight.
    for (PVirtualNode p = tree.NodeParent(node); p; p = tree.NodeParent(p)) tree.SetExpanded(p, true);
    tree.SetTopNode(node);
    return {&tree, node};
  }
  throw Exception("the results view shows no tree");
}

}  // namespace

// Takes the commands that act on the explorer window, all of which fail when it is not open. The
// closing RunLoop(0) handles what the click has queued before the next command.
void THostSession::WindowCommand(const TScriptCommand& c) {
  const std::vector<std::string>& a = c.Args;
  TCustomForm& window = ExplorerWindow(*ide_);
  if (c.Name == "show") {
    out_ << ExplorerWindowText(window);
  } else if (c.Name == "run") {
    if (SameText(a[0], "all")) Press(Button(window, "Run all"));
    else if (SameText(a[0], "selected")) Press(Button(window, "Run selected"));
    else throw Exception("usage: run all|selected");
  } else if (c.Name == "check" || c.Name == "uncheck") {
    auto [tree, node] = TestNode(window, a[0]);
    bool checked = tree->CheckState(node) == TCheckState::csCheckedNormal;
    // The box is clicked only when its state differs, so "check" on a checked test leaves it
    // checked.
    if (checked != (c.Name == "check")) tree->ClickCheckBox(node);
  } else if (c.Name == "open-result") {
    auto [tree, node] = TestNode(window, a[0]);
    TPoint p = tree->LabelPoint(node);
    if (p.X < 0) throw Exception("the test " + a[0] + " is not shown");
    // DblClick takes no position, so the mouse press on the label goes first to say which node is
    // meant.
    tree->MouseDown(TMouseButton::mbLeft, 0, p.X, p.Y);
    tree->DblClick();
    if (Ref<IOTAEditView> view = ide_->TopView())
      out_ << "editor: " << fs::path(ide_->CurrentModule()->GetFileName()).filename().string() << " line "
           << view->GetCursorPos().Line << "\n";
  } else if (c.Name == "toggle") {
    TToolButton& b = Button(window, a[0]);
    bool on = SameText(a[1], "on");
    if (!on && !SameText(a[1], "off")) throw Exception("usage: toggle <action caption> on|off");
    // Pressing flips the button, so it is pressed only when it is not yet in the state asked for.
    if (b.Down() != on) Press(b);
  } else {
    throw Exception("unknown command " + c.Name);
  }
  RunLoop(0);
}

void THostSession::Terminate() {
  TToolButton& button = Button(ExplorerWindow(*ide_), "Terminate running test");
  // The window's timer enables the button once it sees the test program run.
  RunLoop(kTerminateEnableMs, [&] { return button.Enabled(); });
  if (!button.Enabled()) throw Exception("no test program runs");
  Press(button);
}

// ---- Commands -------------------------------------------------------------

std::string THostSession::FullPath(const std::string& file) const {
  // Relative names are taken from the current folder, and "src/../a.pas" becomes "a.pas" under it.
  // The result is the key for projects and modules, so different spellings of one path meet the
  // same entry.
  fs::path p(ProjectPath(file));
  return fs::absolute(p).lexically_normal().string();
}

bool THostSession::OpenProject(const std::string& file) {
  // Read before the old group is closed: a file that cannot be read raises here and leaves the
  // open project alone.
  TProjectFile project = ReadProjectFile(FullPath(file));
  ide_->CloseProjectGroup();
  projectFiles_.clear();
  projectFiles_[project.FileName] = project;
  OpenProjectFile(*ide_, project);
  out_ << "opened " << fs::path(project.FileName).filename().string() << " (" << project.Configs.size()
       << " configurations, " << project.DefaultConfig << " active)\n";
  return true;
}

Ref<TStandInModule> THostSession::ModuleFor(const std::string& file, bool open) {
  std::string path = FullPath(file);
  // A module that is already open is returned with its unsaved edits; the disk is read only for
  // one that is not.
  if (Ref<TStandInModule> m = ide_->Module(path)) return m;
  if (!open) throw Exception("the file is not open: " + path);
  return ide_->OpenModule(path, ReadText(path));
}

bool THostSession::RunLine(const std::string& text) {
  // Counted before parsing and for blank lines too, so the number in a message matches the line of
  // the input.
  ++line_;
  std::optional<TScriptCommand> command;
  try {
    command = ParseScriptLine(text, line_);
  } catch (const Exception& e) {
    out_ << e.Message() << "\n";
    return false;
  }
  return !command || Execute(*command);
}

int THostSession::RunScript(std::istream& in) {
  int failed = 0;
  std::string text;
  // A failed line is counted and the script goes on; only "quit" or the end of the input stops it.
  while (!quit_ && std::getline(in, text))
    if (!RunLine(text)) ++failed;
  return failed;
}

// Reads the descriptor with poll in place of a blocking getline, so that the IDE's timers and
// queued work keep running while no input comes. Returns the number of failed lines.
int THostSession::RunInput(int fd) {
  int failed = 0;
  const bool interactive = isatty(fd);
  auto prompt = [&] {
    if (interactive && !quit_) out_ << "> " << std::flush;
  };
  std::string buffer;
  bool end = false, tooLong = false;
  prompt();
  while (!quit_) {
    if (size_t nl = buffer.find('\n'); nl != std::string::npos) {
      std::string text = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      // The start of this line was thrown away earlier, so what remains up to the line end is
      // dropped and reported as one failed line instead of being run as a command.
      if (std::exchange(tooLong, false)) {
        out_ << "line " << ++line_ << ": the line is too long\n";
        ++failed;
      } else if (!RunLine(text)) {
        ++failed;
      }
      out_ << std::flush;
      prompt();
      continue;
    }
    if (end) {
      // A last line without a line end is still run.
      if (!buffer.empty() && !tooLong && !RunLine(buffer)) ++failed;
      break;
    }
    // Reached only when the buffer holds no line end, so everything in it belongs to one line and
    // can be dropped.
    if (buffer.size() > kMaxInputLine) {
      buffer.clear();
      tooLong = true;
    }
    // The IDE at rest: its queued work and timers run while it waits.
    RunLoop(0);
    out_ << std::flush;
    pollfd p{fd, POLLIN, 0};
    // Nothing within 10 ms, or an interrupted poll, leads back to the top, where the IDE gets its
    // next turn.
    if (poll(&p, 1, kInputPollMs) <= 0) continue;
    char chunk[4096];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0)
      buffer.append(chunk, static_cast<size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
      end = true;
  }
  return failed;
}

bool THostSession::Execute(const TScriptCommand& c) {
  // Every command is the user's input: idle runs wait the idle time after it.
  SetLastInputTime(GetTickCount());
  // Whatever a command raises ends up below as one printed line and a false result, so a failing
  // command does not end the session.
  try {
    const std::vector<std::string>& a = c.Args;
    if (c.Name == "quit") {
      quit_ = true;
    } else if (c.Name == "help") {
      for (const TScriptCommandInfo& info : ScriptCommands()) out_ << "  " << info.Usage << ": " << info.Help << "\n";
    } else if (c.Name == "echo") {
      for (size_t i = 0; i < a.size(); ++i) out_ << (i ? " " : "") << a[i];
      out_ << "\n";
    } else if (c.Name == "open") {
      OpenProject(a[0]);
      RunLoop(0);
    } else if (c.Name == "cursor") {
      auto line = TryStrToInt(a[1]);
      if (!line || *line < 1) throw Exception("the line is a number from 1");
      Ref<TStandInModule> module = ModuleFor(a[0], true);
      ide_->SetCurrentModule(module);
      if (Ref<IOTAEditView> view = ide_->TopView()) view->SetCursorPos({1, *line});
      RunLoop(0);
    } else if (c.Name == "press") {
      if (!ide_->Keyboard().PressKey(ParseKeys(a[0]))) throw Exception("no key binding for " + a[0]);
      RunLoop(0);
    } else if (c.Name == "edit") {
      Ref<TStandInModule> module = ModuleFor(a[0], true);
      auto editor = module->SourceEditor();
      std::string text = editor->Text();
      // Only the first occurrence is replaced, with case respected. An empty old text is found at
      // position 0, so the new text goes in at the start.
      size_t at = text.find(a[1]);
      if (at == std::string::npos) throw Exception("the text \"" + a[1] + "\" is not in " + a[0]);
      text.replace(at, a[1].size(), a[2]);
      editor->Edit(text);
      RunLoop(0);
    } else if (c.Name == "save") {
      // An open project's file is written from the IDE's values; any other name must belong to a
      // module that is already open.
      if (projectFiles_.count(FullPath(a[0]))) {
        SaveProject(FullPath(a[0]));
      } else {
        Ref<TStandInModule> module = ModuleFor(a[0], false);
        if (!ide_->SaveModule(module->GetFileName())) throw Exception("the file was not saved: " + a[0]);
        // Remembered for the next compile, just as SaveProject does for the project file.
        saved_.push_back(module->GetFileName());
      }
      RunLoop(0);
    } else if (c.Name == "answer") {
      // Refuses a misspelt button here, at its own line. Whether the dialog has that button is
      // only known when it appears, and AnswerDialog settles that.
      const std::vector<TMsgDlgBtn> any = DialogButtons(mbYes | mbNo | mbOK | mbCancel | mbAbort | mbRetry | mbIgnore);
      if (std::none_of(any.begin(), any.end(), [&](TMsgDlgBtn b) { return SameText(ButtonCaption(b), a[0]); }))
        throw Exception("usage: answer Yes|No|OK|Cancel|Abort|Retry|Ignore");
      std::lock_guard lock(answersLock_);
      answers_.push_back(a[0]);
    } else if (c.Name == "options") {
      OptionsCommand(a);
      RunLoop(0);
    } else if (c.Name == "project-menu") {
      ProjectMenuCommand(a);
      RunLoop(0);
    } else if (c.Name == "terminate") {
      Terminate();
      RunLoop(0);
    } else if (c.Name == "action") {
      auto* action = dynamic_cast<TBasicAction*>(ide_->MainWindow().GetMainForm()->FindComponent(a[0]));
      if (!action) throw Exception("the IDE has no action " + a[0]);
      if (!action->Execute()) throw Exception("the action " + a[0] + " is disabled");
      RunLoop(0);
    } else if (c.Name == "wait") {
      if (SameText(a[0], "idle")) {
        // The result is not looked at: running out of time is no failure here, unlike in "wait
        // run".
        RunLoop(WaitMilliseconds(c, 1), [this] { return !ProgramRunning(); });
      } else if (SameText(a[0], "run")) {
        // Counts from the last run waited for, not from now, so a run that began and ended before
        // this command is not missed. With waitedRuns_ at 2 and three starts made, all ended, the
        // wait is over at once.
        int target = waitedRuns_ + 1;
        bool ended = RunLoop(WaitMilliseconds(c, 1), [this, target] {
          return started_ + static_cast<int>(ShellStarts().size()) >= target && !ProgramRunning();
        });
        // What the program posted last is queued by now: let it run.
        RunLoop(0);
        // All starts so far count as waited for, also after a timeout, so the next "wait run"
        // needs a newer one.
        waitedRuns_ = started_ + static_cast<int>(ShellStarts().size());
        if (!ended) throw Exception("the run did not end in time");
      } else if (SameText(a[0], "running")) {
        // waitedRuns_ is only read here, so a following "wait run" still waits for the end of this
        // same program. The test of pending_ is needed because ProgramRunning also says yes for a
        // start that is not yet made.
        const int before = waitedRuns_;
        if (!RunLoop(WaitMilliseconds(c, 1), [this, before] {
              return started_ + static_cast<int>(ShellStarts().size()) > before && ProgramRunning() && !pending_;
            }))
          throw Exception("no test program started in time");
      } else if (auto ms = Milliseconds(a[0]); ms && a.size() == 1) {
        RunLoop(*ms);
      } else {
        throw Exception("usage: wait idle|run|running [seconds], or wait <seconds>");
      }
    } else {
      // ParseScriptLine has already refused unknown names, so what gets here from a script line is
      // one of the window's commands.
      WindowCommand(c);
    }
    return true;
  } catch (const std::exception& e) {
    out_ << "line " << c.Line << ": " << e.what() << "\n";
    return false;
  }
}
