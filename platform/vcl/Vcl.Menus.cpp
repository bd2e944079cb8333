/*
 * Maintains trees of menu items in which an item's parent pointer and the parent's list change
 * together, and passes clicks on to an action or a handler. Deleting a menu deletes its root item
 * and with it the whole tree, so items added to it must be allocated with new.
 */
#include "Vcl.Menus.h"

#include <algorithm>

#include "Vcl.ActnList.h"

TMenuItem::~TMenuItem() {
  while (!items_.empty()) {
    TMenuItem* item = items_.back();
    items_.pop_back();
    // With the parent cleared, the subitem's destructor doesn't call back into Remove on this
    // item.
    item->parent_ = nullptr;
    delete item;
  }
  if (parent_) parent_->Remove(this);
}

void TMenuItem::Add(TMenuItem* item) {
  if (!item || item == this) return;
  // Leaving the old parent first keeps the item in one list only; adding it again to the same
  // parent moves it to the end.
  if (item->parent_) item->parent_->Remove(item);
  items_.push_back(item);
  item->parent_ = this;
}

void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  items_.erase(it);
  item->parent_ = nullptr;
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TMenuItem* TMenuItem::Find(std::string_view name) const {
  for (TMenuItem* item : items_)
    if (item->Name == name) return item;
  return nullptr;
}

void TMenuItem::SetAction(TAction* action) {
  action_ = action;
  if (!action) return;
  // These are copies taken at assignment. Clearing the action returns earlier and leaves the
  // copied values in place.
  Caption = action->Caption;
  ImageIndex = action->ImageIndex;
  ShortCut = action->ShortCut;
  Enabled = action->Enabled;
  Checked = action->Checked;
}

void TMenuItem::Click() {
  if (action_) {
    action_->Execute();
    // Executing may have toggled the action's check mark, so that one value is copied again.
    Checked = action_->Checked;
    return;
  }
  if (OnClick) OnClick(this);
}

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem()) {}

TMenu::~TMenu() { delete items_; }

void TPopupMenu::Popup(int32_t x, int32_t y) {
  if (OnPopup) OnPopup(this);
  PopupX = x;
  PopupY = y;
  ++PopupCount;
}

std::vector<TMenuItem*> TPopupMenu::ShownItems() const {
  std::vector<TMenuItem*> shown;
  for (int i = 0; i < Items()->Count(); ++i)
    if (Items()->Items(i)->Visible) shown.push_back(Items()->Items(i));
  return shown;
}
