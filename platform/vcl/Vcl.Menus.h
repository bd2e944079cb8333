// Stand-in for the VCL's menus: a tree of named items with captions, images
// and click handlers. Nothing is drawn; a host (or a test) clicks an item.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "System.Classes.h"

class TCustomImageList;
class TAction;

// A key with its modifiers, as menus and key bindings carry it.
using TShortCut = uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;
// Key must be a virtual key code (below 0x100); Shift a combination of sc... values.
constexpr TShortCut ShortCut(uint16_t key, TShortCut shift) { return static_cast<TShortCut>((key & 0xFF) | shift); }

// One item of a menu. Its subitems belong to it: freeing an item frees its
// subitems, and an item that is freed leaves its parent.
class TMenuItem : public TComponent {
 public:
  using TComponent::TComponent;
  ~TMenuItem() override;

  std::string Caption;
  int ImageIndex = -1;
  bool Checked = false;
  bool Enabled = true;
  bool Visible = true;
  TNotifyEvent OnClick;
  // The action the item shows: assigning one takes over its caption, image,
  // shortcut, enabled and checked state, and choosing the item executes it.
  TAction* Action() const { return action_; }
  void SetAction(TAction* action);
  TShortCut ShortCut = 0;

  // Appends Item to the subitems (taking it out of a former parent).
  void Add(TMenuItem* item);
  // Takes Item out of the subitems without freeing it.
  void Remove(TMenuItem* item);
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(static_cast<size_t>(index)); }
  int IndexOf(const TMenuItem* item) const;
  TMenuItem* Parent() const { return parent_; }
  // The subitem whose Name equals Name exactly, or none.
  TMenuItem* Find(std::string_view name) const;

  // What choosing the item does: executes its action when it has one, else
  // runs OnClick when it is assigned.
  virtual void Click();

 private:
  std::vector<TMenuItem*> items_;
  TAction* action_ = nullptr;
  TMenuItem* parent_ = nullptr;
};

// A menu: a root item holding the top-level items, and the images they use.
class TMenu : public TComponent {
 public:
  explicit TMenu(TComponent* owner = nullptr);
  ~TMenu() override;
  TMenuItem* Items() const { return items_; }
  TCustomImageList* Images = nullptr;

 private:
  TMenuItem* items_;
};

class TMainMenu : public TMenu {
 public:
  using TMenu::TMenu;
};

// A menu that opens at a point, as a control's context menu: its popup event
// runs first, so that its owner can show or hide items.
class TPopupMenu : public TMenu {
 public:
  using TMenu::TMenu;
  TNotifyEvent OnPopup;
  // Raises OnPopup, then shows the menu at the point (screen coordinates).
  void Popup(int32_t x, int32_t y);
  int32_t PopupCount = 0;  // how often the menu was shown
  int32_t PopupX = 0, PopupY = 0;
  // The items a user sees now: the visible ones, separators included.
  std::vector<TMenuItem*> ShownItems() const;
};

inline constexpr const char* cLineCaption = "-";  // the caption of a separator
