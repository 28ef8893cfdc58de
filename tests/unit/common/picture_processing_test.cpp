// The pictures of an uploaded photo: photos are made here with vips in every accepted format,
// and what comes out is read back with vips.
#include "ui/common/picture_processing.h"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vendrika::util {
namespace {

// Gives back the reference held on a vips image, which is a GObject. unique_ptr does not call this
// for a null pointer, so a failed load needs no special care here.
struct Unref {
  void operator()(void* object) const { g_object_unref(object); }
};
using Image = std::unique_ptr<VipsImage, Unref>;

// The static local makes vips start once however many tests call this. ASSERT_EQ returns from the
// function it stands in, which is why this one returns void.
void startVipsForTests() {
  static const int started = vips_init("picture-tests");
  ASSERT_EQ(started, 0);
}

// A picture whose left half is red and right half blue, with an alpha band when asked.
Image halves(int width, int height, bool alpha = false) {
  startVipsForTests();
  const int bands = alpha ? 4 : 3;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * bands);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Pixels lie row by row with their bands side by side. With 800 columns and 3 bands, the
      // pixel at x 2, y 1 starts at byte (800 + 2) * 3 = 2406.
      unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * bands];
      const bool left = x < width / 2;
      p[0] = left ? 255 : 0;
      p[1] = 0;
      p[2] = left ? 0 : 255;
      if (alpha) p[3] = 0;  // fully transparent
    }
  }
  // The copying call is needed because the pixel vector is gone once this function returns.
  Image image(vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, bands, VIPS_FORMAT_UCHAR));
  // Raw bytes say nothing about their colour space, so it is set by hand before the picture is
  // encoded.
  image->Type = VIPS_INTERPRETATION_sRGB;
  return image;
}

enum class Format { jpeg, png, webp, heif };

// The picture encoded as `format`; nothing when this vips cannot write it.
std::optional<std::string> encodeAs(VipsImage* image, Format format) {
  // The save functions allocate this buffer and leave it to the caller, so it is copied into a
  // string and then released with g_free.
  void* buffer = nullptr;
  std::size_t length = 0;
  int failed = 0;
  switch (format) {
    case Format::jpeg: failed = vips_jpegsave_buffer(image, &buffer, &length, "Q", 90, nullptr); break;
    case Format::png: failed = vips_pngsave_buffer(image, &buffer, &length, nullptr); break;
    case Format::webp: failed = vips_webpsave_buffer(image, &buffer, &length, nullptr); break;
    case Format::heif: failed = vips_heifsave_buffer(image, &buffer, &length, nullptr); break;
  }
  if (failed) {
    // vips gathers its error text in a shared buffer. Without clearing it, this failure could turn
    // up in the message of a later, unrelated one.
    vips_error_clear();
    return std::nullopt;
  }
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return bytes;
}

// Only the tag is set and the pixels stay as they were, so width and height are those of the
// stored picture, before any turning.
std::string jpegWithOrientation(int width, int height, int orientation) {
  Image image = halves(width, height);
  vips_image_set_int(image.get(), VIPS_META_ORIENTATION, orientation);
  return *encodeAs(image.get(), Format::jpeg);
}

// The image reads from the caller's bytes without copying them, so the string must outlive it. A
// failed read is reported here and returned as null, since ASSERT cannot be used in a function
// that returns a value.
Image read(const std::string& bytes) {
  Image image(vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr));
  EXPECT_TRUE(image) << "unreadable output";
  return image;
}

PictureSize sizeOf(VipsImage* image) { return {vips_image_get_width(image), vips_image_get_height(image)}; }

enum class Colour { red, blue, white, other };
// The bounds are loose because JPEG shifts colours a little: 254, 0, 0 is still red. A blend at
// the border between the halves, such as 128, 0, 127, counts as other.
Colour colourAt(VipsImage* image, int x, int y) {
  double* values = nullptr;
  int n = 0;
  if (vips_getpoint(image, &values, &n, x, y, nullptr) != 0 || n < 3) return Colour::other;
  const std::array<double, 3> rgb = {values[0], values[1], values[2]};
  g_free(values);
  if (rgb[0] > 200 && rgb[1] < 60 && rgb[2] < 60) return Colour::red;
  if (rgb[0] < 60 && rgb[1] < 60 && rgb[2] > 200) return Colour::blue;
  if (rgb[0] > 240 && rgb[1] > 240 && rgb[2] > 240) return Colour::white;
  return Colour::other;
}

