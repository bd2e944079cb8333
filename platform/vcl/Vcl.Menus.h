// Stand-in for the VCL's menus: a tree of named items with captions, images
// and click handlers. Nothing is drawn; a host (or a test) clicks an item.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "System.Classes.h"

class TCustomImageList;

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

  // What choosing the item does: runs OnClick when it is assigned.
  virtual void Click();

 private:
  std::vector<TMenuItem*> items_;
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
