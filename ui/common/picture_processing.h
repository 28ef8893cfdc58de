#pragma once
// The pictures an item photo is stored as, made from the bytes of an uploaded photo (JPEG, PNG,
// WebP, or HEIC where this libvips reads it):
//   original    the picture as the camera delivers it: JPEG at quality 80, full size;
//   compressed  for tiles and the gallery: scaled by the smallest of 0.5, 360 ÷ width and
//               450 ÷ height;
//   thumbnail   for rows and the editor's photo strip: scaled by the smallest of 0.5, 90 ÷ width
//               and 130 ÷ height.
// The smaller two keep the original's format (JPEG) at full quality. All three are turned upright
// from the orientation tag and carry no metadata: the tag would turn them a second time in the
// browser, and a shop's photo has no business publishing where it was taken.
//
// Decoding a phone photo takes a good part of a second, so this runs on the worker pool, never on
// the event thread. Uploaded bytes are untrusted: only the loaders of the four formats above run.
#include "ui/runtime/worker_pool.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vendrika::util {

// Refusal of an upload, with a message fit for the user.
class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PictureSize {
  int width = 0;
  int height = 0;
  bool operator==(const PictureSize&) const = default;
};

struct EncodedPicture {
  std::string mediaType;  // "image/jpeg" or "image/png"
  std::string bytes;
  PictureSize size;
};

struct ItemPictures {
  EncodedPicture original;
  EncodedPicture compressed;
  EncodedPicture thumbnail;
};

// Beyond this a picture is refused before it is decoded: no phone takes one, and decoding it
// would hold hundreds of megabytes.
inline constexpr std::uint64_t kMaxPicturePixels = 100'000'000;

struct PictureLimits {
  std::uint64_t maxPixels = kMaxPicturePixels;
  // The largest picture that may come out (the original is the largest): the file store's limit,
  // so that an upload refused there is refused here, before any of the three is stored.
  std::size_t maxFileBytes = std::numeric_limits<std::size_t>::max();
};

// The size of an upright picture of `upright` size scaled by the smallest of 0.5,
// maxWidth ÷ width and maxHeight ÷ height; each side rounded, at least 1.
PictureSize scaledSize(PictureSize upright, int maxWidth, int maxHeight);

// The three pictures of an uploaded photo. Throws PictureError when the bytes are not a picture
// of an accepted format, are damaged or cut short, have more than limits.maxPixels pixels, or
// make a picture over limits.maxFileBytes. Safe to call from several threads at once.
ItemPictures makeItemPictures(std::string_view bytes, const PictureLimits& limits = {});

// The two pictures of a store logo: `big`, the logo re-encoded within kLogoSide pixels a side,
// and `small`, scaled by the smallest of 0.5, 100 ÷ width and 100 ÷ height, at full quality. A
// logo with transparency stays PNG, so that it keeps its shape on any background; any other
// becomes JPEG. Never the bytes as uploaded: they may carry metadata or be far larger than a logo
// needs. Throws PictureError as makeItemPictures.
struct LogoPictures {
  EncodedPicture big;
  EncodedPicture small;
};
inline constexpr int kLogoSide = 1024;
LogoPictures makeLogoPictures(std::string_view bytes, const PictureLimits& limits = {});
// The two pictures of an expense's receipt: `thumbnail` for the form, scaled by the smallest of
// 0.5, 70 ÷ width and 90 ÷ height, and `compressed` for reading it back, by the smallest of 0.5,
// 360 ÷ width and 450 ÷ height; both upright, at full quality, without metadata. A receipt with
// transparency stays PNG; any other becomes JPEG. Throws PictureError as makeItemPictures.
struct ReceiptPictures {
  EncodedPicture compressed;
  EncodedPicture thumbnail;
};
ReceiptPictures makeReceiptPictures(std::string_view bytes, const PictureLimits& limits = {});

// A part of a picture in the pixels of a copy of it shown at some size (the crop dialog's).
struct CropBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The copy the crop dialog shows: upright, scaled to fit kCropPreviewSide by kCropPreviewSide
// (never enlarged), JPEG without metadata. A phone photo is far larger than any screen, and the
// browser needs only this much to let the user frame a face.
inline constexpr int kCropPreviewSide = 1024;
EncodedPicture makeCropPreview(std::string_view bytes, const PictureLimits& limits = {});

// A profile picture: the part `box` of the upright picture, where `box` is given in the pixels of
// a copy of it `shown` large (the crop preview), scaled by the smallest of 0.5, 100 ÷ width and
// 125 ÷ height, JPEG at full quality without metadata. The box comes from the browser: a box
// reaching outside the picture is cut to it; an empty or unreadable one is refused with a
// PictureError, as are the pictures makeItemPictures refuses.
EncodedPicture makeProfilePicture(std::string_view bytes, CropBox box, PictureSize shown,
                                  const PictureLimits& limits = {});

// makeItemPictures on the worker pool: `done` gets the pictures, or the PictureError, on the
// event thread.
void makeItemPicturesOnPool(runtime::WorkerPool& workers, runtime::WorkOwner owner, std::string bytes,
                            PictureLimits limits, std::function<void(runtime::WorkResult<ItemPictures>)> done);

}  // namespace vendrika::util
