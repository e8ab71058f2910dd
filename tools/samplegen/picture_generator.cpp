/*
 * Paints synthetic pictures and hands them to a sink as c18 files built around a JPEG stream.
 * GeneratePictures first settles a size for each picture, then takes them one by one: fork a
 * generator, draw the encoder settings, paint a Canvas, encode it, deliver it. The position in the
 * catalogue picks the painter: character with mask, effect sheet or scene. The random values come
 * from one seeded Random, so the order of draws is part of the output: a draw added or moved
 * inside a painter changes what that picture draws afterwards.
 */
#include "samplegen/picture_generator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "catalogue/catalogue.h"
#include "samplegen/jpeg_writer.h"
#include "samplegen/random.h"

namespace tarnpak::samplegen {
namespace {

constexpr size_t kFileLimit = 262144;   // bytes the converter reads of one c18 file
constexpr size_t kFileTarget = 240000;  // leave room below it

struct Colour {
  int r, g, b;
};

// The braces matter: an initialiser list is evaluated left to right, so red, green and blue take
// their draws in a fixed order. Function arguments would not promise that.
Colour RandomColour(Random& random, int low = 0, int high = 255) {
  return {random.Between(low, high), random.Between(low, high), random.Between(low, high)};
}

// t = 0 gives a and t = 1 gives b; fractions are cut off. From 100 to 0 at t = 0.25 gives 75.
Colour Mix(Colour a, Colour b, double t) {
  return {static_cast<int>(a.r + (b.r - a.r) * t), static_cast<int>(a.g + (b.g - a.g) * t),
          static_cast<int>(a.b + (b.b - a.b) * t)};
}

// Noise that depends only on position and salt, so a patch of any size costs the generator a
// single draw, for the salt.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t salt) {
  uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ salt * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

class Canvas {
 public:
  Canvas(int width, int height, int channels) {
    picture_.width = width;
    picture_.height = height;
    picture_.channels = channels;
    picture_.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels), 0);
  }
  int Width() const { return picture_.width; }
  int Height() const { return picture_.height; }
  // Does not check x and y, so callers must stay inside the picture. Components may be out of
  // range, as they are clamped here. With one channel only r is stored, which suits masks because
  // their three components are equal.
  void Set(int x, int y, Colour c) {
    uint8_t* p =
        &picture_.pixels[(static_cast<size_t>(y) * static_cast<size_t>(picture_.width) + static_cast<size_t>(x)) *
                         static_cast<size_t>(picture_.channels)];
    p[0] = Clamp(c.r);
    if (picture_.channels == 3) {
      p[1] = Clamp(c.g);
      p[2] = Clamp(c.b);
    }
  }
  // Half-open rectangle, clipped to the canvas, so buildings may hang over an edge.
  void Fill(int x0, int y0, int x1, int y1, Colour c) {
    for (int y = std::max(0, y0); y < std::min(Height(), y1); ++y) {
      for (int x = std::max(0, x0); x < std::min(Width(), x1); ++x) Set(x, y, c);
    }
  }
  const Picture& Result() const { return picture_; }

 private:
  static uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }
  Picture picture_;
};

// A background like a game's: a sky gradient, a flat ground, buildings with
// rows of windows (hard edges, fine detail), a glowing disc and a patch of
// foliage noise.
void PaintScene(Random& random, Canvas& canvas) {
  const int w = canvas.Width(), h = canvas.Height();
  const Colour top = RandomColour(random, 0, 120), horizon = RandomColour(random, 120, 255);
  const Colour ground = RandomColour(random, 30, 160);
  const int horizon_y = static_cast<int>(h * (0.5 + 0.2 * random.Unit()));
  for (int y = 0; y < h; ++y) {
    const Colour row = y < horizon_y ? Mix(top, horizon, static_cast<double>(y) / std::max(1, horizon_y)) : ground;
    for (int x = 0; x < w; ++x) canvas.Set(x, y, row);
  }
  const double cx = w * random.Unit(), cy = horizon_y * 0.5 * random.Unit(), radius = 10 + w * 0.08 * random.Unit();
  const Colour glow = RandomColour(random, 180, 255);
  for (int y = 0; y < horizon_y; ++y) {
    for (int x = 0; x < w; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      if (d < radius) {
        canvas.Set(x, y, glow);
      } else if (d < radius * 2) {
        // t runs from 0 at the disc's edge to 1 at twice its radius, where the glow meets the sky
        // colour of that row without a seam. Radius 20 and d = 30 give 0.5.
        const double t = (d - radius) / radius;
        canvas.Set(x, y, Mix(glow, Mix(top, horizon, static_cast<double>(y) / std::max(1, horizon_y)), t));
      }
    }
  }
  const int buildings = random.Between(2, 6);
  for (int b = 0; b < buildings; ++b) {
    // The + 1 and + 2 keep the sizes positive and the ranges non-empty on tiny pictures. At height
    // 3, bh is drawn from 1 to 3.
    const int bw = random.Between(w / 12 + 1, w / 4 + 2), bh = random.Between(h / 8 + 1, h / 2 + 2);
    const int x0 = random.Between(-bw / 2, w - bw / 2), y1 = horizon_y + random.Between(0, h / 10);
    const Colour wall = RandomColour(random, 40, 200), window = RandomColour(random, 160, 255);
    canvas.Fill(x0, y1 - bh, x0 + bw, y1, wall);
    for (int wy = y1 - bh + 6; wy + 8 < y1; wy += 14) {
      // Windows are 6 wide and repeat every 11 pixels. A wall 54 wide gets four, at offsets 5, 16,
      // 27 and 38.
      for (int wx = x0 + 5; wx + 6 < x0 + bw; wx += 11) canvas.Fill(wx, wy, wx + 6, wy + 8, window);
    }
  }
  const int fx0 = random.Between(0, w / 2), fy0 = random.Between(horizon_y / 2, h - 1);
  // The ends are cut to the canvas because the loop below uses Set, which does not clip.
  const int fx1 = std::min(w, fx0 + random.Between(w / 8, w / 2)),
            fy1 = std::min(h, fy0 + random.Between(h / 8, h / 3));
  const Colour leaf = RandomColour(random, 20, 140);
  const uint32_t salt = random.Below(1u << 30);
  for (int y = fy0; y < fy1; ++y) {
    for (int x = fx0; x < fx1; ++x) {
      // n lies in -32..31. Green swings twice as far and blue half as far, and Set clamps what
      // leaves 0..255.
      const int n = static_cast<int>(Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), salt) & 63) - 32;
      canvas.Set(x, y, {leaf.r + n, leaf.g + n * 2, leaf.b + n / 2});
    }
  }
}

