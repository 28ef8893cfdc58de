/*
 * Turns uploaded bytes into JPEG or PNG pictures through libvips. Each maker refuses empty bytes,
 * has startVips set the library up, and lets readHeader check format and pixel count before it
 * computes a target size from the upright sides. Most pictures then go through encode, which
 * decodes the upload anew for each size and passes the image to save; the profile picture cuts and
 * scales the full image itself and joins at save. Failures leave as PictureError with a plain
 * message, while libvips's own text goes to stderr.
 */
#include "ui/common/picture_processing.h"

#include <vips/vips.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

namespace vendrika::util {

namespace {

// Also the answer to empty bytes, and to formats libvips can read but this code does not accept.
constexpr const char* kNotAPicture = "This file is not a picture: choose a JPEG, PNG, WebP or HEIC photo.";
// Also used when scaling or encoding fails: libvips decodes lazily, so damaged pixels may show
// only then.
constexpr const char* kDamaged = "This picture could not be read: it may be damaged or cut short.";

constexpr int kOriginalQuality = 80;  // what the camera delivers
constexpr int kDerivedQuality = 100;  // the smaller pictures are made at full quality
enum class Format { jpeg, png };
constexpr const char* kNoCrop = "Choose the part of the picture to keep.";
constexpr int kPreviewQuality = 85;   // only looked at while cropping

// The loaders uploads may reach, as vips names the loader it detects; every other loader is
// blocked, as most were never meant for untrusted files.
constexpr std::array<std::string_view, 4> kAcceptedLoaders = {"VipsForeignLoadJpegBuffer", "VipsForeignLoadPngBuffer",
                                                              "VipsForeignLoadWebpBuffer", "VipsForeignLoadHeifBuffer"};

// Diagnostics go to the console only; the user sees the plain messages above.
void consoleVipsError(const char* what) {
  char* message = vips_error_buffer_copy();  // takes and clears this process's error text
  std::fprintf(stderr, "pictures: %s: %s\n", what, message ? message : "");
  g_free(message);
}

// Concurrent first calls wait in call_once until the setup ends. A failed start still returns
// normally from the lambda, so it counts as done: it is not tried again, and each later call
// throws.
void startVips() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    if (vips_init("vendrika") != 0) {
      consoleVipsError("libvips did not start");
      return;
    }
    // Order matters here: a block set on VipsForeignLoad covers every loader class below it, so
    // the accepted ones can be opened by name only afterwards.
    vips_block_untrusted_set(TRUE);
    vips_operation_block_set("VipsForeignLoad", TRUE);
    for (std::string_view loader : kAcceptedLoaders) vips_operation_block_set(std::string(loader).c_str(), FALSE);
    // Each upload is decoded once: a cache of operations would only hold its pixels on.
    vips_cache_set_max(0);
    // The worker pool already runs pictures side by side; threads of vips's own on top would
    // take the core the event thread needs.
    vips_concurrency_set(1);
    started = true;
  });
  // Needs no lock: whoever returns from call_once also sees what the lambda wrote.
  if (!started) throw PictureError("Pictures cannot be processed on this server.");
}

// Drops the one reference an Image holds. Operations built on an image keep references of their
// own, so an Image may go while a later stage still reads from it.
struct Unref {
  void operator()(void* object) const { g_object_unref(object); }
};
using Image = std::unique_ptr<VipsImage, Unref>;

// Buffers from libvips's savers belong to GLib's allocator and must go back through g_free.
struct GFree {
  void operator()(void* memory) const { g_free(memory); }
};

// What must be known before decoding: target sizes follow from `upright`, the output format of
// logos and receipts from `alpha`.
struct Header {
  PictureSize upright;
  bool alpha = false;
};

