// The three pictures of an uploaded phone photo (12 megapixels, 4000 x 3000 JPEG), as the worker
// pool makes them: stored upright, and stored sideways with the orientation tag that phones
// write for portrait photos. Run on a Release build:
//   build-rel/bench/picture_bench
#include "ui/common/picture_processing.h"

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vendrika::util {
namespace {

struct Unref {
  void operator()(void* object) const { g_object_unref(object); }
};
using Image = std::unique_ptr<VipsImage, Unref>;

Image take(VipsImage* image) {
  if (!image) {
    std::fprintf(stderr, "vips: %s\n", vips_error_buffer());
    std::exit(1);
  }
  return Image(image);
}

// Smooth noise in three colours with a little grain: compresses like a photo, not like a flat
// picture or pure noise.
std::string phonePhoto(int orientation) {
  if (vips_init("picture-bench") != 0) std::exit(1);
  VipsImage *r = nullptr, *g = nullptr, *b = nullptr, *rgb = nullptr, *grain = nullptr, *grainy = nullptr,
            *photo = nullptr;
  vips_perlin(&r, 4000, 3000, "cell_size", 400, "uchar", TRUE, "seed", 1, nullptr);
  vips_perlin(&g, 4000, 3000, "cell_size", 250, "uchar", TRUE, "seed", 2, nullptr);
  vips_perlin(&b, 4000, 3000, "cell_size", 90, "uchar", TRUE, "seed", 3, nullptr);
  Image red = take(r), green = take(g), blue = take(b);
  VipsImage* bands[] = {red.get(), green.get(), blue.get()};
  vips_bandjoin(bands, &rgb, 3, nullptr);
  Image joined = take(rgb);
  vips_gaussnoise(&grain, 4000, 3000, "sigma", 6.0, "mean", 0.0, nullptr);
  Image noise = take(grain);
  vips_add(joined.get(), noise.get(), &grainy, nullptr);
  Image added = take(grainy);
  vips_cast(added.get(), &photo, VIPS_FORMAT_UCHAR, nullptr);
  Image result = take(photo);
  result->Type = VIPS_INTERPRETATION_sRGB;
  vips_image_set_int(result.get(), VIPS_META_ORIENTATION, orientation);
  void* buffer = nullptr;
  std::size_t length = 0;
  if (vips_jpegsave_buffer(result.get(), &buffer, &length, "Q", 92, nullptr) != 0) std::exit(1);
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return bytes;
}

void BM_ItemPictures(benchmark::State& state) {
  const std::string photo = phonePhoto(static_cast<int>(state.range(0)));
  std::size_t stored = 0;
  for (auto _ : state) {
    ItemPictures pictures = makeItemPictures(photo);
    stored = pictures.original.bytes.size() + pictures.compressed.bytes.size() + pictures.thumbnail.bytes.size();
    benchmark::DoNotOptimize(pictures);
  }
  state.counters["photo MB"] = static_cast<double>(photo.size()) / 1e6;
  state.counters["stored MB"] = static_cast<double>(stored) / 1e6;
}
BENCHMARK(BM_ItemPictures)->Name("item pictures/12 MP JPEG upright")->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemPictures)->Name("item pictures/12 MP JPEG tagged sideways")->Arg(6)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vendrika::util

BENCHMARK_MAIN();
