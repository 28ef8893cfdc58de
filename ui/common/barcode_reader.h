#pragma once
// Reads QR codes and barcodes from pictures: payment QR codes and camera scans.
#include <optional>
#include <string>
#include <string_view>

namespace vendrika::util {

// Text of the first QR code or barcode found in a PNG or JPEG picture, or nothing.
std::optional<std::string> decodeBarcodeFromImageBytes(std::string_view bytes);

// The same for a picture given as a Base64 data URL.
std::optional<std::string> decodeQRCodeFromDataURL(std::string_view dataUrl);

}  // namespace vendrika::util
