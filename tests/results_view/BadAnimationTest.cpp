// A library whose running animation is no GIF image, here the spinner cut
// short in its resource: the frame shows no animation and goes through its
// runs as ever.
#include <gtest/gtest.h>

#include "ResultsViewSupport.h"
#include "System.Classes.h"
#include "Vcl.Forms.h"
#include "Vcl.Imaging.GIFImg.h"
#include "Winapi.Windows.h"

asm(".pushsection .rsrc,\"\",@progbits\n"
    ".balign 4\n"
    ".long 10\n"
    ".long 8\n"
    ".ascii \"PROGRESS\"\n"
    ".balign 4\n"
    ".long 300\n"
    ".incbin \"" BRAMBLECAST_PROGRESS_FILE "\", 0, 300\n"
    ".balign 4\n"
    ".popsection\n");

TEST(BadAnimation, LeavesTheImageEmptyAndTheRunsAsEver) {
  TResourceStream resource(GetModuleHandle(""), "PROGRESS", RT_RCDATA);
  ASSERT_EQ(resource.Size(), 300);

  Application.UseManualClock(0);
  TTestResultsFrame f;
  const TGraphic* animation = f.ProgressImage.Picture.Graphic();
  ASSERT_NE(animation, nullptr);
  EXPECT_TRUE(animation->Empty());
  f.StartRun(1);
  EXPECT_TRUE(f.ProgressImage.Visible() && f.ProgressImage.Animate());
  Application.AdvanceClock(120);
  Application.ProcessMessages();
  EXPECT_EQ(f.AnimationFrame(), imgSpinnerFirst + 1);  // the trees' spinner runs
  f.AddResults({Result(TResultType::Passed, "A", "T")});
  f.ClearProgress();
  f.FinishRun();
  EXPECT_EQ(f.Summary(), "1 tests (1 passed, 0 failed, 0 skipped)");
  EXPECT_FALSE(f.ProgressImage.Visible() || f.ProgressImage.Animate());
  Application.UseSteadyClock();
}