// A character over a flat backdrop: hair, head and body as overlapping
// ellipses. Returns the signed distance in pixels to the silhouette's edge
// (negative inside) for every pixel, from which the mask is drawn.
std::vector<float> PaintCharacter(Random& random, Canvas& canvas) {
  const int w = canvas.Width(), h = canvas.Height();
  struct Ellipse {
    double cx, cy, a, b;
    Colour colour;
    bool strands;
  };
  const double cx = w * (0.3 + 0.4 * random.Unit());
  const Colour hair = RandomColour(random, 0, 200), skin{235, 200, 180}, cloth = RandomColour(random, 20, 230);
  // Painting order: the smaller face covers the middle of the hair and leaves a rim of it showing.
  const Ellipse parts[] = {
      {cx, h * 0.82, w * (0.16 + 0.06 * random.Unit()), h * 0.42, cloth, false},
      {cx, h * 0.27, w * 0.115, h * 0.19, hair, true},
      {cx, h * 0.31, w * 0.085, h * 0.14, skin, false},
  };
  const Colour backdrop = RandomColour(random);
  std::vector<float> distance(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double nearest = 1e9;
      Colour colour = backdrop;
      bool strands = false;
      for (const Ellipse& e : parts) {
        const double r = std::hypot((x - e.cx) / e.a, (y - e.cy) / e.b);
        // Exact along the ellipse's shorter axis, too small along the longer one: at 640 x 480 a
        // point 10 pixels above the hair counts as about 8. The mask's soft edge is therefore
        // wider there.
        const double d = (r - 1.0) * std::min(e.a, e.b);
        // The minimum over the parts gives the outline of their union, so no inner edges reach the
        // mask.
        nearest = std::min(nearest, d);
        if (d <= 0) colour = e.colour, strands = e.strands;  // later parts lie on top
      }
      if (nearest <= 0) {
        // Shading across the figure and fine strands in the hair.
        const double shade = 0.75 + 0.25 * std::cos((x - cx) / w * 6.0);
        colour = {static_cast<int>(colour.r * shade), static_cast<int>(colour.g * shade),
                  static_cast<int>(colour.b * shade)};
        if (strands && ((x + y / 3) % 5 == 0)) colour = Mix(colour, {0, 0, 0}, 0.5);
      }
      canvas.Set(x, y, colour);
      distance[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = static_cast<float>(nearest);
    }
  }
  return distance;
}

// Black where the picture shows, white where it is transparent, with a soft
// edge of a few pixels between.
Canvas PaintMask(const std::vector<float>& distance, int width, int height, int channels, double edge) {
  Canvas mask(width, height, channels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double d = distance[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      // The ramp lies wholly outside the silhouette, and edge must be above 0. With edge 8, d = 2
      // gives 63.
      const int v = d <= 0 ? 0 : d >= edge ? 255 : static_cast<int>(255.0 * d / edge);
      mask.Set(x, y, {v, v, v});
    }
  }
  return mask;
}

