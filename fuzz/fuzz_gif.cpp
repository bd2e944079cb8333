// The GIF image's reader: any bytes, read as the results view reads its
// running animation. Data that is no GIF image raises EInvalidGraphic and
// leaves the image empty; anything else escaping is a finding, and so is an
// image out of its bounds or a frame whose pixels are not the image's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "System.Classes.h"
#include "Vcl.Imaging.GIFImg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TGIFImage image;
  TBytesStream stream(std::string(reinterpret_cast<const char*>(data), size));
  try {
    image.LoadFromStream(stream);
  } catch (const EInvalidGraphic&) {
    if (!image.Empty() || image.Width() != 0 || image.Height() != 0) std::abort();
    return 0;
  }
  if (image.Empty() || image.Width() <= 0 || image.Height() <= 0 || image.Width() > TGIFImage::MaxSide ||
      image.Height() > TGIFImage::MaxSide || image.Images().size() > TGIFImage::MaxFrames)
    std::abort();
  for (const TGIFFrame& frame : image.Images())
    if (frame.Pixels.size() != static_cast<size_t>(image.Width()) * static_cast<size_t>(image.Height()) ||
        frame.Delay < 20)
      std::abort();
  return 0;
}