// The first entry of the first quantisation table: 1 at quality 100, 6 at quality 80 with the
// standard tables.
int firstQuantiser(const std::string& jpeg) {
  // FF DB marks a quantisation table. Two bytes of marker, two of length and one naming the table
  // come before the first entry, hence offset 5. The cast keeps a value above 127 from turning
  // negative where char is signed.
  const auto at = jpeg.find("\xFF\xDB");
  if (at == std::string::npos || at + 5 >= jpeg.size()) return -1;
  return static_cast<unsigned char>(jpeg[at + 5]);
}

// Checks both what the result says about itself and what its bytes hold, since the size field
// could disagree with the encoded picture. The expected quantiser stands in for the quality, which
// a JPEG does not record directly.
void expectJpeg(const EncodedPicture& picture, PictureSize size, int quantiser, const std::string& label) {
  EXPECT_EQ(picture.mediaType, "image/jpeg") << label;
  EXPECT_EQ(picture.bytes.substr(0, 3), "\xFF\xD8\xFF") << label;
  EXPECT_EQ(picture.size, size) << label;
  EXPECT_EQ(firstQuantiser(picture.bytes), quantiser) << label;
  Image back = read(picture.bytes);
  ASSERT_TRUE(back) << label;
  EXPECT_EQ(sizeOf(back.get()), size) << label;
  // Nothing left to turn the picture again in the browser, nor to tell where it was taken.
  EXPECT_EQ(vips_image_get_typeof(back.get(), VIPS_META_EXIF_NAME), 0u) << label;
  // An absent tag means the same as 1, already upright, so that is the starting value.
  int orientation = 1;
  if (vips_image_get_typeof(back.get(), VIPS_META_ORIENTATION)) vips_image_get_int(back.get(), VIPS_META_ORIENTATION, &orientation);
  EXPECT_EQ(orientation, 1) << label;
}

TEST(ScaledSize, IsTheSmallestOfHalfAndTheBounds) {
  // The scale is the smallest of one half, maxWidth / width and maxHeight / height. For 3000 by
  // 4000 in 360 by 450 these are 0.5, 0.12 and 0.1125, so the height decides, and the width of
  // 337.5 rounds up to 338.
  const struct {
    PictureSize upright;
    int maxWidth, maxHeight;
    PictureSize scaled;
  } cases[] = {
      {{4000, 3000}, 360, 450, {360, 270}},  // landscape: the width bounds
      {{3000, 4000}, 360, 450, {338, 450}},  // portrait: the height bounds
      {{4000, 3000}, 90, 130, {90, 68}},     // 67.5 rounds up
      {{3000, 4000}, 90, 130, {90, 120}},
      {{600, 3000}, 360, 450, {90, 450}},
      {{100, 100}, 90, 130, {50, 50}},  // small pictures are still halved
      {{500, 400}, 360, 450, {250, 200}},
      {{10000, 10}, 90, 130, {90, 1}},  // never below one pixel
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scaledSize(c.upright, c.maxWidth, c.maxHeight), c.scaled)
        << c.upright.width << "x" << c.upright.height << " in " << c.maxWidth << "x" << c.maxHeight;
  }
}

TEST(ItemPictures, AreJpegsOfTheirSizesAndQualitiesFromEveryAcceptedFormat) {
  Image photo = halves(800, 600);
  const struct {
    Format format;
    const char* name;
  } formats[] = {{Format::jpeg, "JPEG"}, {Format::png, "PNG"}, {Format::webp, "WebP"}, {Format::heif, "HEIC"}};
  for (const auto& f : formats) {
    const auto bytes = encodeAs(photo.get(), f.format);
    if (!bytes) {
      // Only HEIF may be missing from the vips in use. For the other formats a failed save is a
      // test failure, so they cannot drop out unnoticed.
      EXPECT_EQ(f.format, Format::heif) << f.name << " cannot be written here";
      continue;  // this libheif has no encoder: there is nothing to make the photo with
    }
    const ItemPictures pictures = makeItemPictures(*bytes);
    // The original keeps its size at quality 80, while both smaller pictures use quality 100,
    // which is what the quantisers 6 and 1 stand for. The thumbnail scale is 90 / 800 = 0.1125,
    // giving a height of 67.5, rounded to 68.
    expectJpeg(pictures.original, {800, 600}, 6, std::string(f.name) + " original");
    expectJpeg(pictures.compressed, {360, 270}, 1, std::string(f.name) + " compressed");
    expectJpeg(pictures.thumbnail, {90, 68}, 1, std::string(f.name) + " thumbnail");
    Image thumbnail = read(pictures.thumbnail.bytes);
    // Both points lie well away from the colour border at x 45, where scaling and compression mix
    // the two halves.
    EXPECT_EQ(colourAt(thumbnail.get(), 10, 34), Colour::red) << f.name;
    EXPECT_EQ(colourAt(thumbnail.get(), 80, 34), Colour::blue) << f.name;
  }
}

