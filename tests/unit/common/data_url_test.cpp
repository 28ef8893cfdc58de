/*
 * Checks Base64 coding, data URLs and query parsing against tables of input and expected result. A
 * data URL carries its content as Base64, so toDataURL and dataURLtoFile are also run as a pair
 * that must give the same bytes back. Query results are compared as dumped JSON text, which fixes
 * key order too.
 */
#include "ui/common/base64.h"
#include "ui/common/data_url.h"
#include "ui/common/url_params.h"

#include <gtest/gtest.h>

namespace vendrika::util {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {{"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(encodeBase64(c.bytes), c.text);
    EXPECT_EQ(decodeBase64(c.text), c.bytes);
  }
  // Holds each byte value once, so a coder that stops at a zero byte or mishandles values above
  // 127 fails the round trip.
  std::string every;
  for (int i = 0; i < 256; ++i) every += static_cast<char>(i);
  EXPECT_EQ(decodeBase64(encodeBase64(every)), every);
}

TEST(Base64, DecodesAsBrowsersDo) {
  // Padding may be missing, but where present it must be complete. Zm9vY is refused because five
  // characters leave one over, whose 6 bits cannot fill a byte.
  const struct {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {{"Zm9vYg", "foob"}, {"Zm9v YmFy\n", "foobar"}, {"Zm9vY", std::nullopt},
               {"Zm9v*", std::nullopt}, {"Zg=", std::nullopt}, {"Zg===", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(decodeBase64(c.text), c.bytes) << c.text;
}

TEST(DataURLtoFile, ReadsMediaTypeAndContent) {
  const auto file = dataURLtoFile("data:text/plain;base64,aGVsbG8=", "note.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->mediaType, "text/plain");
  EXPECT_EQ(file->bytes, "hello");
  EXPECT_EQ(file->name, "note.txt");
  for (const char* bad : {"data:text/plain;base64", "data:text/plain,hello", "data:image/png;base64,@@@@", ""}) {
    EXPECT_FALSE(dataURLtoFile(bad, "x")) << bad;
  }
}

TEST(ToDataURL, ReadsBackAsTheSameFile) {
  // The length is given because the fourth byte is zero and would otherwise end the string after
  // three.
  const std::string bytes("\xFF\xD8\xFF\x00jpeg", 8);
  EXPECT_EQ(toDataURL("image/jpeg", "hello"), "data:image/jpeg;base64,aGVsbG8=");
  const auto file = dataURLtoFile(toDataURL("image/jpeg", bytes), "photo");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->mediaType, "image/jpeg");
  EXPECT_EQ(file->bytes, bytes);
}

TEST(GetAllUrlParams, ReadsTheQueryUndecoded) {
  // A repeated name keeps its last value, and a piece without a name is dropped. Each piece splits
  // at its first equals sign, so t=ab== gives ab==.
  const struct {
    const char* url;
    const char* params;
  } cases[] = {
      {"/sale?bill=AB12&isPayModalOpen=true", R"({"bill":"AB12","isPayModalOpen":"true"})"},
      {"/sale", "{}"},
      {"/sale?", "{}"},
      {"/x?a=1&b=2&a=3", R"({"a":"3","b":"2"})"},
      {"/x?q=a%20b+c", R"({"q":"a%20b+c"})"},
      {"/x?flag", R"({"flag":""})"},
      {"/x?t=ab==", R"({"t":"ab=="})"},
      {"/x?a=1&&=2&b=", R"({"a":"1","b":""})"},
      {"/x?a=1?b=2", R"({"a":"1?b=2"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(getAllUrlParams(c.url).dump(), c.params) << c.url;
}

}  // namespace
}  // namespace vendrika::util
