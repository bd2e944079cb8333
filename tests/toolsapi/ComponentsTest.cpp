/*
 * Checks the component and interface rules that plug-in code leans on: ownership between
 * components, menu items held by a parent, actions with a handler, option texts read as booleans,
 * and reference-counted classes that answer for several interfaces. Live objects are counted by
 * two globals and by an int passed in by pointer, raised in constructors and lowered in
 * destructors. The tests that use these counters create their objects in an inner block and read
 * the counter again after it closes, when locals and references are gone.
 */
#include <gtest/gtest.h>

#include "System.Classes.h"
#include "ToolsAPI.h"
#include "Vcl.Menus.h"

namespace {

// Shared by the whole process and not reset between tests, so a leaked object would also upset a
// repeated run.
int gAlive = 0;
class TCounted : public TComponent {
 public:
  TCounted(TComponent* owner, const std::string& name) : TComponent(owner) {
    Name = name;
    ++gAlive;
  }
  ~TCounted() override { --gAlive; }
};

}  // namespace

TEST(Components, AnOwnerFreesWhatItOwnsAndAComponentFreedFirstLeavesItsOwner) {
  {
    // On the stack and without an owner, so the closing brace frees the form and whatever it still
    // owns. The four lines bring the count to 4; deleting Editor takes Nested along and leaves 2.
    TCounted form(nullptr, "Form");
    auto* editor = new TCounted(&form, "Editor");
    auto* nested = new TCounted(editor, "Nested");
    new TCounted(&form, "Other");
    // Found although the case differs from the name that was set.
    EXPECT_EQ(form.FindComponent("editor"), editor);
    EXPECT_EQ(form.FindComponent("Nested"), nullptr) << "only the directly owned";
    EXPECT_EQ(form.FindComponent(""), nullptr);
    EXPECT_EQ(nested->Owner(), editor);

    delete editor;  // takes Nested with it and leaves the form
    EXPECT_EQ(gAlive, 2);
    EXPECT_EQ(form.ComponentCount(), 1);
    EXPECT_EQ(form.Components(0)->Name, "Other");
  }
  EXPECT_EQ(gAlive, 0);
}

TEST(Components, MenuItemsHoldTheirSubitemsAndAFreedItemLeavesItsParent) {
  TMainMenu menu;
  auto* views = new TMenuItem();
  views->Name = "ViewsMenu";
  menu.Items()->Add(views);
  auto* mine = new TMenuItem();
  auto* sub = new TMenuItem();
  mine->Add(sub);
  views->Add(mine);
  EXPECT_EQ(menu.Items()->Find("ViewsMenu"), views);
  EXPECT_EQ(mine->Parent(), views);

  int clicks = 0;
  // The comparison adds 1 or 0, so the count rises only if the item passes itself as the sender.
  mine->OnClick = [&](TObject* sender) { clicks += sender == mine; };
  mine->Click();
  sub->Click();  // no handler: nothing
  EXPECT_EQ(clicks, 1);

  auto* other = new TMenuItem();
  menu.Items()->Add(other);
  // Nothing removes the item from views first. Add has to do that, or two parents would list the
  // same item.
  other->Add(mine);  // moves it
  EXPECT_EQ(views->Count(), 0);
  EXPECT_EQ(mine->Parent(), other);
  // Still in the list of other at this point; if the destructor did not take it out, the parent
  // would keep a dangling pointer.
  delete mine;
  EXPECT_EQ(other->Count(), 0);
}

TEST(Components, AnActionRunsItsHandlerOnlyWhenOneIsAssigned) {
  TBasicAction action;
  // The result tells whether a handler ran, so without one it is false and nothing is raised.
  EXPECT_FALSE(action.Execute());
  TObject* seen = nullptr;
  action.OnExecute = [&](TObject* sender) { seen = sender; };
  EXPECT_TRUE(action.Execute());
  EXPECT_EQ(seen, &action);
}

namespace {

int gModules = 0;
// An object listed under an interface and the interface it derives from.
class TProjectLike : public TImplements<IOTAModule, IOTAProject> {
 public:
  TProjectLike() { ++gModules; }
  ~TProjectLike() override { --gModules; }
  std::string GetFileName() override { return "p.dproj"; }
  int GetModuleFileCount() override { return 0; }
  Ref<IOTAEditor> GetModuleFileEditor(int) override { return nullptr; }
  Ref<IOTAEditor> GetCurrentEditor() override { return nullptr; }
  void ShowFilename(const std::string&) override {}
  int AddNotifier(const Ref<IOTAModuleNotifier>&) override { return 0; }
  void RemoveNotifier(int) override {}
  void MarkModified() override {}
  Ref<IOTAProjectOptions> GetProjectOptions() override { return nullptr; }
  std::string GetPlatform() override { return ""; }
  std::string GetConfiguration() override { return ""; }
  std::vector<std::string> GetCompleteFileList() override { return {}; }
};

}  // namespace

