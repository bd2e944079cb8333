// Stand-in for the VCL's action lists: commands with a caption, hint, image,
// shortcut, enabled and checked state, which menus and buttons show, and an
// update step that lets each action bring its state up to date.
#pragma once

#include <string>
#include <vector>

#include "System.Classes.h"
#include "Vcl.Menus.h"

class TCustomImageList;
class TActionList;

class TAction : public TBasicAction {
 public:
  explicit TAction(TComponent* owner = nullptr) : TBasicAction(owner) {}
  ~TAction() override;

  std::string Caption;
  std::string Hint;
  int ImageIndex = -1;
  TShortCut ShortCut = 0;
  bool Checked = false;
  bool Visible = true;
  // Executing the action flips Checked before its handler runs.
  bool AutoCheck = false;
  // The update step: lets the owner of the action set its state.
  TNotifyEvent OnUpdate;

  // Flips Checked when AutoCheck is set, then runs OnExecute. A disabled
  // action does nothing.
  bool Execute() override;
  // Runs OnUpdate; false when it is not assigned.
  bool Update();

  TActionList* ActionList() const { return list_; }
  void SetActionList(TActionList* list);

 private:
  friend class TActionList;
  TActionList* list_ = nullptr;
};

// A list of actions and the images they show. Actions stay owned by their
// owner; an action that goes leaves its list.
class TActionList : public TComponent {
 public:
  using TComponent::TComponent;
  ~TActionList() override;

  TCustomImageList* Images = nullptr;

  int ActionCount() const { return static_cast<int>(actions_.size()); }
  TAction* Actions(int index) const { return actions_.at(static_cast<size_t>(index)); }
  // The action of that name (compared exactly), or none.
  TAction* Find(std::string_view name) const;
  // The idle-time update step: every action's update handler, in order.
  void UpdateActions();

 private:
  friend class TAction;
  std::vector<TAction*> actions_;
};
