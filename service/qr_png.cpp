/*
 * Turns text into a black and white PNG held in memory. libqrencode makes the grid of modules, and
 * libpng writes it row by row into a string through a callback. libpng reports errors by longjmp,
 * so everything that owns memory is set up before setjmp, and an error becomes a C++ exception
 * there.
 */
#include "service/qr_png.h"

#include <png.h>
#include <qrencode.h>

#include <algorithm>
#include <csetjmp>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vendrika::service {

namespace {

constexpr int kQuietZone = 4;

// libpng may call this many times for one image, so each piece is appended to the string
// registered as the io pointer.
void appendToString(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

}  // namespace

std::string qrCodePng(std::string_view content, int moduleSize) {
  const std::string text(content);
  // Version 0 lets the library choose the smallest code that fits. The copy in `text` supplies the
  // terminating zero the C call needs.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), &QRcode_free);
  if (!code) throw std::runtime_error("The payment request is too long for a QR code");

  // The quiet zone is added on both sides: a code 21 modules wide gives 29, and at 8 pixels each a
  // side of 232 pixels, or 29 bytes per row.
  const int modules = code->width + 2 * kQuietZone;
  const int side = modules * moduleSize;
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) throw std::runtime_error("Cannot create the QR image");
  png_infop info = png_create_info_struct(png);
  // Frees both libpng structures on return and on throw. It is declared after the two pointers, so
  // it is destroyed while they still exist.
  struct Release {
    png_structp* png;
    png_infop* info;
    ~Release() { png_destroy_write_struct(png, info); }
  } release{&png, &info};
  if (!info) throw std::runtime_error("Cannot create the QR image");
  // One bit per pixel, 1 = white. Made before setjmp so that nothing is skipped by a longjmp.
  std::vector<png_byte> row((side + 7) / 8);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("Cannot write the QR image");

  png_set_write_fn(png, &out, appendToString, nullptr);
  png_set_IHDR(png, info, side, side, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < side; ++y) {
    // Pixel to module, shifted by the quiet zone: with 8-pixel modules, rows 0 to 31 give -4 to -1
    // and row 32 gives 0.
    const int my = y / moduleSize - kQuietZone;
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < side; ++x) {
      const int mx = x / moduleSize - kQuietZone;
      // The bounds are tested before the array is read, so the margin counts as light. Only the
      // lowest bit of a module's byte tells its colour.
      const bool dark = mx >= 0 && my >= 0 && mx < code->width && my < code->width &&
                        (code->data[my * code->width + mx] & 1);
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
      if (!dark) row[x / 8] |= static_cast<png_byte>(0x80 >> (x % 8));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  return out;
}

}  // namespace vendrika::service
