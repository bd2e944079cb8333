// Stand-in for the IDE's dockable tool windows: a desktop form keeps its
// state in the IDE's desktop file and answers the IDE's edit commands; a
// dockable form floats or is docked.
#pragma once

#include <cstdint>
#include <string>

#include "System.Classes.h"
#include "System.IniFiles.h"
#include "Vcl.Controls.h"
#include "Vcl.Graphics.h"

// The IDE's edit commands (its own numbering).
enum TEditAction : int {
  eaUndo = 0,
  eaRedo = 1,
  eaCut = 2,
  eaCopy = 3,
  eaPaste = 4,
  eaDelete = 5,
  eaSelectAll = 6,
  eaPrint = 7,
};

// The set of edit commands a window offers, one bit per command.
using TEditState = uint32_t;
inline constexpr TEditState esCanUndo = 1u << 0;
inline constexpr TEditState esCanRedo = 1u << 1;
inline constexpr TEditState esCanCut = 1u << 2;
inline constexpr TEditState esCanCopy = 1u << 3;
inline constexpr TEditState esCanPaste = 1u << 4;
inline constexpr TEditState esCanDelete = 1u << 5;
inline constexpr TEditState esCanEditOle = 1u << 6;
inline constexpr TEditState esCanPrint = 1u << 7;
inline constexpr TEditState esCanSelectAll = 1u << 8;

// A form as the IDE's windows need it: a component that owns the window's
// components, a control that shows and takes the focus, a caption and a font.
class TCustomForm : public TComponent, public TWinControl {
 public:
  explicit TCustomForm(TComponent* owner = nullptr) : TComponent(owner) {}
  // The form's name is its component name (the control's own Name stays for
  // the controls it holds).
  using TComponent::Name;
  std::string Caption;
  TFont Font;
  // Keystrokes reach the form (its OnKeyDown) before the focused control.
  bool KeyPreview = false;
};

class TDesktopForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;

  // The desktop's state items: whether the desktop saves this window, the
  // section it is saved in, whether its state must be saved.
  bool AutoSave = false;
  std::string DeskSection;
  bool SaveStateNecessary = false;

  // Reads and writes the window's state in its section of the desktop file
  // (the base keeps whether it is visible).
  virtual void LoadWindowState(TCustomIniFile& desktop);
  virtual void SaveWindowState(TCustomIniFile& desktop, bool isProject);

  // The IDE's edit commands while the window is active: which it offers, and
  // running one (true when it was handled). The base offers none.
  virtual TEditState GetEditCommands() { return 0; }
  virtual bool HandleEditCommand(TEditAction command) { return false; }
};

class TDockableForm : public TDesktopForm {
 public:
  using TDesktopForm::TDesktopForm;
  // Not docked into another window.
  bool Floating() const { return floating_; }
  void SetFloating(bool floating) { floating_ = floating; }
  // Shows the window also where it floats hidden.
  void ForceShow() { SetVisible(true); }
  void Show() { SetVisible(true); }

 private:
  bool floating_ = true;
};
