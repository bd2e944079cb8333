/*
 * Decodes GIF data with giflib into complete, ready-to-show frames and plays them with a timer.
 * LoadFromStream reads the bytes, Decode composes each frame on a running canvas, and Show
 * installs the result, restarts at frame 0 and reports the change. From then on NextFrame, called
 * by the timer, moves the index and sets the next delay. Errors in the data surface as
 * EInvalidGraphic, after the old image has been dropped.
 */
#include "Vcl.Imaging.GIFImg.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

struct TReader {
  std::string_view Data;
  size_t At = 0;
};

int ReadData(GifFileType* gif, GifByteType* buffer, int count) {
  auto& r = *static_cast<TReader*>(gif->UserData);
  // Never more than what is left, so At cannot pass the end; at the end this returns 0, which
  // giflib sees as a short read.
  const size_t n = std::min(r.Data.size() - r.At, static_cast<size_t>(std::max(count, 0)));
  std::memcpy(buffer, r.Data.data() + r.At, n);
  r.At += n;
  return static_cast<int>(n);
}

struct TCloseGif {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

[[noreturn]] void Invalid(const std::string& why) { throw EInvalidGraphic("Invalid GIF image: " + why); }

// Red goes in the low byte, as TColor wants it: red 0x12, green 0x34, blue 0x56 give 0x563412.
TColor ColorOf(const GifColorType& c) { return c.Red | (c.Green << 8) | (c.Blue << 16); }

int32_t DelayOf(int centiseconds) { return centiseconds < 2 ? 100 : centiseconds * 10; }

// The frames as they show, each drawn over what the frames before it left.
struct TDecoded {
  int32_t Width = 0, Height = 0;
  std::vector<TGIFFrame> Frames;
};

TDecoded Decode(std::string_view data) {
  TReader reader{data};
  int error = 0;
  std::unique_ptr<GifFileType, TCloseGif> gif(DGifOpen(&reader, ReadData, &error));
  if (!gif) Invalid(GifErrorString(error) ? GifErrorString(error) : "not a GIF");
  TDecoded out;
  out.Width = gif->SWidth;
  out.Height = gif->SHeight;
  if (out.Width <= 0 || out.Height <= 0 || out.Width > TGIFImage::MaxSide || out.Height > TGIFImage::MaxSide)
    Invalid("bad size");
  const int64_t screenPixels = int64_t{out.Width} * out.Height;
  std::vector<TColor> canvas(static_cast<size_t>(screenPixels), clNone);
  GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  int64_t decodedPixels = 0;
  std::vector<GifPixelType> line;
  GifRecordType record;
  do {
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) Invalid("cut short");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) Invalid("bad extension");
      // The first byte of a block is its length, so the data starts at block + 1. The values stay
      // in control until the next image uses them.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_ERROR)
        Invalid("bad frame control");
      while (block)
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) Invalid("bad extension");
    } else if (record == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) Invalid("bad frame");
      const GifImageDesc& d = gif->Image;
      const ColorMapObject* colors = d.ColorMap ? d.ColorMap : gif->SColorMap;
      if (!colors) Invalid("no colours");
      // Two sums are bounded: the pixels giflib must decode, even those off the screen, and the
      // full-screen copies kept. A 4096 x 4096 image reaches MaxPixels with one frame, so a second
      // is refused.
      decodedPixels += int64_t{d.Width} * d.Height;
      if (out.Frames.size() == TGIFImage::MaxFrames || d.Width <= 0 || d.Height <= 0 ||
          decodedPixels > TGIFImage::MaxPixels ||
          screenPixels * static_cast<int64_t>(out.Frames.size() + 1) > TGIFImage::MaxPixels)
        Invalid("too large");
      // What the frame's disposal restores when it is "previous".
      std::vector<TColor> before = control.DisposalMode == DISPOSE_PREVIOUS ? canvas : std::vector<TColor>();
      line.resize(static_cast<size_t>(d.Width));
      // Interlaced rows come in four passes: every 8th from 0, every 8th
      // from 4, every 4th from 2, every 2nd from 1.
      static constexpr int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
      // With 10 interlaced rows the data holds rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
      for (int pass = 0; pass < (d.Interlace ? 4 : 1); ++pass) {
        for (int y = d.Interlace ? start[pass] : 0; y < d.Height; y += d.Interlace ? step[pass] : 1) {
          // Rows below the screen are read too, since giflib hands rows out in sequence and the
          // next record follows the last one.
          if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR) Invalid("cut short");
          const int64_t row = int64_t{d.Top} + y;
          if (row >= out.Height) continue;
          for (int x = 0; x < d.Width; ++x) {
            const int64_t column = int64_t{d.Left} + x;
            const int index = line[static_cast<size_t>(x)];
            // A skipped pixel keeps what earlier frames left there, which is how a partial frame
            // builds on them.
            if (column >= out.Width || index == control.TransparentColor || index >= colors->ColorCount) continue;
            canvas[static_cast<size_t>(row * out.Width + column)] = ColorOf(colors->Colors[index]);
          }
        }
      }
      // The copy is taken before disposal, which must alter only what the next frame is drawn
      // over.
      out.Frames.push_back({DelayOf(control.DelayTime), canvas});
      if (control.DisposalMode == DISPOSE_BACKGROUND) {
        for (int64_t y = d.Top; y < std::min<int64_t>(int64_t{d.Top} + d.Height, out.Height); ++y)
          for (int64_t x = d.Left; x < std::min<int64_t>(int64_t{d.Left} + d.Width, out.Width); ++x)
            canvas[static_cast<size_t>(y * out.Width + x)] = clNone;
      } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
        canvas = std::move(before);
      }
      // A control block applies to one image only; without this reset its delay and transparency
      // would leak into the next.
      control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
  } while (record != TERMINATE_RECORD_TYPE);
  if (out.Frames.empty()) Invalid("no frame");
  return out;
}

}  // namespace

