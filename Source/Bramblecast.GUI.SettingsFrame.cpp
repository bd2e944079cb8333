/*
 * Builds a fixed 320 by 240 settings page in code and moves values between its controls and a
 * settings record. The constructor places the controls, ties each port edit to an up-down and sets
 * starting values. SetSettings then loads a record into the controls, and GetSettings copies them
 * back into one. The ports travel through the up-downs in both directions, so the port edits are
 * never read or written directly here.
 */
#include "Bramblecast.GUI.SettingsFrame.h"

#include <string_view>

namespace {

// The text without leading and trailing blanks and control characters.
std::string WithoutSurroundingBlanks(std::string_view s) {
  // b and e bound the half-open range that is kept: " ab " ends with b = 1 and e = 3, giving "ab".
  // A text of blanks only ends with b == e and gives an empty string. The casts matter where char
  // is signed: UTF-8 bytes above 127 would be negative and count as blanks.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

void Place(TControl& control, TWinControl* parent, const char* name, int32_t left, int32_t top, int32_t width,
           int32_t height) {
  control.Name = name;
  control.SetParent(parent);
  control.SetBounds(left, top, width, height);
}

void PlaceTab(TWinControl& control, TWinControl* parent, const char* name, int tabOrder, int32_t left, int32_t top,
              int32_t width, int32_t height) {
  Place(control, parent, name, left, top, width, height);
  // Set after the parent, because a VCL tab order is a position among the parent's controls.
  control.TabOrder = tabOrder;
}

void BindUpDown(TUpDown& upDown, TEdit& edit) {
  // With separators on, 8088 would show as "8,088" in the edit.
  upDown.Thousands = false;
  // The full range of uint16_t, the type GetSettings narrows the position to; widening it here
  // would let that cast wrap.
  upDown.SetRange(0, 65535);
  upDown.SetAssociate(&edit);
}

}  // namespace

TSettingsFrame::TSettingsFrame() {
  Name = "SettingsFrame";
  SetBounds(0, 0, 320, 240);
  Font.Name = "Tahoma";
  Font.Height = -11;
  Font.Size = 8;

  Place(lblPort, this, "lblPort", 3, 3, 101, 13);
  lblPort.Caption = "Listen on port range:";
  PlaceTab(edPortMin, this, "edPortMin", 0, 3, 19, 46, 21);
  edPortMin.NumbersOnly = true;
  PlaceTab(udPortMin, this, "udPortMin", 1, 49, 19, 17, 21);
  PlaceTab(edPortMax, this, "edPortMax", 2, 82, 19, 46, 21);
  edPortMax.NumbersOnly = true;
  PlaceTab(udPortMax, this, "udPortMax", 3, 128, 19, 17, 21);
  Place(lblHostName, this, "lblHostName", 168, 3, 52, 13);
  lblHostName.Caption = "Hostname:";
  PlaceTab(edHostName, this, "edHostName", 4, 168, 19, 129, 21);
  Place(lblIdleTime, this, "lblIdleTime", 3, 62, 236, 13);
  lblIdleTime.Caption = "Idle time in seconds before automatic test starts:";
  PlaceTab(tbIdleTime, this, "tbIdleTime", 5, 3, 78, 236, 25);
  tbIdleTime.SetRange(1, 10);
  tbIdleTime.PositionToolTip = TPositionToolTip::ptTop;
  tbIdleTime.ShowSelRange = false;
  tbIdleTime.ThumbLength = 14;
  PlaceTab(cbRunSilent, this, "cbRunSilent", 6, 3, 125, 236, 17);
  cbRunSilent.Caption = "Run continuous tests silently";
  cbRunSilent.Hint = "Run projects started in the background in silent mode which prevents them from showing up";
  cbRunSilent.ShowHint = true;
  Place(lblConfiguration, this, "lblConfiguration", 3, 164, 187, 13);
  lblConfiguration.Caption = "Use build configuration when available:";
  PlaceTab(edConfiguration, this, "edConfiguration", 7, 3, 180, 187, 21);

  // The values of the form description; SetSettings replaces them before the page shows.
  BindUpDown(udPortMin, edPortMin);
  BindUpDown(udPortMax, edPortMax);
  // Must follow BindUpDown: a VCL up-down starts with a maximum of 100, which these ports exceed.
  udPortMin.SetPosition(8088);
  udPortMax.SetPosition(8090);
  tbIdleTime.SetPosition(3);
}

void TSettingsFrame::GetSettings(TBramblecastSettings& settings) {
  settings.PortMin = static_cast<uint16_t>(udPortMin.Position());
  settings.PortMax = static_cast<uint16_t>(udPortMax.Position());
  settings.HostName = edHostName.Text();
  // The track bar runs from 1 to 10, so the narrowing to uint8_t loses nothing.
  settings.IdleTime = static_cast<uint8_t>(tbIdleTime.Position());
  settings.RunSilent = cbRunSilent.Checked();
  settings.Configuration = edConfiguration.Text();
}

void TSettingsFrame::SetSettings(const TBramblecastSettings& settings) {
  udPortMin.SetPosition(settings.PortMin);
  udPortMax.SetPosition(settings.PortMax);
  // Only the host name is trimmed, so loading " localhost " and saving again stores "localhost",
  // while the configuration text is passed on unchanged.
  edHostName.SetText(WithoutSurroundingBlanks(settings.HostName));
  tbIdleTime.SetPosition(settings.IdleTime);
  cbRunSilent.SetChecked(settings.RunSilent);
  edConfiguration.SetText(settings.Configuration);
}
