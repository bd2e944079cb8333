/*
 * Plain storage for the properties of a menu item: each getter returns what its setter last wrote,
 * without a check, a conversion or a notice of the change. Texts are returned as copies, so a
 * caller can alter the item only through the setters.
 */
#include "ToolsAPI.LocalMenu.h"

std::string TLocalMenu::GetCaption() { return FCaption; }

bool TLocalMenu::GetChecked() { return FChecked; }

bool TLocalMenu::GetEnabled() { return FEnabled; }

int TLocalMenu::GetHelpContext() { return FHelpContext; }

std::string TLocalMenu::GetName() { return FName; }

std::string TLocalMenu::GetParent() { return FParent; }

int TLocalMenu::GetPosition() { return FPosition; }

std::string TLocalMenu::GetVerb() { return FVerb; }

void TLocalMenu::SetCaption(const std::string& value) { FCaption = value; }

void TLocalMenu::SetChecked(bool value) { FChecked = value; }

void TLocalMenu::SetEnabled(bool value) { FEnabled = value; }

void TLocalMenu::SetHelpContext(int value) { FHelpContext = value; }

void TLocalMenu::SetName(const std::string& value) { FName = value; }

void TLocalMenu::SetParent(const std::string& value) { FParent = value; }

void TLocalMenu::SetPosition(int value) { FPosition = value; }

void TLocalMenu::SetVerb(const std::string& value) { FVerb = value; }
