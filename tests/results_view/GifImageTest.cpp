// The GIF image the running animation shows: its frames as they show, one
// over the other, read from data written with giflib's own encoder; the
// stepping of an image control's animation on the main thread's loop; what
// the canvas records of it; data that is no GIF image; and the resource
// stream it is read from.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

#include "System.Classes.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"
#include "Vcl.Imaging.GIFImg.h"
#include "Winapi.Windows.h"

namespace {

// One frame as the encoder writes it, its pixels row by row in the colours
// r, g, b, w (indices 0 to 3).
struct TFrameSpec {
  int Left, Top, Width, Height;
  std::vector<uint8_t> Pixels;
  bool Interlace = false;
  int Disposal = DISPOSAL_UNSPECIFIED;
  int Delay = 0;  // centiseconds
  int Transparent = NO_TRANSPARENT_COLOR;
  bool Control = true;  // written with a graphics control extension
};

int WriteTo(GifFileType* gif, const GifByteType* bytes, int count) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  return count;
}

// A GIF image written with giflib. Interlaced frames get their rows in the
// order of the four passes, as the format stores them.
std::string EncodeGif(int width, int height, const std::vector<TFrameSpec>& frames) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteTo, &error);
  EGifSetGifVersion(gif, true);
  const GifColorType rgbw[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, rgbw);
  EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 8, 0, map), GIF_OK);
  for (const TFrameSpec& f : frames) {
    if (f.Control) {
      GraphicsControlBlock control{f.Disposal, false, f.Delay, f.Transparent};
      GifByteType extension[4];
      EGifGCBToExtension(&control, extension);
      EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension), GIF_OK);
    }
    EXPECT_EQ(EGifPutImageDesc(gif, f.Left, f.Top, f.Width, f.Height, f.Interlace, nullptr), GIF_OK);
    std::vector<int> rows;
    if (f.Interlace) {
      for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = start; y < f.Height; y += step) rows.push_back(y);
    } else {
      for (int y = 0; y < f.Height; ++y) rows.push_back(y);
    }
    for (int y : rows) {
      std::vector<GifPixelType> line(f.Pixels.begin() + y * f.Width, f.Pixels.begin() + (y + 1) * f.Width);
      EXPECT_EQ(EGifPutLine(gif, line.data(), f.Width), GIF_OK);
    }
  }
  EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  GifFreeMapObject(map);
  return out;
}

// The data without its colour table: its frames have no colours.
std::string WithoutColours(std::string gif) {
  gif[10] = static_cast<char>(gif[10] & 0x7F);
  return gif.erase(13, 12);
}

// A frame's pixels as rows of letters: r, g, b, w, and "." where transparent.
std::vector<std::string> Rows(const std::vector<TColor>& pixels, int width) {
  std::vector<std::string> rows;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (i % static_cast<size_t>(width) == 0) rows.emplace_back();
    const TColor c = pixels[i];
    rows.back() += c == 0x0000FF ? 'r' : c == 0x00FF00 ? 'g' : c == 0xFF0000 ? 'b' : c == 0xFFFFFF ? 'w' : c == clNone ? '.' : '?';
  }
  return rows;
}

// Four frames over a 4x8 image: an interlaced full one whose rows go r, g, b;
// a 2x2 one with a transparent colour, cleared after it shows; a 1x1 one
// undone after it shows; a 2x2 one that reaches over the image's corner.
std::string LayeredGif() {
  std::vector<uint8_t> full;
  for (int y = 0; y < 8; ++y) full.insert(full.end(), 4, static_cast<uint8_t>(y % 3));
  return EncodeGif(4, 8,
                   {{0, 0, 4, 8, full, true, DISPOSE_DO_NOT, 5},
                    {1, 2, 2, 2, {3, 1, 1, 3}, false, DISPOSE_BACKGROUND, 1, 3},
                    {0, 0, 1, 1, {1}, false, DISPOSE_PREVIOUS, 20},
                    {3, 7, 2, 2, {2, 2, 2, 2}, false, DISPOSAL_UNSPECIFIED, 0, NO_TRANSPARENT_COLOR, false}});
}

void Load(TGIFImage& image, const std::string& data) {
  TBytesStream stream(data);
  image.LoadFromStream(stream);
}

