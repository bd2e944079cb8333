/*
 * Links actions and lists in both directions without ownership: SetActionList edits both sides,
 * and each destructor removes the pointer the other side holds.
 */
#include "Vcl.ActnList.h"

#include <algorithm>

TAction::~TAction() { SetActionList(nullptr); }

bool TAction::Execute() {
  if (!Enabled) return false;
  if (AutoCheck) Checked = !Checked;
  return TBasicAction::Execute();
}

bool TAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

void TAction::SetActionList(TActionList* list) {
  if (list == list_) return;
  if (list_) std::erase(list_->actions_, this);
  list_ = list;
  if (list_) list_->actions_.push_back(this);
}

TActionList::~TActionList() {
  // Clears list_ directly, since SetActionList would erase from actions_ while this loop walks it.
  for (TAction* a : actions_) a->list_ = nullptr;
}

TAction* TActionList::Find(std::string_view name) const {
  for (TAction* a : actions_)
    if (a->Name == name) return a;
  return nullptr;
}

void TActionList::UpdateActions() {
  // An update handler may add or remove actions: walk a copy and skip the ones gone.
  const std::vector<TAction*> snapshot = actions_;
  // The search compares pointers only, so an action destroyed by an earlier handler is not
  // dereferenced.
  for (TAction* a : snapshot)
    if (std::find(actions_.begin(), actions_.end(), a) != actions_.end()) a->Update();
}
