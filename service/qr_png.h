#pragma once
// QR codes as PNG images, the form payment requests are shown and printed in.
#include <string>
#include <string_view>

namespace vendrika::service {

// The PNG bytes of a QR code holding `content` (error correction M, black modules of
// `moduleSize` pixels on white with the standard four-module quiet zone). Throws
// std::runtime_error when the text cannot be encoded.
std::string qrCodePng(std::string_view content, int moduleSize = 8);

}  // namespace vendrika::service
