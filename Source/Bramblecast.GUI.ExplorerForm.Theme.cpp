// The IDE theme: the builds with theming follow it; the others have none.
#include "Bramblecast.Builds.h"
#include "Bramblecast.GUI.ExplorerForm.h"

namespace {

Ref<IOTAIDEThemingServices> ThemingServices() { return Supports<IOTAIDEThemingServices>(BorlandIDEServices); }

// A TColor holds its bytes as blue, green, red: 0xFFE8CC is blue FF, green E8, red CC, a light
// blue.
struct TThemeColors {
  TColor FocusedSelection, UnfocusedSelection, Unfocused;
};

// The names are compared exactly, with case; any other theme name gets the last set.
TThemeColors ColorsOfTheme(const std::string& theme) {
  if (theme == "Dark") return {0x8E6535, 0x554634, 0xFFFFFF};
  if (theme == "Light") return {0xFFE8CC, 0xF9F4EE, 0x000000};
  return {0xEAC291, 0xF9F4EE, 0x000000};
}

// Has the signature the trees' hook expects; the control plays no part, so all trees share one
// style.
TCustomStyleServices* TreeStyleServices(const TControl*) { return GetStyleServices(); }

// The builds with theming hand the trees their style services while the
// library is loaded.
struct TStyleHook {
  TStyleHook() {
    if (ThisBuild().Theming) SetVTStyleServicesFunc(&TreeStyleServices);
  }
  // The hook is taken back only while it is still this one, so a function set by someone else
  // stays. Left in place, it would point into an unloaded library.
  ~TStyleHook() {
    if (ThisBuild().Theming && VTStyleServicesFunc() == &TreeStyleServices) SetVTStyleServicesFunc(nullptr);
  }
};
const TStyleHook styleHook;

}  // namespace

// Falls back to the application's style when the theming service is absent, is switched off or
// returns no style.
TCustomStyleServices* GetStyleServices() {
  if (Ref<IOTAIDEThemingServices> theming = ThemingServices(); theming && theming->IDEThemingEnabled())
    if (TCustomStyleServices* services = theming->StyleServices()) return services;
  return StyleServices();
}

// Shape 0 draws an arrow pointing right, for a closed node; any other shape draws one pointing
// down. The line runs back one pixel beside itself, which makes the stroke thicker.
void DrawExpandButton(TBitmap& bitmap, TColor color, int shape) {
  bitmap.SetSize(12, 12);
  TCanvas& canvas = bitmap.Canvas;
  canvas.FillRect({0, 0, 12, 12});
  canvas.Pen.Color = color;
  canvas.Pen.Width = 1;
  if (shape == 0)
    canvas.Polyline({{3, 1}, {8, 6}, {3, 11}, {4, 11}, {9, 6}, {3, 0}});
  else
    canvas.Polyline({{1, 3}, {6, 8}, {11, 3}, {11, 4}, {6, 9}, {0, 3}});
}

void TBramblecastForm::TreePrepareButtonBitmaps(TBaseVirtualTree*, TBitmap& plus, TBitmap& hotPlus,
                                                TBitmap& selectedHotPlus, TBitmap& minus, TBitmap& hotMinus,
                                                TBitmap& selectedHotMinus, TSize&) {
  // The colour is fetched anew on each call, so the buttons match the theme in force. Normal, hot
  // and selected pictures are drawn alike.
  const TColor color = GetStyleServices()->GetSystemColor(clGrayText);
  for (TBitmap* b : {&plus, &hotPlus, &selectedHotPlus}) DrawExpandButton(*b, color, 0);
  for (TBitmap* b : {&minus, &hotMinus, &selectedHotMinus}) DrawExpandButton(*b, color, 1);
}

void TBramblecastForm::ApplyTheme() {
  if (!ThisBuild().Theming) return;
  TVirtualStringTree* trees[] = {&ResultsFrame.ResultsTree, &ResultsFrame.FixturesTree};
  Ref<IOTAIDEThemingServices> theming = ThemingServices();
  if (theming && theming->IDEThemingEnabled()) {
    theming->ApplyTheme(this);
    theming->ApplyTheme(&ToolBar1);
    theming->ApplyTheme(&ResultsFrame);
    theming->ApplyTheme(&ResultsFrame.StatusLabel);
    theming->RegisterFormClass("TBramblecastForm");
    const TThemeColors colors = ColorsOfTheme(theming->ActiveTheme());
    for (TVirtualStringTree* tree : trees) {
      tree->Colors.FocusedSelectionColor = colors.FocusedSelection;
      tree->Colors.FocusedSelectionBorderColor = colors.FocusedSelection;
      tree->Colors.UnfocusedSelectionColor = colors.UnfocusedSelection;
      tree->Colors.UnfocusedSelectionBorderColor = colors.UnfocusedSelection;
      tree->Colors.UnfocusedColor = colors.Unfocused;
      // With the Explorer theme on, the system would paint the selection and the colours set above
      // would not show.
      tree->PaintOptions.UseExplorerTheme = false;
    }
    // Sent after the colours are set, so that controls reacting to it find the new values.
    Perform(CM_THEMECHANGED, 0, 0);
  }
  // Applies in builds with theming even when the IDE's theming is switched off.
  for (TVirtualStringTree* tree : trees) {
    tree->BorderStyle = TBorderStyle::bsNone;
    // The second column is the one whose width SaveSettings keeps as DurationWidth. Its minimum
    // grows with the scale: 80 at 1.0, 120 at 1.5.
    if (tree->Header.Columns.size() > 1)
      tree->Header.Columns[1].MinWidth = static_cast<int32_t>(80 * ScaleFactor);
  }
}