// An effect sheet: rings around a centre and a diagonal sweep.
void PaintEffect(Random& random, Canvas& canvas) {
  const int w = canvas.Width(), h = canvas.Height();
  const Colour a = RandomColour(random), b = RandomColour(random);
  const double cx = w * random.Unit(), cy = h * random.Unit(), period = 8 + 40 * random.Unit();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double rings = 0.5 + 0.5 * std::sin(std::hypot(x - cx, y - cy) / period * 6.2831853);
      const double sweep = static_cast<double>(x + y) / (w + h);
      canvas.Set(x, y, Mix(Mix(a, b, sweep), {255, 255, 255}, rings * 0.4));
    }
  }
}

JpegSettings RandomSettings(Random& random) {
  JpegSettings settings;
  const uint32_t roll = random.Below(100);
  // One roll against cumulative bounds: 70% 2x2, 13% 2x1, 7% 1x1 and 10% grey.
  settings.sampling = roll < 70   ? Sampling::k2x2
                      : roll < 83 ? Sampling::k2x1
                      : roll < 90 ? Sampling::k1x1
                                  : Sampling::kGrey;
  settings.quality = random.Between(72, 90);
  settings.optimize_huffman = random.Percent(30);
  settings.comment = random.Percent(10);
  return settings;
}

// Encodes under the read limit, lowering the quality if a busy picture
// needs it.
std::string EncodeC18(const Picture& picture, JpegSettings settings) {
  for (;;) {
    const std::string stream = EncodeJpeg(picture, settings);
    // Quality drops by 10 per round and the loop ends at 30 or below, so 72 can fall to 22. At
    // that floor a result between target and limit is still accepted; only one over the limit
    // throws.
    if (stream.size() + 20 <= kFileTarget || settings.quality <= 30) {
      if (stream.size() + 20 > kFileLimit) throw std::runtime_error("picture does not fit the read limit");
      return MakeC18File(picture, settings, stream);
    }
    settings.quality -= 10;
  }
}

struct Size {
  int width, height;
};

}  // namespace

void GeneratePictures(uint64_t seed, const FileSink& sink, size_t count) {
  Random random(seed ^ 0x5A17C18ull);
  const auto catalogue = ImageCatalogue();
  // Both sizes serve as end indices below, so both ranges must begin at the catalogue's first
  // entry, with the masked run inside the other.
  const size_t masked = MaskImageRange().size(), sgroup_end = SGroupImageRange().size();

  // A few plain pictures get odd sizes: not a multiple of the MCU, one pixel
  // short of the crop width, fewer than four rows, and the largest picture
  // the pixel buffer holds.
  static constexpr Size kOddSizes[] = {{320, 240}, {643, 483}, {689, 480}, {16, 3}, {1024, 1024}, {100, 37}};
  std::vector<Size> sizes(catalogue.size(), Size{640, 480});
  for (size_t k = sgroup_end; k < catalogue.size(); ++k) {
    if (random.Percent(6)) sizes[k] = {690, 480};
  }
  for (const Size& odd : kOddSizes) {
    size_t k;
    // Redraws until it hits a picture still at 640 x 480, so odd sizes replace neither each other
    // nor a wide one. This needs enough such pictures after index sgroup_end, or the loop would
    // not end.
    do k = sgroup_end + 1 + random.Below(static_cast<uint32_t>(catalogue.size() - sgroup_end - 1));
    while (sizes[k].width != 640 || sizes[k].height != 480);
    sizes[k] = odd;
  }
  sizes[3] = {690, 480};  // one masked picture at the wide size, its mask with it
  // Comes after the size draws on purpose or not, it leaves the generator in the same state, so
  // picture k gets the same fork with or without count.
  if (count > 0) sizes.assign(std::min(count, catalogue.size()), Size{64, 48});

  for (size_t k = 0; k < sizes.size(); ++k) {
    Random local = random.Fork(k);
    const std::string name = catalogue[k].name;
    JpegSettings settings = RandomSettings(local);
    Canvas canvas(sizes[k].width, sizes[k].height, 3);
    if (k < masked) {
      const std::vector<float> distance = PaintCharacter(local, canvas);
      JpegSettings mask_settings;
      mask_settings.sampling = local.Percent(85) ? Sampling::kGrey : Sampling::k2x2;
      mask_settings.quality = local.Between(85, 92);
      mask_settings.comment = local.Percent(20);
      const Canvas mask = PaintMask(distance, canvas.Width(), canvas.Height(),
                                    mask_settings.sampling == Sampling::kGrey ? 1 : 3, 4.0 + 6.0 * local.Unit());
      sink(name + "m.c18", EncodeC18(mask.Result(), mask_settings));
    } else if (k < sgroup_end) {
      PaintEffect(local, canvas);
    } else {
      PaintScene(local, canvas);
    }
    // Larger pictures start at quality 75 at most, which leaves EncodeC18 fewer retries. 690 x 480
    // is 331,200 pixels against 307,200, so the wide size is included.
    if (sizes[k].width * sizes[k].height > 640 * 480) settings.quality = std::min(settings.quality, 75);
    sink(name + ".c18", EncodeC18(canvas.Result(), settings));
  }
}

}  // namespace tarnpak::samplegen
