// The profile picture made from a crop: the box chosen on the upright preview lands on the same
// part of the stored picture, which is turned upright by its orientation tag first.
#include "ui/common/picture_processing.h"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

namespace vendrika::util {
namespace {

struct Unref {
  void operator()(void* object) const { g_object_unref(object); }
};
using Image = std::unique_ptr<VipsImage, Unref>;

// 200 by 100 pixels as stored, red on the left and blue on the right, tagged to be turned a
// quarter clockwise: upright it is 100 by 200, red above and blue below.
std::string portraitOnItsSide() {
  std::ifstream in(std::string(VENDRIKA_TEST_FIXTURES) + "/portrait_on_its_side.jpg", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct Decoded {
  PictureSize size;
  double red, blue;  // at the centre
};
Decoded decode(const std::string& jpeg) {
  Image image(vips_image_new_from_buffer(jpeg.data(), jpeg.size(), "", nullptr));
  EXPECT_TRUE(image);
  double* pixel = nullptr;
  int bands = 0;
  const int width = vips_image_get_width(image.get()), height = vips_image_get_height(image.get());
  EXPECT_EQ(vips_getpoint(image.get(), &pixel, &bands, width / 2, height / 2, nullptr), 0);
  Decoded decoded{{width, height}, pixel[0], pixel[2]};
  g_free(pixel);
  return decoded;
}

TEST(ProfilePicture, ThePreviewIsUprightAndNeverEnlarged) {
  const EncodedPicture preview = makeCropPreview(portraitOnItsSide());
  EXPECT_EQ(preview.mediaType, "image/jpeg");
  EXPECT_EQ(preview.size, (PictureSize{100, 200}));
  EXPECT_EQ(decode(preview.bytes).size, (PictureSize{100, 200}));
}

TEST(ProfilePicture, TheBoxIsTakenFromTheUprightPictureAndScaledToAtMostHalf) {
  const std::string picture = portraitOnItsSide();
  struct Case {
    const char* what;
    CropBox box;
    PictureSize shown;
    PictureSize made;
    bool blue;
  };
  for (const Case& c : std::vector<Case>{
           {"lower square, shown full size", {0, 100, 100, 100}, {100, 200}, {50, 50}, true},
           {"upper square", {10, 10, 80, 80}, {100, 200}, {40, 40}, false},
           // The box in the pixels of a copy shown half as large is twice as large on the picture.
           {"lower part of a half-size copy", {0, 60, 40, 40}, {50, 100}, {40, 40}, true},
           // A box reaching past the picture is cut to it.
           {"past the bottom", {0, 150, 100, 100}, {100, 200}, {50, 25}, true},
       }) {
    SCOPED_TRACE(c.what);
    const EncodedPicture made = makeProfilePicture(picture, c.box, c.shown);
    const Decoded decoded = decode(made.bytes);
    EXPECT_EQ(made.size, c.made);
    EXPECT_EQ(decoded.size, c.made);
    EXPECT_EQ(decoded.blue > 200, c.blue);
    EXPECT_EQ(decoded.red > 200, !c.blue);
  }
}

TEST(ProfilePicture, EmptyOutsideOrUnreadableBoxesAndNonPicturesAreRefused) {
  const std::string picture = portraitOnItsSide();
  for (const CropBox& box : std::vector<CropBox>{{0, 0, 0, 10}, {0, 0, 10, -5}, {500, 500, 50, 50},
                                                  {0, 0, std::nan(""), 10}})
    EXPECT_THROW(makeProfilePicture(picture, box, {100, 200}), PictureError);
  EXPECT_THROW(makeProfilePicture(picture, {0, 0, 10, 10}, {0, 0}), PictureError);
  EXPECT_THROW(makeProfilePicture("plain text", {0, 0, 10, 10}, {100, 200}), PictureError);
}

}  // namespace
}  // namespace vendrika::util
