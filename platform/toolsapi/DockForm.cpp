/*
 * Stores a form's visibility as text in its own desktop section.
 */
#include "DockForm.h"

void TDesktopForm::LoadWindowState(TCustomIniFile& desktop) {
  if (DeskSection.empty()) return;
  // A missing entry keeps the current visibility; any text but "1" hides the window.
  SetVisible(desktop.ReadString(DeskSection, "Visible", Visible() ? "1" : "0") == "1");
}

void TDesktopForm::SaveWindowState(TCustomIniFile& desktop, bool isProject) {
  if (DeskSection.empty()) return;
  desktop.WriteString(DeskSection, "Visible", Visible() ? "1" : "0");
}