TEST(ItemPictures, AreTurnedUprightFromTheOrientationTag) {
  // The photo is 1000 wide and 400 high, red on the left and blue on the right, as stored; the
  // tag says how it is turned to be seen upright.
  const struct {
    // Tags 6 and 8 swap the sides, and the bounds must apply after the swap. The upright 400 by
    // 1000 picture is scaled by 130 / 1000 for its thumbnail, giving 52 by 130. Fitting the stored
    // 1000 by 400 first would give another size.
    int orientation;
    PictureSize original, compressed, thumbnail;
    Colour first, last;  // at a quarter and at three quarters of each side of the upright picture
  } cases[] = {
      {1, {1000, 400}, {360, 144}, {90, 36}, Colour::red, Colour::blue},
      {3, {1000, 400}, {360, 144}, {90, 36}, Colour::blue, Colour::red},    // half a turn
      {6, {400, 1000}, {180, 450}, {52, 130}, Colour::red, Colour::blue},   // a quarter clockwise
      {8, {400, 1000}, {180, 450}, {52, 130}, Colour::blue, Colour::red},   // a quarter anticlockwise
  };
  for (const auto& c : cases) {
    const std::string label = "orientation " + std::to_string(c.orientation);
    const ItemPictures pictures = makeItemPictures(jpegWithOrientation(1000, 400, c.orientation));
    expectJpeg(pictures.original, c.original, 6, label + " original");
    expectJpeg(pictures.compressed, c.compressed, 1, label + " compressed");
    expectJpeg(pictures.thumbnail, c.thumbnail, 1, label + " thumbnail");
    for (const EncodedPicture* picture : {&pictures.original, &pictures.compressed, &pictures.thumbnail}) {
      Image back = read(picture->bytes);
      ASSERT_TRUE(back);
      const PictureSize size = sizeOf(back.get());
      // Points on the diagonal work for every case: they fall in different halves whether the
      // colours are split left and right or, after a quarter turn, top and bottom. For tag 6 the
      // red left side ends up on top, so red comes first.
      EXPECT_EQ(colourAt(back.get(), size.width / 4, size.height / 4), c.first) << label;
      EXPECT_EQ(colourAt(back.get(), size.width * 3 / 4, size.height * 3 / 4), c.last) << label;
    }
  }
}

TEST(ReceiptPictures, FitTheirBoxesUprightAndKeepTransparentReceiptsPng) {
  // A receipt photographed sideways: 1000 by 400 as stored, turned a quarter clockwise.
  const ReceiptPictures turned = makeReceiptPictures(jpegWithOrientation(1000, 400, 6));
  expectJpeg(turned.compressed, {180, 450}, 1, "compressed");
  expectJpeg(turned.thumbnail, {36, 90}, 1, "thumbnail");

  // A receipt with an alpha band stays PNG because JPEG has no transparency. Its width decides the
  // thumbnail: 70 / 200 gives 70 by 35.
  Image clear = halves(200, 100, true);
  const ReceiptPictures png = makeReceiptPictures(*encodeAs(clear.get(), Format::png));
  EXPECT_EQ(png.compressed.mediaType, "image/png");
  EXPECT_EQ(png.thumbnail.mediaType, "image/png");
  EXPECT_EQ(png.thumbnail.size, (PictureSize{70, 35}));
  EXPECT_THROW(makeReceiptPictures("not a picture"), PictureError);
}

