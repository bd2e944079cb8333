/*
 * Checks the project manager's menu item: its properties as plain stored values, and the way from
 * a context menu to its handler. Properties flattens an item into one line, so a single comparison
 * catches a setter that also disturbs another property. For the handler, a creator notifier adds
 * the item to the menu, the menu hands it back, and choosing it passes on the selected nodes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ToolsAPI.ProjectManagerMenu.h"
#include "WrapperTestSupport.h"

namespace {

// Every property of an item as one text, in the interface's order.
std::string Properties(IOTAProjectManagerMenu& item) {
  // Booleans are written as 0 or 1 and empty texts leave nothing between two bars, so a value in
  // the wrong place shifts visibly.
  return item.GetCaption() + "|" + std::to_string(item.GetChecked()) + "|" + std::to_string(item.GetEnabled()) + "|" +
         std::to_string(item.GetHelpContext()) + "|" + item.GetName() + "|" + item.GetParent() + "|" +
         std::to_string(item.GetPosition()) + "|" + item.GetVerb() + "|" + std::to_string(item.GetIsMultiSelectable());
}

// Adds the given item to every project node's context menu.
class TItemCreator : public TImplements<IOTANotifier, IOTAProjectMenuItemCreatorNotifier>, public TNotifierObject {
 public:
  // Every menu gets this same item object rather than a copy, so a handler set on the item is
  // reached from the menu.
  explicit TItemCreator(Ref<TProjectManagerMenu> item) : item_(std::move(item)) {}
  void AddMenu(const Ref<IOTAProject>&, const TStringList&, TOTAProjectManagerMenuList& menu, bool) override {
    menu.push_back(item_);
  }

 private:
  Ref<TProjectManagerMenu> item_;
};

using ProjectManagerMenu = WrapperTest;

}  // namespace

TEST(LocalMenu, ANewItemIsEmptyAndDisabledAndEachPropertyKeepsOnlyItsOwnValue) {
  auto item = MakeRef<TProjectManagerMenu>();
  // Read from the left: no caption, not checked, not enabled, help context 0, no name, no parent,
  // position 0, no verb, not for multiple selection.
  EXPECT_EQ(Properties(*item), "|0|0|0|||0||0");

  struct TCase {
    std::function<void(IOTAProjectManagerMenu&)> write;
    const char* properties;
  };
  // Each case writes one property and expects the default line with that single field changed.
  // SetHelpContext(-7), for instance, must give "|0|0|-7|||0||0", which also shows that negative
  // numbers are kept.
  const TCase cases[] = {
      {[](auto& m) { m.SetCaption("Bramblecast Project"); }, "Bramblecast Project|0|0|0|||0||0"},
      {[](auto& m) { m.SetChecked(true); }, "|1|0|0|||0||0"},
      {[](auto& m) { m.SetEnabled(true); }, "|0|1|0|||0||0"},
      {[](auto& m) { m.SetHelpContext(-7); }, "|0|0|-7|||0||0"},
      {[](auto& m) { m.SetName("ToggleTestProject"); }, "|0|0|0|ToggleTestProject||0||0"},
      {[](auto& m) { m.SetParent("Tools"); }, "|0|0|0||Tools|0||0"},
      {[](auto& m) { m.SetPosition(1500000); }, "|0|0|0|||1500000||0"},
      {[](auto& m) { m.SetVerb("Toggle"); }, "|0|0|0|||0|Toggle|0"},
      {[](auto& m) { m.SetIsMultiSelectable(true); }, "|0|0|0|||0||1"},
  };
  for (const TCase& c : cases) {
    // A new item for each case, so nothing written by an earlier one can hide a setter that does
    // too much.
    auto fresh = MakeRef<TProjectManagerMenu>();
    c.write(*fresh);
    EXPECT_EQ(Properties(*fresh), c.properties);
  }

  // Values are replaced, not merged; the notifier calls change nothing.
  item->SetCaption("First");
  item->SetCaption("Second");
  item->SetPosition(2);
  item->AfterSave();
  item->BeforeSave();
  item->Modified();
  item->Destroyed();
  EXPECT_EQ(Properties(*item), "Second|0|0|0|||2||0");
}

TEST_F(ProjectManagerMenu, ChoosingTheItemRunsItsHandlerWithTheSelectedNodes) {
  auto project = ide->AddProject("/p/Tests.dproj");
  auto item = MakeRef<TProjectManagerMenu>();
  std::vector<std::string> chosen;
  // Records ident and project file of each context. A context that does not support the project
  // interface is skipped, because the converted reference is then empty.
  item->OnExecute = [&](const TOTAMenuContextList& contexts) {
    for (const auto& c : contexts)
      if (Ref<IOTAProjectMenuContext> pc = Supports<IOTAProjectMenuContext>(c))
        chosen.push_back(c->GetIdent() + "=" + pc->GetProject()->GetFileName());
  };
  // The creator must be registered before the context menu is asked for, as the item gets into
  // that menu through its AddMenu.
  IDEService<IOTAProjectManager>()->AddMenuItemCreatorNotifier(MakeRef<TItemCreator>(item));

  TOTAProjectManagerMenuList menu = ide->ProjectManager().ContextMenu(project);
  ASSERT_EQ(menu.size(), 1u);
  const TOTAMenuContextList contexts{TStandInProjectManager::ProjectContext(project)};
  // Both calls return true and leave the handler alone; if either ran it, the single entry
  // expected after Choose would be preceded by another.
  EXPECT_TRUE(menu[0]->PreExecute(contexts));
  EXPECT_TRUE(menu[0]->PostExecute(contexts));
  EXPECT_TRUE(chosen.empty()) << "pre- and post-execute only agree";

  ide->ProjectManager().Choose(menu[0], contexts);
  // One entry means that the handler ran once and saw exactly the one node that was passed in.
  EXPECT_EQ(chosen, std::vector<std::string>{"ProjectContainer=/p/Tests.dproj"});
}

TEST_F(ProjectManagerMenu, AnItemWithoutHandlerDoesNothingWhenChosen) {
  auto project = ide->AddProject("/p/Tests.dproj");
  auto item = MakeRef<TProjectManagerMenu>();
  const TOTAMenuContextList contexts{TStandInProjectManager::ProjectContext(project)};
  // OnExecute was never set, so choosing the item must pass without calling it and leave the
  // properties at their defaults.
  ide->ProjectManager().Choose(item, contexts);
  EXPECT_EQ(Properties(*item), "|0|0|0|||0||0");
}
