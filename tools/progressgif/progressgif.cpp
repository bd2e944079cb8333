// Draws the running animation of the results view: a 16x16 spinner of 12
// frames, twelve dots on a circle of which one leads, darkest and largest,
// and the others trail it, ever lighter and smaller; the lead moves on by one
// dot a frame, 120 ms each, for ever. The output is committed as
// resources/BramblecastProgress.gif:
//
//   build/tools/progressgif/progressgif resources/BramblecastProgress.gif
#include <gif_lib.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr int Side = 16;
constexpr int Dots = 12;
constexpr int DelayCentiseconds = 12;
constexpr int Transparent = 0;

bool Fail(const char* what, int error) {
  std::fprintf(stderr, "progressgif: %s: %s\n", what, GifErrorString(error));
  return false;
}

// Colour 0 is transparent; colour 1 + age is the dot `age` frames behind the lead.
ColorMapObject* Palette() {
  ColorMapObject* map = GifMakeMapObject(16, nullptr);
  if (!map) return nullptr;
  const GifColorType lead{0x1C, 0x5A, 0xC8}, tail{0xD6, 0xE2, 0xF4};
  map->Colors[0] = {0xFF, 0xFF, 0xFF};
  for (int age = 0; age < Dots; ++age) {
    const double t = age / double(Dots - 1);
    auto mix = [t](GifByteType a, GifByteType b) { return static_cast<GifByteType>(std::lround(a + (b - a) * t)); };
    map->Colors[1 + age] = {mix(lead.Red, tail.Red), mix(lead.Green, tail.Green), mix(lead.Blue, tail.Blue)};
  }
  for (int i = 1 + Dots; i < 16; ++i) map->Colors[i] = {0, 0, 0};
  return map;
}

// The colour of pixel (X, Y) in frame Frame.
GifPixelType PixelAt(int frame, int x, int y) {
  const double cx = (Side - 1) / 2.0, cy = (Side - 1) / 2.0, ring = 5.5;
  for (int age = 0; age < Dots; ++age) {
    const int dot = (frame - age + Dots) % Dots;
    const double angle = dot * 2 * std::numbers::pi / Dots;  // clockwise from the top
    const double dx = x - (cx + ring * std::sin(angle)), dy = y - (cy - ring * std::cos(angle));
    const double radius = 1.6 - 0.06 * age;
    if (dx * dx + dy * dy <= radius * radius) return static_cast<GifPixelType>(1 + age);
  }
  return Transparent;
}

bool Write(const char* fileName) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(fileName, false, &error);
  if (!gif) return Fail("cannot create the file", error);
  EGifSetGifVersion(gif, true);
  ColorMapObject* palette = Palette();
  bool ok = palette && EGifPutScreenDesc(gif, Side, Side, 8, Transparent, palette) == GIF_OK;
  // Loop for ever.
  static GifByteType loop[] = {1, 0, 0};
  ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
       EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
       EGifPutExtensionTrailer(gif) == GIF_OK;
  for (int frame = 0; ok && frame < Dots; ++frame) {
    // Each frame clears what it drew before the next one draws.
    GraphicsControlBlock control{DISPOSE_BACKGROUND, false, DelayCentiseconds, Transparent};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, Side, Side, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < Side; ++y) {
      GifPixelType row[Side];
      for (int x = 0; x < Side; ++x) row[x] = PixelAt(frame, x, y);
      ok = EGifPutLine(gif, row, Side) == GIF_OK;
    }
  }
  const int writeError = gif->Error;
  GifFreeMapObject(palette);
  if (EGifCloseFile(gif, &error) != GIF_OK) return Fail("cannot write the file", error);
  return ok || Fail("cannot write the file", writeError);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: progressgif OUTPUT.gif\n");
    return 2;
  }
  return Write(argv[1]) ? 0 : 1;
}
