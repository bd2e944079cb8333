// The IDE theme in the builds that have theming (the test programs link the
// newest build's row, which has it).
#include "Bramblecast.Builds.h"
#include "WindowFixture.h"

namespace {

using ThemeTest = WindowTest;

TEST_F(ThemeTest, TheThemesNamePicksTheTreeColours) {
  // Without theming the colours below would never be set, so the test stops here.
  ASSERT_TRUE(ThisBuild().Theming);
  struct TCase {
    const char* Theme;
    TColor Focused, Unfocused, UnfocusedText;
  };
  // "dark" gets the colours of "Mountain Mist" and not those of "Dark", so the names are compared
  // with their case.
  for (TCase c : {TCase{"Dark", 0x8E6535, 0x554634, 0xFFFFFF}, TCase{"Light", 0xFFE8CC, 0xF9F4EE, 0x000000},
                  TCase{"Mountain Mist", 0xEAC291, 0xF9F4EE, 0x000000}, TCase{"dark", 0xEAC291, 0xF9F4EE, 0x000000}}) {
    // The theme is chosen before the window is made, and each pass frees its window, so no colour
    // carries over.
    ide->Theming().ChangeTheme(c.Theme);
    CreateWindow();
    for (TVirtualStringTree* tree : {&window->ResultsFrame.ResultsTree, &window->ResultsFrame.FixturesTree}) {
      EXPECT_EQ(tree->Colors.FocusedSelectionColor, c.Focused) << c.Theme;
      EXPECT_EQ(tree->Colors.FocusedSelectionBorderColor, c.Focused) << c.Theme;
      EXPECT_EQ(tree->Colors.UnfocusedSelectionColor, c.Unfocused) << c.Theme;
      EXPECT_EQ(tree->Colors.UnfocusedSelectionBorderColor, c.Unfocused) << c.Theme;
      EXPECT_EQ(tree->Colors.UnfocusedColor, c.UnfocusedText) << c.Theme;
      EXPECT_FALSE(tree->PaintOptions.UseExplorerTheme);
    }
    FreeWindow();
  }
}

TEST_F(ThemeTest, ThemingOnThemesTheWindowsPartsInOrderAndTellsItsControls) {
  // Drops what was recorded before, so the comparison below covers only this window, in the order
  // in which its parts were themed.
  ide->Theming().ThemedControls.clear();
  CreateWindow();
  const std::vector<const TControl*> themed = {window, &window->ToolBar1, &window->ResultsFrame,
                                               &window->ResultsFrame.StatusLabel};
  EXPECT_EQ(ide->Theming().ThemedControls, themed);
  EXPECT_EQ(ide->Theming().FormClasses, std::vector<std::string>{"TBramblecastForm"});
  EXPECT_EQ(window->SentMessages, (std::vector<TControl::TSentMessage>{{CM_THEMECHANGED, 0, 0}}));
}

TEST_F(ThemeTest, ThemingOffLeavesColoursButStillDropsBordersAndScalesTheDurationColumn) {
  ide->Theming().SetThemingEnabled(false);
  window = new TBramblecastForm();
  window->SetEngine(engine);
  window->LoadSettings();
  // Set before ApplyTheme is called by hand, because the column is scaled there: the 120 expected
  // below is 80 times 1.5.
  window->ScaleFactor = 1.5;
  window->ApplyTheme();
  EXPECT_TRUE(ide->Theming().ThemedControls.empty());
  EXPECT_TRUE(window->SentMessages.empty());
  for (TVirtualStringTree* tree : {&window->ResultsFrame.ResultsTree, &window->ResultsFrame.FixturesTree}) {
    // Compares with freshly made colours, so the tree must still have its defaults.
    EXPECT_EQ(tree->Colors.FocusedSelectionColor, TVTColors().FocusedSelectionColor);
    EXPECT_TRUE(tree->PaintOptions.UseExplorerTheme);
    EXPECT_EQ(tree->BorderStyle, TBorderStyle::bsNone);
    EXPECT_EQ(tree->Header.Columns[1].MinWidth, 120);
  }
  EXPECT_EQ(GetStyleServices(), StyleServices()) << "the VCL's default style";
}

TEST_F(ThemeTest, ExpandButtonsAreChevronsInTheStylesGreyText) {
  ide->Theming().Style().SetSystemColor(clGrayText, 0x808080);
  CreateWindow();
  TVirtualStringTree& tree = window->ResultsFrame.FixturesTree;
  EXPECT_EQ(tree.StyleServices(), ide->Theming().StyleServices()) << "the trees use the IDE's style";
  // Only this bitmap gets a brush of its own, which shows later that the fill keeps the canvas's
  // colour.
  tree.ButtonBitmaps.Plus.Canvas.Brush.Color = 0x202020;
  const TSize size = tree.PrepareButtonBitmaps();
  // The returned size stays 9 by 9 although the bitmaps themselves become 12 by 12.
  EXPECT_EQ(size, (TSize{9, 9})) << "the offered size stays";

  // The line runs to the tip at 8,6 and back one pixel further right, which makes the stroke two
  // pixels thick with a pen of width 1.
  const std::vector<TPoint> right = {{3, 1}, {8, 6}, {3, 11}, {4, 11}, {9, 6}, {3, 0}};
  // The same points with x and y swapped: 3,1 becomes 1,3 and the tip 8,6 becomes 6,8.
  const std::vector<TPoint> down = {{1, 3}, {6, 8}, {11, 3}, {11, 4}, {6, 9}, {0, 3}};
  TVTButtonBitmaps& b = tree.ButtonBitmaps;
  for (auto [bitmap, points] : {std::pair{&b.Plus, &right}, {&b.HotPlus, &right}, {&b.SelectedHotPlus, &right},
                                {&b.Minus, &down}, {&b.HotMinus, &down}, {&b.SelectedHotMinus, &down}}) {
    EXPECT_EQ(bitmap->Width(), 12);
    EXPECT_EQ(bitmap->Height(), 12);
    const auto& ops = bitmap->Canvas.Ops;
    // The fill has to come first, or it would paint over the chevron.
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].Kind, TCanvasOp::coFillRect);
    EXPECT_EQ(ops[0].Rect, (TRect{0, 0, 12, 12}));
    EXPECT_EQ(ops[1].Kind, TCanvasOp::coPolyline);
    EXPECT_EQ(ops[1].Points, *points);
    EXPECT_EQ(ops[1].Pen, (TPen{0x808080, 1}));
  }
  EXPECT_EQ(b.Plus.Canvas.Ops[0].Brush.Color, 0x202020) << "filled with the canvas's own brush";

  // With theming off the VCL's grey text is used.
  ide->Theming().SetThemingEnabled(false);
  // Starts with new bitmaps, so the drawing steps recorded by the first call are gone and index 1
  // is again the chevron.
  tree.ButtonBitmaps = {};
  tree.PrepareButtonBitmaps();
  EXPECT_EQ(tree.ButtonBitmaps.Minus.Canvas.Ops[1].Pen.Color, StyleServices()->GetSystemColor(clGrayText));
}

}  // namespace