std::string ProgressFile() {
  std::ifstream in(BRAMBLECAST_PROGRESS_FILE, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The loop's clock is the test's.
class GifImage : public testing::Test {
 protected:
  GifImage() { Application.UseManualClock(0); }
  ~GifImage() override { Application.UseSteadyClock(); }
};

TEST_F(GifImage, FramesShowEachOverWhatTheOnesBeforeLeft) {
  TGIFImage image;
  Load(image, LayeredGif());
  EXPECT_FALSE(image.Empty());
  EXPECT_EQ(image.Width(), 4);
  EXPECT_EQ(image.Height(), 8);
  const std::vector<std::vector<std::string>> shown = {
      {"rrrr", "gggg", "bbbb", "rrrr", "gggg", "bbbb", "rrrr", "gggg"},
      {"rrrr", "gggg", "bbgb", "rgrr", "gggg", "bbbb", "rrrr", "gggg"},
      {"grrr", "gggg", "b..b", "r..r", "gggg", "bbbb", "rrrr", "gggg"},
      {"rrrr", "gggg", "b..b", "r..r", "gggg", "bbbb", "rrrr", "gggb"},
  };
  // Delays of 0 or 1 centiseconds, or none given, stand 100 ms.
  const std::vector<int32_t> delays = {50, 100, 200, 100};
  ASSERT_EQ(image.Images().size(), shown.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(Rows(image.Images()[i].Pixels, 4), shown[i]) << "frame " << i;
    EXPECT_EQ(image.Images()[i].Delay, delays[i]) << "frame " << i;
  }
}

TEST_F(GifImage, TheRunningAnimationIsASpinnerOf12FramesOf16x16) {
  TGIFImage image;
  Load(image, ProgressFile());
  ASSERT_EQ(image.Images().size(), 12u);
  EXPECT_EQ(image.Width(), 16);
  EXPECT_EQ(image.Height(), 16);
  for (size_t i = 0; i < 12; ++i) {
    const TGIFFrame& frame = image.Images()[i];
    EXPECT_EQ(frame.Delay, 120) << i;
    ASSERT_EQ(frame.Pixels.size(), 256u) << i;
    // Transparent around the dots, and no frame shows the one before.
    const auto drawn = std::count_if(frame.Pixels.begin(), frame.Pixels.end(), [](TColor c) { return c != clNone; });
    EXPECT_GT(drawn, 20) << i;
    EXPECT_LT(drawn, 128) << i;
    EXPECT_NE(frame.Pixels, image.Images()[(i + 1) % 12].Pixels) << i;
  }
}

// An image control runs its picture's animation on the loop's timers: each
// frame stands its delay, the last is followed by the first, every new frame
// repaints the control and is what a canvas records; stopped, the frame
// stands. The switch holds for a picture shown later too.
TEST_F(GifImage, AnImageControlStepsTheFramesWhileItAnimates) {
  TImage control;
  control.SetAnimate(true);
  auto owned = std::make_unique<TGIFImage>();
  TGIFImage& image = *owned;
  Load(image, LayeredGif());
  control.Picture.SetGraphic(std::move(owned));
  EXPECT_TRUE(image.Animate());
  const int32_t repaints = control.RepaintCount;

  auto drawn = [&] {
    TCanvas canvas;
    canvas.Draw(3, 5, *control.Picture.Graphic());
    EXPECT_EQ(canvas.Ops.size(), 1u);
    EXPECT_EQ(canvas.Ops.back().Kind, TCanvasOp::coPixels);
    EXPECT_EQ(canvas.Ops.back().Rect, (TRect{3, 5, 7, 13}));
    return canvas.Ops.back().Pixels;
  };
  struct Step {
    int64_t ms;
    size_t frame;
  } steps[] = {{49, 0}, {1, 1}, {99, 1}, {1, 2}, {200, 3}, {100, 0}, {50, 1}};
  for (const Step& s : steps) {
    Application.AdvanceClock(s.ms);
    Application.ProcessMessages();
    EXPECT_EQ(image.CurrentFrame(), s.frame) << Application.Now();
    EXPECT_EQ(drawn(), image.Images()[s.frame].Pixels) << Application.Now();
  }
  EXPECT_EQ(control.RepaintCount - repaints, 5);

  control.SetAnimate(false);
  EXPECT_FALSE(image.Animate());
  Application.AdvanceClock(1000);
  Application.ProcessMessages();
  EXPECT_EQ(image.CurrentFrame(), 1u);
  EXPECT_EQ(control.RepaintCount - repaints, 5);

  // Again on: the standing frame's whole delay first.
  control.SetAnimate(true);
  Application.AdvanceClock(99);
  Application.ProcessMessages();
  EXPECT_EQ(image.CurrentFrame(), 1u);
  Application.AdvanceClock(1);
  Application.ProcessMessages();
  EXPECT_EQ(image.CurrentFrame(), 2u);

  // A new image starts at its first frame.
  Load(image, ProgressFile());
  EXPECT_EQ(image.CurrentFrame(), 0u);
  Application.AdvanceClock(120);
  Application.ProcessMessages();
  EXPECT_EQ(image.CurrentFrame(), 1u);
}

// Hand-written data: the header and a screen of that size with two colours.
std::string Screen(uint16_t width, uint16_t height) {
  std::string s = "GIF89a";
  s += {static_cast<char>(width & 0xFF), static_cast<char>(width >> 8), static_cast<char>(height & 0xFF),
        static_cast<char>(height >> 8), '\x80', 0, 0};
  return s + std::string("\0\0\0\xFF\xFF\xFF", 6);
}

TEST_F(GifImage, DataThatIsNoGifImageOrTooLargeLeavesTheImageEmpty) {
  const std::string spinner = ProgressFile();
  auto frames = [](size_t n) { return std::vector<TFrameSpec>(n, TFrameSpec{0, 0, 1, 1, {1}}); };
  ASSERT_NO_THROW(Load(*std::make_unique<TGIFImage>(), EncodeGif(1, 1, frames(TGIFImage::MaxFrames))));
  struct Case {
    const char* name;
    std::string data;
  } cases[] = {
      {"nothing", ""},
      {"no GIF", "this is no picture at all"},
      {"the header alone", "GIF89a"},
      {"cut in half", spinner.substr(0, spinner.size() / 2)},
      {"without its end", spinner.substr(0, spinner.size() - 1)},
      {"no frame", Screen(16, 16) + ";"},
      {"no colours", WithoutColours(EncodeGif(2, 1, {{0, 0, 2, 1, {0, 1}}}))},
      {"an empty screen", Screen(0, 0) + EncodeGif(1, 1, frames(1)).substr(13 + 12)},
      {"a screen too wide", EncodeGif(TGIFImage::MaxSide + 1, 1, frames(1))},
      {"a frame too large", Screen(16, 16) + std::string("\x2C\0\0\0\0\x60\xEA\x60\xEA\0\x02\0;", 13)},
      {"too many frames", EncodeGif(1, 1, frames(TGIFImage::MaxFrames + 1))},
  };
  for (const Case& c : cases) {
    TImage control;
    control.SetAnimate(true);
    auto owned = std::make_unique<TGIFImage>();
    TGIFImage& image = *owned;
    control.Picture.SetGraphic(std::move(owned));
    Load(image, spinner);
    TBytesStream stream(c.data);
    EXPECT_THROW(image.LoadFromStream(stream), EInvalidGraphic) << c.name;
    EXPECT_TRUE(image.Empty()) << c.name;
    EXPECT_EQ(image.Width(), 0) << c.name;
    EXPECT_TRUE(image.Images().empty()) << c.name;
    TCanvas canvas;
    canvas.Draw(0, 0, image);
    EXPECT_TRUE(canvas.Ops.empty()) << c.name;
    Application.AdvanceClock(1000);
    Application.ProcessMessages();  // no frame to step
    EXPECT_EQ(image.CurrentFrame(), 0u) << c.name;
  }
}

TEST(ResourceStream, ReadsAModulesResourceAndNothingElse) {
  HMODULE self = GetModuleHandle("");
  TResourceStream stream(self, "progress", RT_RCDATA);
  std::string data(static_cast<size_t>(stream.Size()), '\0');
  stream.ReadBuffer(data.data(), stream.Size());
  EXPECT_EQ(data, ProgressFile());
  EXPECT_THROW(stream.Write("x", 1), EStreamError);
  EXPECT_THROW(TResourceStream(self, "PROGRESS", RT_BITMAP), EResNotFound);
  EXPECT_THROW(TResourceStream(self, "NOTHING", RT_RCDATA), EResNotFound);
}

}  // namespace
