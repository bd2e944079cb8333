// The options page's frame: the listener's port range and host name, the
// idle time before an automatic run, whether continuous runs start the test
// program hidden, and the build configuration to run with. It edits six
// fields of the user settings and leaves the others alone.
#pragma once

#include "Bramblecast.Settings.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Controls.h"
#include "Vcl.Graphics.h"
#include "Vcl.StdCtrls.h"

class TSettingsFrame : public TFrame {
 public:
  TSettingsFrame();

  // Its own font, not its parent's.
  TFont Font;
  bool ParentFont = false;

  // In tab order; labels take no focus.
  TLabel lblPort;
  TEdit edPortMin;
  TUpDown udPortMin;
  TEdit edPortMax;
  TUpDown udPortMax;
  TLabel lblHostName;
  TEdit edHostName;
  TLabel lblIdleTime;
  TTrackBar tbIdleTime;
  TCheckBox cbRunSilent;
  TLabel lblConfiguration;
  TEdit edConfiguration;

  // Writes the six fields from the controls; the others stay as they are.
  void GetSettings(TBramblecastSettings& settings);
  // Shows the six fields in the controls (the host name without surrounding blanks).
  void SetSettings(const TBramblecastSettings& settings);
};