// The upright size of the picture and whether it has transparency, read from its header alone;
// refused when it has too many pixels.
Header readHeader(std::string_view bytes, const PictureLimits& limits) {
  // The format is told from the bytes themselves. Checking it before the header is opened gives an
  // unaccepted format the message that lists the accepted ones, not kDamaged. The search compares
  // names as text, not as pointers.
  const char* loader = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
  if (!loader || std::find(kAcceptedLoaders.begin(), kAcceptedLoaders.end(), loader) == kAcceptedLoaders.end()) {
    vips_error_clear();
    throw PictureError(kNotAPicture);
  }
  // Opening reads the header and leaves the pixels for later, so the limit below applies before
  // memory is spent on them.
  Image header(vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr));
  if (!header) {
    consoleVipsError("unreadable header");
    throw PictureError(kDamaged);
  }
  const int width = vips_image_get_width(header.get());
  const int height = vips_image_get_height(header.get());
  // Widened before multiplying: 50,000 by 50,000 is 2,500,000,000, more than a 32-bit int holds.
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (pixels > limits.maxPixels) {
    throw PictureError("This picture is too large: it has " + std::to_string(pixels / 1'000'000) +
                       " million pixels, and at most " + std::to_string(limits.maxPixels / 1'000'000) +
                       " million are accepted.");
  }
  const bool alpha = vips_image_hasalpha(header.get());
  // The tag may ask for a quarter turn: a picture stored 4000 by 3000 is then 3000 by 4000
  // upright. Target sizes must be upright ones, because vips_thumbnail_buffer turns the picture
  // itself.
  if (vips_image_get_orientation_swap(header.get())) return {{height, width}, alpha};
  return {{width, height}, alpha};
}

// The picture without metadata: as JPEG at `quality` (transparent parts white), or as PNG.
EncodedPicture save(Image picture, PictureSize size, int quality, const PictureLimits& limits, Format format) {
  if (format == Format::jpeg && vips_image_hasalpha(picture.get())) {
    // JPEG has no transparency: transparent parts become white, as they show on a white page.
    VipsArrayDouble* white = vips_array_double_newv(1, 255.0);
    VipsImage* flat = nullptr;
    const int failed = vips_flatten(picture.get(), &flat, "background", white, nullptr);
    // Released before the check, so that the throw below does not leak it.
    vips_area_unref(VIPS_AREA(white));
    if (failed) {
      consoleVipsError("cannot flatten");
      throw PictureError(kDamaged);
    }
    // The old image can go now, although its pixels are pulled only when the encoder below runs.
    picture.reset(flat);
  }
  void* buffer = nullptr;
  std::size_t length = 0;
  const int failed = format == Format::png
                         ? vips_pngsave_buffer(picture.get(), &buffer, &length, "strip", TRUE, nullptr)
                         : vips_jpegsave_buffer(picture.get(), &buffer, &length, "Q", quality, "strip", TRUE, nullptr);
  if (failed != 0) {
    consoleVipsError("cannot encode");
    throw PictureError(kDamaged);
  }
  // Takes over the buffer, so that it is freed on the refusal below too.
  std::unique_ptr<void, GFree> owned(buffer);
  if (length > limits.maxFileBytes)
    throw PictureError("This picture is too large to store, even compressed: choose a smaller one.");
  // `size` is the caller's, who has just scaled the picture to it; it is not read back from the
  // image.
  return EncodedPicture{format == Format::png ? "image/png" : "image/jpeg",
                        std::string(static_cast<const char*>(buffer), length), size};
}

// The picture upright at `size`, encoded as `save` does.
EncodedPicture encode(std::string_view bytes, PictureSize size, int quality, const PictureLimits& limits,
                      Format format = Format::jpeg) {
  // VIPS_SIZE_FORCE takes both sides as given and keeps no proportions, so callers derive width
  // and height from a single scale.
  VipsImage* made = nullptr;
  // The loader stops at a picture cut short rather than filling the rest with grey.
  if (vips_thumbnail_buffer(const_cast<char*>(bytes.data()), bytes.size(), &made, size.width, "height", size.height,
                            "size", VIPS_SIZE_FORCE, "option_string", "fail_on=truncated", nullptr) != 0) {
    consoleVipsError("cannot scale");
    throw PictureError(kDamaged);
  }
  return save(Image(made), size, quality, limits, format);
}

}  // namespace

