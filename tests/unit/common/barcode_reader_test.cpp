/*
 * Draws QR codes and product barcodes, encodes them as PNG or JPEG in memory and checks that the
 * decoders read the same text back. The drawing helpers return a Picture, png() and jpeg() turn it
 * into file bytes, and dataUrl() wraps those for the decoder that takes a data URL. The other
 * tests hand over blank, damaged or oversized input and expect no result.
 */
#include "ui/common/barcode_reader.h"

#include "ui/common/base64.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <gtest/gtest.h>
#include <png.h>
#include <qrencode.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <memory>
#include <string>
#include <vector>

namespace vendrika::util {
namespace {

// Grey pixels, or grey plus alpha, one byte per channel.
struct Picture {
  int width = 0;
  int height = 0;
  bool alpha = false;
  // Row by row from the top without padding: width × height bytes, or twice as many with alpha.
  std::vector<std::uint8_t> pixels;
};

// A QR code of `text`, `scale` pixels per module inside a four-module quiet zone. With `alpha`
// the light parts are transparent rather than white.
Picture qrPicture(const std::string& text, int scale, bool alpha = false) {
  // Version 0 picks the smallest code that holds the text, and the 8-bit mode takes UTF-8 bytes as
  // they are. The deleter frees the code with the library's own function.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
                                                     QRcode_free);
  // Four quiet modules on either side: a code 21 modules wide gives 29, or 116 pixels at scale 4.
  const int modules = qr->width + 8;
  Picture p{modules * scale, modules * scale, alpha, {}};
  const int channels = alpha ? 2 : 1;
  p.pixels.assign(static_cast<std::size_t>(p.width) * p.height * channels, 0);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      // Module coordinates inside the code, negative in the quiet zone. At scale 4, x = 15 gives
      // -1 and x = 16 gives 0, the first module.
      const int mx = x / scale - 4;
      const int my = y / scale - 4;
      // The bounds are tested before the module is looked up. Only the lowest bit of a module byte
      // says dark or light; the others are the library's own flags.
      const bool dark = mx >= 0 && my >= 0 && mx < qr->width && my < qr->width && (qr->data[my * qr->width + mx] & 1);
      std::uint8_t* px = &p.pixels[(static_cast<std::size_t>(y) * p.width + x) * channels];
      if (alpha) {
        // Grey is 0 everywhere and only alpha differs, so a reader that ignored transparency would
        // see a solid black picture.
        px[0] = 0;
        px[1] = dark ? 255 : 0;
      } else {
        px[0] = dark ? 0 : 255;
      }
    }
  }
  return p;
}

Picture ean13Picture(const std::string& digits) {
  const ZXing::BitMatrix bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::EAN13).setMargin(20).encode(digits, 400, 120);
  // Bars become 0 and gaps 255, the grey values a Picture uses.
  const auto matrix = ZXing::ToMatrix<std::uint8_t>(bits);
  return {matrix.width(), matrix.height(), false, {matrix.data(), matrix.data() + matrix.size()}};
}

std::string png(const Picture& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = p.width;
  image.height = p.height;
  image.format = p.alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  // The first pass only measures. The second takes size as the room available and sets it to the
  // bytes written, hence the resize after it. A row stride of 0 means rows without padding.
  EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, p.pixels.data(), 0, nullptr));
  std::string bytes(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, p.pixels.data(), 0, nullptr));
  bytes.resize(size);
  return bytes;
}

// For pictures without alpha only: rows are read as one byte per pixel.
std::string jpeg(const Picture& p) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // The library allocates the output itself and hands it over, so it must be released with free
  // once the bytes are copied.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = p.width;
  info.image_height = p.height;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // libjpeg wants a non-const row although it only reads it. Writing the row advances
    // next_scanline, which ends the loop.
    JSAMPROW row = const_cast<std::uint8_t*>(&p.pixels[static_cast<std::size_t>(info.next_scanline) * p.width]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  // The output pointer and size are complete only after this call.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<char*>(out), size);
  std::free(out);
  return bytes;
}

std::string dataUrl(const std::string& mediaType, const std::string& bytes) {
  return "data:" + mediaType + ";base64," + encodeBase64(bytes);
}

// Contains spaces and URL punctuation, which must come back exactly as they are, without any
// decoding.
const std::string kPayment = "vendrika:pay?store=Mama Njeri Shop&invoice=A1DD5NI&total=1250.50";

TEST(DecodeQRCodeFromDataURL, ReadsBackAnEncodedText) {
  EXPECT_EQ(decodeQRCodeFromDataURL(dataUrl("image/png", png(qrPicture(kPayment, 4)))), kPayment);
  EXPECT_EQ(decodeQRCodeFromDataURL(dataUrl("image/jpeg", jpeg(qrPicture(kPayment, 5)))), kPayment);
  EXPECT_EQ(decodeQRCodeFromDataURL(dataUrl("image/png", png(qrPicture("Chai ☕ 50/=", 3)))), "Chai ☕ 50/=");
}

TEST(DecodeQRCodeFromDataURL, TransparentBackgroundCountsAsWhite) {
  EXPECT_EQ(decodeQRCodeFromDataURL(dataUrl("image/png", png(qrPicture(kPayment, 4, true)))), kPayment);
}

TEST(DecodeQRCodeFromDataURL, FailsWithoutACode) {
  // All white: a valid picture with no code in it.
  Picture blank{120, 80, false, std::vector<std::uint8_t>(120 * 80, 255)};
  const std::string qr = png(qrPicture(kPayment, 4));
  // Each input fails at a different step: no code, a PNG cut in half, another picture type, bytes
  // that are no picture, invalid base64, and no data URL at all.
  for (const std::string& url : {dataUrl("image/png", png(blank)), dataUrl("image/png", qr.substr(0, qr.size() / 2)),
                                 dataUrl("image/gif", "GIF89a\x01\x00\x01\x00"), dataUrl("image/png", "not a picture"),
                                 std::string("data:image/png;base64,***"), std::string("no data url")}) {
    EXPECT_FALSE(decodeQRCodeFromDataURL(url)) << url.substr(0, 40);
  }
}

TEST(DecodeBarcodeFromImageBytes, ReadsProductBarcodes) {
  // The last digit is the check digit: the first twelve give 20 + 3 × 23 = 89, and 1 is missing to
  // the next multiple of ten.
  EXPECT_EQ(decodeBarcodeFromImageBytes(png(ean13Picture("4006381333931"))), "4006381333931");
  EXPECT_EQ(decodeBarcodeFromImageBytes(jpeg(ean13Picture("4006381333931"))), "4006381333931");
}

TEST(DecodeBarcodeFromImageBytes, RefusesPicturesTooLargeToDecode) {
  // A small JPEG whose frame header claims 60000 × 60000 pixels.
  std::string forged = jpeg(qrPicture(kPayment, 2));
  // FF C0 marks the baseline frame header. Two length bytes and one precision byte follow, so
  // height and width start 5 bytes after the marker, two bytes each, high byte first; EA 60 is
  // 60000.
  const auto frame = forged.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  forged.replace(frame + 5, 4, "\xEA\x60\xEA\x60");
  EXPECT_FALSE(decodeBarcodeFromImageBytes(forged));
}

}  // namespace
}  // namespace vendrika::util