TGIFImage::TGIFImage() { timer_.OnTimer = [this] { NextFrame(); }; }

void TGIFImage::LoadFromStream(TStream& stream) {
  TDecoded decoded;
  try {
    const int64_t size = stream.Size() - stream.Position();
    if (size > MaxDataSize) Invalid("too large");
    std::string data(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    data.resize(static_cast<size_t>(stream.Read(data.data(), static_cast<int64_t>(data.size()))));
    decoded = Decode(data);
  } catch (const EInvalidGraphic&) {
    // Empties the image and raises OnChange before the error goes on, so no frame of the previous
    // picture stays visible.
    Show(0, 0, {});
    throw;
  }
  Show(decoded.Width, decoded.Height, std::move(decoded.Frames));
}

void TGIFImage::Show(int32_t width, int32_t height, std::vector<TGIFFrame> frames) {
  width_ = width;
  height_ = height;
  images_ = std::move(frames);
  // Must precede ScheduleFrame, which indexes the new frames with it; an old index could lie past
  // their end.
  current_ = 0;
  ScheduleFrame();
  if (OnChange) OnChange();
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) const {
  if (Empty()) return;
  canvas.DrawPixels({rect.Left, rect.Top, rect.Left + width_, rect.Top + height_}, images_[current_].Pixels);
}

void TGIFImage::SetAnimate(bool on) {
  if (on == animate_) return;
  animate_ = on;
  ScheduleFrame();
}

void TGIFImage::ScheduleFrame() {
  const bool run = animate_ && images_.size() > 1;
  // The interval is set first because SetEnabled computes the due time from it.
  if (run) timer_.SetInterval(images_[current_].Delay);
  timer_.SetEnabled(run);
}

void TGIFImage::NextFrame() {
  // The timer runs only with two or more frames, so the divisor is not 0. With 3 frames, index 2
  // wraps to 0.
  current_ = (current_ + 1) % images_.size();
  timer_.SetInterval(images_[current_].Delay);
  if (OnChange) OnChange();
}