TEST(Components, AnInterfaceListedWithItsAncestorIsAnsweredForBothWithOneCount) {
  {
    Ref<IOTAModule> module = MakeRef<TProjectLike>();
    // A second reference to the same object, obtained by asking and not by a cast of the pointer.
    Ref<IOTAProject> project = Supports<IOTAProject>(module);
    ASSERT_TRUE(project);
    EXPECT_EQ(Supports<IOTAModule>(project), module);
    EXPECT_FALSE(Supports<IOTAProjectGroup>(module));
    // From here project alone holds the object. With a count kept per interface, this reset would
    // free it while project still pointed to it.
    module.reset();
    EXPECT_EQ(gModules, 1);
  }
  EXPECT_EQ(gModules, 0);
}

TEST(Components, OptionValuesConvertToBooleansAsTheIDEsVariantsDo) {
  // Words are read without regard to case, and both 1 and -1 count as true.
  struct {
    const char* Text;
    bool Value;
  } cases[] = {{"True", true}, {"true", true}, {"FALSE", false}, {"1", true}, {"-1", true}, {"0", false}};
  for (const auto& c : cases) EXPECT_EQ(OptionValueToBool(c.Text), c.Value) << c.Text;
  EXPECT_THROW(OptionValueToBool(""), EVariantTypeCastError);
  // Other text raises instead of counting as false, so callers must be ready for the exception.
  EXPECT_THROW(OptionValueToBool("yes"), EVariantTypeCastError);
  EXPECT_EQ(OptionValueToBool(BoolToOptionValue(true)), true);
}

namespace {

// A notifier base and a descendant that adds the IDE notifier interfaces.
class TBaseNotifier : public TImplements<IOTANotifier>, public TNotifierObject {
 public:
  // The counter belongs to the test and has to outlive the object, because the destructor writes
  // to it as well.
  explicit TBaseNotifier(int* alive) : alive_(alive) { ++*alive_; }
  ~TBaseNotifier() override { --*alive_; }

 private:
  int* alive_;
};

// The inherited constructor passes the alive pointer on to the base. BeforeCompile and
// AfterCompile are overloaded because the later interfaces add parameters; of these overloads only
// the AfterCompile that takes a project counts.
class TDerivedNotifier : public TExtends<TBaseNotifier, IOTAIDENotifier, IOTAIDENotifier50, IOTAIDENotifier80> {
 public:
  using TExtends::TExtends;
  void FileNotification(int, const std::string&, bool&) override {}
  void BeforeCompile(const Ref<IOTAProject>&, bool&) override {}
  void BeforeCompile(const Ref<IOTAProject>&, bool, bool&) override {}
  void AfterCompile(bool) override {}
  void AfterCompile(bool, bool) override {}
  void AfterCompile(const Ref<IOTAProject>&, bool, bool) override { ++Compiles; }
  int Compiles = 0;
};

}  // namespace

TEST(Components, ADescendantAddsInterfacesToThoseOfItsBaseWithOneCount) {
  int alive = 0;
  {
    Ref<IOTANotifier> n = MakeRef<TDerivedNotifier>(&alive);
    Ref<IOTAIDENotifier80> n80 = Supports<IOTAIDENotifier80>(n);
    ASSERT_TRUE(n80);
    EXPECT_TRUE(Supports<IOTAIDENotifier>(n));
    EXPECT_TRUE(Supports<IOTAIDENotifier50>(n80));
    EXPECT_EQ(Supports<IOTANotifier>(n80), n);
    EXPECT_FALSE(Supports<IOTADebuggerNotifier>(n));
    // Three arguments select the overload that raises Compiles; the project itself is not looked
    // at, so null will do.
    n80->AfterCompile(nullptr, true, false);
    // Compiles is no part of an interface, hence the cast back to the class.
    EXPECT_EQ(dynamic_cast<TDerivedNotifier*>(n.get())->Compiles, 1);
    n.reset();
    EXPECT_EQ(alive, 1) << "the other reference holds it";
  }
  EXPECT_EQ(alive, 0);
}