// The transparent pixels still carry red and blue underneath. Dropping the alpha band instead of
// blending over white would show red at this corner.
TEST(ItemPictures, ShowTransparentPartsAsWhite) {
  Image photo = halves(200, 200, true);
  const ItemPictures pictures = makeItemPictures(*encodeAs(photo.get(), Format::png));
  for (const EncodedPicture* picture : {&pictures.original, &pictures.compressed, &pictures.thumbnail}) {
    Image back = read(picture->bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(colourAt(back.get(), 1, 1), Colour::white);
  }
}

// A one-pixel GIF: a real picture, of a format uploads do not take.
std::string gif() {
  const unsigned char bytes[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF,
                                 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
                                 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  // The size is passed because the array holds zero bytes, which would cut a plain C string short.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Two kinds of refusal are told apart by their message. Bytes that do not begin as an accepted
// format are not a picture, while the last two rows begin as a real JPEG and fail only when the
// rest is decoded.
TEST(ItemPictures, RefuseWhatIsNotAnAcceptedPictureOrIsDamaged) {
  const std::string jpeg = jpegWithOrientation(400, 300, 1);
  const struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {"name,price\nSoda,50\n", "not a picture"},
      {"", "not a picture"},
      {gif(), "not a picture"},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>", "not a picture"},
      {jpeg.substr(0, jpeg.size() / 2), "could not be read"},        // cut short
      {jpeg.substr(0, 20) + std::string(4000, 'x'), "could not be read"},  // a header and no picture
  };
  for (const auto& c : cases) {
    try {
      makeItemPictures(c.bytes);
      // Reached only when nothing was thrown, which would otherwise pass silently.
      ADD_FAILURE() << "accepted " << c.bytes.substr(0, 12);
    } catch (const PictureError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(ItemPictures, RefusePicturesOverTheLimits) {
  // 40 by 40 is 1600 pixels, so the first two limits sit on either side of the boundary and show
  // that the limit itself is still allowed.
  const std::string jpeg = jpegWithOrientation(40, 40, 1);
  const struct {
    PictureLimits limits;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {{1600, 1'000'000}, nullptr},  // exactly the pixel limit
      {{1599, 1'000'000}, "too large"},
      {{1600, 100}, "too large to store"},
  };
  for (const auto& c : cases) {
    try {
      makeItemPictures(jpeg, c.limits);
      EXPECT_EQ(c.refusal, nullptr) << c.limits.maxPixels << " pixels, " << c.limits.maxFileBytes << " bytes";
    } catch (const PictureError& error) {
      ASSERT_NE(c.refusal, nullptr) << error.what();
      EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
    }
  }
}

TEST(ItemPicturesOnPool, HandTheirResultsBackOnTheEventThread) {
  std::mutex mutex;
  std::vector<std::function<void()>> handed;  // what the event thread is given to run
  // Stands in for the event loop: finished work is queued here and run later by the test. Two
  // workers can deliver at once, hence the lock. The pool is declared after the mutex and the
  // queue, so it is destroyed before the things its callback refers to.
  runtime::WorkerPool pool(2, [&](std::function<void()> fn) {
    std::lock_guard lock(mutex);
    handed.push_back(std::move(fn));
  });
  std::vector<std::string> answers;
  // A failure on a worker travels inside the result and is thrown when value() is called, so the
  // catch belongs here. The answers need no lock because they are written only while the test
  // thread runs the queue.
  auto record = [&answers](runtime::WorkResult<ItemPictures> result) {
    try {
      answers.push_back(std::to_string(result.value().thumbnail.size.height));
    } catch (const PictureError& error) {
      answers.push_back(error.what());
    }
  };
  for (int i = 0; i < 3; ++i) makeItemPicturesOnPool(pool, {"store", "session"}, jpegWithOrientation(400, 300, 6), {}, record);
  makeItemPicturesOnPool(pool, {"store", "session"}, "not a picture at all", {}, record);
  // Must come before the queue is read, since the loop below takes no lock and relies on the
  // workers having finished. The answers must still be empty at this point, which shows that no
  // callback ran on a worker.
  pool.waitIdle();
  EXPECT_TRUE(answers.empty()) << "answered off the event thread";
  for (auto& fn : handed) fn();
  ASSERT_EQ(answers.size(), 4u);
  // Answers are counted and not compared in order, because two workers may finish the four jobs in
  // any sequence.
  EXPECT_EQ(std::count(answers.begin(), answers.end(), "120"), 3);  // upright 300 x 400: 90 x 120
  EXPECT_EQ(std::count_if(answers.begin(), answers.end(),
                          [](const std::string& a) { return a.find("not a picture") != std::string::npos; }),
            1);
}

}  // namespace
}  // namespace vendrika::util