// 4000 by 3000 within 360 by 450 gives the scales 0.5, 0.09 and 0.15; the smallest makes 360 by
// 270. A strip of 10000 by 10 would come to 360 by 0, so its height is raised to 1.
PictureSize scaledSize(PictureSize upright, int maxWidth, int maxHeight) {
  const double scale = std::min({0.5, static_cast<double>(maxWidth) / upright.width,
                                 static_cast<double>(maxHeight) / upright.height});
  auto side = [scale](int length) { return std::max(1, static_cast<int>(std::lround(length * scale))); };
  return {side(upright.width), side(upright.height)};
}

// The smaller pictures are made from the upload, not from `original`, so they do not inherit the
// loss of its lower quality. If one fails, the exception leaves with none returned.
ItemPictures makeItemPictures(std::string_view bytes, const PictureLimits& limits) {
  if (bytes.empty()) throw PictureError(kNotAPicture);
  startVips();
  const PictureSize upright = readHeader(bytes, limits).upright;
  ItemPictures pictures;
  pictures.original = encode(bytes, upright, kOriginalQuality, limits);
  pictures.compressed = encode(bytes, scaledSize(upright, 360, 450), kDerivedQuality, limits);
  pictures.thumbnail = encode(bytes, scaledSize(upright, 90, 130), kDerivedQuality, limits);
  return pictures;
}

LogoPictures makeLogoPictures(std::string_view bytes, const PictureLimits& limits) {
  if (bytes.empty()) throw PictureError(kNotAPicture);
  startVips();
  const Header header = readHeader(bytes, limits);
  const Format format = header.alpha ? Format::png : Format::jpeg;
  // Never enlarged: a small logo keeps its size.
  const PictureSize upright = header.upright;
  // Starts from 1.0 where scaledSize starts from 0.5: 3000 by 1500 becomes 1024 by 512, and 400 by
  // 200 stays as it is.
  const double scale = std::min({1.0, static_cast<double>(kLogoSide) / upright.width,
                                 static_cast<double>(kLogoSide) / upright.height});
  auto side = [scale](int length) { return std::max(1, static_cast<int>(std::lround(length * scale))); };
  LogoPictures logo;
  logo.big = encode(bytes, {side(upright.width), side(upright.height)}, kDerivedQuality, limits, format);
  logo.small = encode(bytes, scaledSize(upright, 100, 100), kDerivedQuality, limits, format);
  return logo;
}

// Keeps no full-size copy, unlike an item's pictures; the format follows transparency as for a
// logo.
ReceiptPictures makeReceiptPictures(std::string_view bytes, const PictureLimits& limits) {
  if (bytes.empty()) throw PictureError(kNotAPicture);
  startVips();
  const Header header = readHeader(bytes, limits);
  const Format format = header.alpha ? Format::png : Format::jpeg;
  ReceiptPictures pictures;
  pictures.compressed = encode(bytes, scaledSize(header.upright, 360, 450), kDerivedQuality, limits, format);
  pictures.thumbnail = encode(bytes, scaledSize(header.upright, 70, 90), kDerivedQuality, limits, format);
  return pictures;
}

void makeItemPicturesOnPool(runtime::WorkerPool& workers, runtime::WorkOwner owner, std::string bytes,
                            PictureLimits limits, std::function<void(runtime::WorkResult<ItemPictures>)> done) {
  // Shared so that copying the task copies a pointer and not the upload; the bytes live as long as
  // the last copy of the task.
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  workers.run<ItemPictures>(std::move(owner), runtime::WorkKind::Long,
                            [shared, limits] { return makeItemPictures(*shared, limits); }, std::move(done));
}


