/*
 * Pins down the rules that the IDE services have in common: how a service is obtained, how
 * registrations are withdrawn, how a broadcast copes with a changing list, and what is let go when
 * the IDE ends. Plug-in calls go through IDEService, while ide shows the same state from the host
 * side, and the tests compare the two. Recorders write what they are told into one shared log.
 * TakeLog returns that log and empties it, so each comparison covers just the steps since the
 * previous call.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Recorders.h"
#include "Stubs.h"

namespace {

using ToolsApiConventions = StandInTest;

// Cast hides the service type behind a plain function, so that services of unrelated types fit
// into one table and can be tried in a loop.
struct TServiceCast {
  const char* Name;
  TGUID IID;
  std::function<void()> Cast;
};

template <class T>
TServiceCast Service(const char* name) {
  // The lambda captures nothing, as T already fixes the cast. The reference it obtains is dropped
  // at once; what matters is whether the cast raises.
  return {name, T::IID, [] { IDEService<T>(); }};
}

// Built on the first call and then kept. The entries hold functions and not service references, so
// the same table serves before and after the IDE is uninstalled and keeps no service alive.
const std::vector<TServiceCast>& AllServices() {
  static const std::vector<TServiceCast> services = {
      Service<IOTAServices>("IOTAServices"),
      Service<IOTAModuleServices>("IOTAModuleServices"),
      Service<IOTADebuggerServices>("IOTADebuggerServices"),
      Service<IOTAKeyboardServices>("IOTAKeyboardServices"),
      Service<INTAEnvironmentOptionsServices>("INTAEnvironmentOptionsServices"),
      Service<IOTAIDEThemingServices>("IOTAIDEThemingServices"),
      Service<INTAServices>("INTAServices"),
      Service<IOTAAboutBoxServices>("IOTAAboutBoxServices"),
      Service<IOTAProjectManager>("IOTAProjectManager"),
      Service<IOTAEditorServices>("IOTAEditorServices"),
      Service<IOTAActionServices>("IOTAActionServices"),
  };
  return services;
}

}  // namespace

TEST_F(ToolsApiConventions, EveryServiceComesFromTheProviderAndAMissingOneRaisesAtTheCast) {
  for (const auto& s : AllServices()) EXPECT_NO_THROW(s.Cast()) << s.Name;

  // An IDE without one service: only that cast fails.
  ide->WithdrawService(IOTAIDEThemingServices::IID);
  EXPECT_THROW(IDEService<IOTAIDEThemingServices>(), EIntfCastError);
  EXPECT_NO_THROW(IDEService<IOTAServices>());

  // Now there is no provider to ask. The casts that passed above must raise, not hand back empty
  // references that would fail later at their first use.
  TStandInIDE::Uninstall();
  for (const auto& s : AllServices()) EXPECT_THROW(s.Cast(), EIntfCastError) << s.Name;
}

TEST_F(ToolsApiConventions, ServicesReachedOneFromAnotherShareTheIDE) {
  // The module services and the IDE services are the same IDE: a project
  // added on the host side is the one the services report.
  auto project = ide->AddProject("/p/Tests.dproj");
  // Both sides are brought to the interface type, so the comparison is about the same object and
  // not about equal file names.
  EXPECT_EQ(IDEService<IOTAModuleServices>()->GetActiveProject(), Ref<IOTAProject>(project));
  EXPECT_EQ(IDEService<IOTAModuleServices>()->MainProjectGroup()->GetProject(0), Ref<IOTAProject>(project));
  Ref<IOTAEnvironmentOptions> env = IDEService<IOTAServices>()->GetEnvironmentOptions();
  env->SetOptionValue("LibraryPath", "/lib");
  // Written as LibraryPath through the service and read here in lower case: option names ignore
  // case.
  EXPECT_EQ(ide->EnvironmentOptions().GetOptionValue("librarypath"), "/lib");
}

namespace {

// One kind of registration: register a new subject, withdraw by index, count.
struct TRegistration {
  const char* Name;
  // Makes a new object on each call, so registering twice gives two entries and not one object
  // listed twice.
  std::function<int()> Register;
  std::function<void(int)> Withdraw;
  // Asks the host side, so the check does not rely on the interface whose withdrawal is being
  // tested.
  std::function<size_t()> Count;
};

}  // namespace

TEST_F(ToolsApiConventions, RegistrationsReturnAnIndexAndAreWithdrawnByIt) {
  // Needed by the last two kinds, which register with a module or an editor instead of a service.
  // The lambdas capture these variables by reference, so they must be declared before the table
  // and outlive it.
  auto project = ide->AddProject("/p/Tests.dproj");
  auto unit = ide->OpenModule("/p/Unit1.pas", "unit Unit1;");
  auto editor = unit->SourceEditor();
  std::vector<TRegistration> kinds = {
      {"IDE notifier", [&] { return IDEService<IOTAServices>()->AddNotifier(Recorder<TIDERecorder>("n")); },
       [](int i) { IDEService<IOTAServices>()->RemoveNotifier(i); }, [&] { return ide->IDENotifiers().Count(); }},
      {"debugger notifier",
       [&] { return IDEService<IOTADebuggerServices>()->AddNotifier(Recorder<TDebuggerRecorder>("d")); },
       [](int i) { IDEService<IOTADebuggerServices>()->RemoveNotifier(i); },
       [&] { return ide->Debugger().Notifiers().Count(); }},
      {"theming notifier",
       [&] { return IDEService<IOTAIDEThemingServices>()->AddNotifier(Recorder<TThemeRecorder>("t")); },
       [](int i) { IDEService<IOTAIDEThemingServices>()->RemoveNotifier(i); },
       [&] { return ide->Theming().Notifiers().Count(); }},
      {"keyboard binding",
       [] { return IDEService<IOTAKeyboardServices>()->AddKeyboardBinding(MakeRef<TKeyBindingStub>(scAlt | 0x78)); },
       [](int i) { IDEService<IOTAKeyboardServices>()->RemoveKeyboardBinding(i); },
       [&] { return ide->Keyboard().Bindings().Count(); }},
      {"file system", [] { return IDEService<IOTAModuleServices>()->AddFileSystem(MakeRef<TFileSystemStub>("fs")); },
       [](int i) { IDEService<IOTAModuleServices>()->RemoveFileSystem(i); },
       [&] { return ide->FileSystems().Count(); }},
      {"About box entry",
       [] { return IDEService<IOTAAboutBoxServices>()->AddPluginInfo("Title", "Text", nullptr); },
       [](int i) { IDEService<IOTAAboutBoxServices>()->RemovePluginInfo(i); },
       [&] { return ide->AboutBox().Entries().size(); }},
      {"menu-item creator",
       [&] { return IDEService<IOTAProjectManager>()->AddMenuItemCreatorNotifier(MakeRef<TCreatorStub>(log)); },
       [](int i) { IDEService<IOTAProjectManager>()->RemoveMenuItemCreatorNotifier(i); },
       [&] { return ide->ProjectManager().Creators().Count(); }},
      {"module notifier", [&] { return project->AddNotifier(Recorder<TProjectRecorder>("p")); },
       [&](int i) { project->RemoveNotifier(i); }, [&] { return project->Notifiers().Count(); }},
      {"editor notifier", [&] { return editor->AddNotifier(Recorder<TEditorRecorder>("e")); },
       [&](int i) { editor->RemoveNotifier(i); }, [&] { return editor->Notifiers().Count(); }},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.Name);
    // Two entries are registered together, so that withdrawing one can be seen to leave the other
    // in place.
    int a = k.Register();
    int b = k.Register();
    EXPECT_NE(a, b);
    k.Withdraw(b + 1000);  // unknown: nothing happens
    EXPECT_EQ(k.Count(), 2u);
    k.Withdraw(a);
    EXPECT_EQ(k.Count(), 1u);
    k.Withdraw(a);  // a second time: nothing more
    EXPECT_EQ(k.Count(), 1u);
    k.Withdraw(b);
    EXPECT_EQ(k.Count(), 0u);
    // The list is empty here, so an index taken from its size would start over and equal a. A
    // plug-in that withdrew late with an old index would then remove an entry of someone else.
    EXPECT_NE(k.Register(), a) << "indexes are not handed out again";
  }
}

namespace {

// Shows when the notifier is freed, since the test keeps no reference through which it could ask.
int gSelfWithdrawingAlive = 0;

// Withdraws itself (and another notifier) while it is told; the IDE holds the
// only reference to it.
class TSelfWithdrawing : public TImplements<IOTANotifier, IOTAIDENotifier>, public TLoggingNotifier {
 public:
  // Takes pointers because neither index is known yet: the own one is returned by the very
  // AddNotifier call that receives this object, and the other notifier is registered later.
  TSelfWithdrawing(std::shared_ptr<TLog> log, int* ownIndex, int* otherIndex)
      : TLoggingNotifier(std::move(log), "self"), own_(ownIndex), other_(otherIndex) {
    ++gSelfWithdrawingAlive;
  }
  ~TSelfWithdrawing() override { --gSelfWithdrawingAlive; }
  void FileNotification(int code, const std::string&, bool&) override {
    // Both pointers are read only now, when the test has filled them in. After this call the list
    // no longer holds the object, yet the next line still reads a member; without the broadcast's
    // own reference that would be a read from freed memory.
    IDEService<IOTAServices>()->RemoveNotifier(*own_);
    IDEService<IOTAServices>()->RemoveNotifier(*other_);
    Note("File" + std::to_string(code));  // still alive: the broadcast holds it
  }
  void BeforeCompile(const Ref<IOTAProject>&, bool&) override {}
  void AfterCompile(bool) override {}

 private:
  int* own_;
  int* other_;
};

}  // namespace

TEST_F(ToolsApiConventions, ABroadcastGoesOverACopySoANotifierMayWithdrawItselfOrAnother) {
  // Declared ahead of the registrations because their addresses are handed out there, self even in
  // the statement that assigns it.
  int self = 0, last = 0;
  int first = ide->AddNotifier(Recorder<TIDERecorder>("first"));
  self = ide->AddNotifier(MakeRef<TSelfWithdrawing>(log, &self, &last));
  last = ide->AddNotifier(Recorder<TIDERecorder>("last"));

  ide->FileNotification(ofnFileOpened, "a.pas");
  // Everyone registered when the broadcast began is told, the withdrawn one included.
  EXPECT_EQ(TakeLog(), (TLog{"first.File1:a.pas", "self.File1", "last.File1:a.pas"}));
  EXPECT_EQ(gSelfWithdrawingAlive, 0) << "freed once the broadcast let it go";

  // The second broadcast starts from the reduced list, in which first is the one entry left.
  ide->FileNotification(ofnFileClosing, "a.pas");
  EXPECT_EQ(TakeLog(), (TLog{"first.File2:a.pas"}));
  EXPECT_TRUE(ide->IDENotifiers().Contains(first));
}

TEST_F(ToolsApiConventions, TheSplashEntryStaysWhileTheAboutBoxEntryIsWithdrawnByItsIndex) {
  // The splash screen is its own global, not a service of the provider.
  ASSERT_TRUE(SplashScreenServices);
  EXPECT_FALSE(Supports<IOTASplashScreenServices>(BorlandIDEServices));

  // Serves as an image by its address alone; the checks compare the pointer and do not look at the
  // number.
  int logo = 42;
  SplashScreenServices->AddPluginBitmap("Bramblecast 1.2.3.4", &logo);
  int about = IDEService<IOTAAboutBoxServices>()->AddPluginInfo("Bramblecast 1.2.3.4", "About text", &logo);
  IDEService<IOTAAboutBoxServices>()->RemovePluginInfo(about);
  // Has to follow the withdrawal, because the service cast in the line above would raise without
  // an installed IDE. The ide reference stays usable for the checks below.
  TStandInIDE::Uninstall();

  EXPECT_TRUE(ide->AboutBox().Entries().empty());
  ASSERT_EQ(ide->SplashScreen().Entries.size(), 1u);
  const TSplashEntry& e = ide->SplashScreen().Entries[0];
  EXPECT_EQ(e.Caption, "Bramblecast 1.2.3.4");
  EXPECT_EQ(e.Image, &logo);
  EXPECT_FALSE(e.IsUnregistered);
  EXPECT_EQ(e.LicenseStatus, "");
}

TEST_F(ToolsApiConventions, OptionsPagesRegisterAndWithdrawByTheirInterface) {
  auto services = IDEService<INTAEnvironmentOptionsServices>();
  Ref<INTAAddInOptions> a = MakeRef<TPageStub>("A", log);
  Ref<INTAAddInOptions> b = MakeRef<TPageStub>("B", log);
  services->RegisterAddInOptions(a);
  services->RegisterAddInOptions(b);
  services->RegisterAddInOptions(a);  // already there
  EXPECT_EQ(ide->OptionsPages().Pages().size(), 2u);

  // Identity decides, not the caption. A page created just for the withdrawal matches nothing, so
  // a plug-in has to keep the reference it registered.
  services->UnregisterAddInOptions(MakeRef<TPageStub>("A", log));  // another page of the same caption
  EXPECT_EQ(ide->OptionsPages().Pages().size(), 2u);

  // The same page reached through another reference is the same page.
  Ref<IInterface> plain = Supports<IInterface>(a);
  services->UnregisterAddInOptions(Supports<INTAAddInOptions>(plain));
  ASSERT_EQ(ide->OptionsPages().Pages().size(), 1u);
  EXPECT_EQ(ide->OptionsPages().Pages()[0], b);
}

TEST_F(ToolsApiConventions, AtItsEndTheIDETellsEveryNotifierStillRegisteredAndLetsItGo) {
  // The five objects are kept in variables so that their reference counts can be read after the
  // shut-down.
  auto ideNotifier = Recorder<TIDERecorder>("i");
  auto debugger = Recorder<TDebuggerRecorder>("d");
  auto theme = Recorder<TThemeRecorder>("t");
  auto binding = MakeRef<TKeyBindingStub>(scAlt | 0x78);
  auto creator = MakeRef<TCreatorStub>(log);
  IDEService<IOTAServices>()->AddNotifier(ideNotifier);
  IDEService<IOTADebuggerServices>()->AddNotifier(debugger);
  IDEService<IOTAIDEThemingServices>()->AddNotifier(theme);
  IDEService<IOTAKeyboardServices>()->AddKeyboardBinding(binding);
  IDEService<IOTAProjectManager>()->AddMenuItemCreatorNotifier(creator);
  auto unit = ide->OpenModule("/p/Unit1.pas", "unit Unit1;");
  unit->SourceEditor()->AddNotifier(Recorder<TEditorRecorder>("e"));
  // Drops the messages of the opening, which the IDE notifier has recorded.
  TakeLog();

  // The editor's notifier hears its end while the file closes, ahead of the notifiers of the
  // services. The key binding and the menu creator leave no line in the log, so their release
  // shows only in the counts below.
  ide->ShutDown();
  // The file closes as at every shut-down, then the services let go.
  EXPECT_EQ(TakeLog(), (TLog{"i.File2:/p/Unit1.pas", "e.Destroyed", "i.Destroyed", "d.Destroyed", "t.Destroyed"}));
  // None of the counts can be negative, so a sum of 0 means that each list is empty.
  EXPECT_EQ(ide->IDENotifiers().Count() + ide->Debugger().Notifiers().Count() + ide->Theming().Notifiers().Count() +
                ide->Keyboard().Bindings().Count() + ide->ProjectManager().Creators().Count(),
            0u);
  // A count of 1 is the local variable; 2 would mean that some list still holds the object and
  // keeps plug-in code in use after the end.
  for (int32_t refs : {ideNotifier->RefCount(), debugger->RefCount(), theme->RefCount(), binding->RefCount(),
                       creator->RefCount()})
    EXPECT_EQ(refs, 1) << "only the test holds it";
}