// The size returned with the preview is the one makeProfilePicture needs as `shown`. A 4032 by
// 3024 photo gives 1024 by 768.
EncodedPicture makeCropPreview(std::string_view bytes, const PictureLimits& limits) {
  if (bytes.empty()) throw PictureError(kNotAPicture);
  startVips();
  const PictureSize upright = readHeader(bytes, limits).upright;
  const double scale = std::min({1.0, static_cast<double>(kCropPreviewSide) / upright.width,
                                 static_cast<double>(kCropPreviewSide) / upright.height});
  auto side = [scale](int length) { return std::max(1, static_cast<int>(std::lround(length * scale))); };
  return encode(bytes, {side(upright.width), side(upright.height)}, kPreviewQuality, limits);
}

EncodedPicture makeProfilePicture(std::string_view bytes, CropBox box, PictureSize shown, const PictureLimits& limits) {
  if (bytes.empty()) throw PictureError(kNotAPicture);
  // A NaN would pass through the clamp below and make the conversion to int undefined. Positive
  // `shown` sides keep the two divisions from dividing by zero.
  const bool readable = std::isfinite(box.x) && std::isfinite(box.y) && std::isfinite(box.width) &&
                        std::isfinite(box.height) && box.width > 0 && box.height > 0 && shown.width > 0 &&
                        shown.height > 0;
  if (!readable) throw PictureError(kNoCrop);
  startVips();
  const PictureSize upright = readHeader(bytes, limits).upright;
  // From the shown copy's pixels to the picture's, cut to the picture.
  const double sx = static_cast<double>(upright.width) / shown.width;
  const double sy = static_cast<double>(upright.height) / shown.height;
  // Clamped while still a double, because converting a value outside int's range is undefined.
  auto at = [](double value, int limit) {
    return static_cast<int>(std::clamp(std::round(value), 0.0, static_cast<double>(limit)));
  };
  const int left = at(box.x * sx, upright.width), top = at(box.y * sy, upright.height);
  // Edges are clamped, not lengths, so an overhanging box loses just the part outside: 3900 to
  // 4300 in a 4000-wide picture becomes 3900 to 4000.
  const int right = at((box.x + box.width) * sx, upright.width), bottom = at((box.y + box.height) * sy, upright.height);
  // A box wholly outside collapses onto one edge, and a very thin one can round to nothing.
  if (right <= left || bottom <= top) throw PictureError(kNoCrop);
  const PictureSize cut{right - left, bottom - top};

  Image loaded(vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr));
  VipsImage* turned = nullptr;
  // The loader leaves the pixels as stored while the box counts in upright ones, so turning comes
  // before cutting. A failed load stops at the `||`, before autorot would get a null image.
  if (!loaded || vips_autorot(loaded.get(), &turned, nullptr) != 0) {
    consoleVipsError("cannot read");
    throw PictureError(kDamaged);
  }
  Image turnedUp(turned);
  VipsImage* part = nullptr;
  if (vips_extract_area(turnedUp.get(), &part, left, top, cut.width, cut.height, nullptr) != 0) {
    consoleVipsError("cannot crop");
    throw PictureError(kDamaged);
  }
  Image cropped(part);
  // Measured on the cut part, not the whole picture: 800 by 1000 scales by 0.125 to 100 by 125.
  const PictureSize size = scaledSize(cut, 100, 125);
  VipsImage* scaled = nullptr;
  // Two factors make the result match the rounded sides: a part of 300 by 377 becomes 99 by 125,
  // at 0.33 across and about 0.3316 down.
  if (vips_resize(cropped.get(), &scaled, static_cast<double>(size.width) / cut.width, "vscale",
                  static_cast<double>(size.height) / cut.height, nullptr) != 0) {
    consoleVipsError("cannot scale");
    throw PictureError(kDamaged);
  }
  return save(Image(scaled), size, kDerivedQuality, limits, Format::jpeg);
}

}  // namespace vendrika::util
