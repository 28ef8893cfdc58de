/*
 * Keeps one picture preview as a data URL and turns the browser's crop answer into a box. open()
 * fills the state, render() draws from it, and both buttons end it through close(); a non-empty
 * URL is what counts as open. The owner hears of the outcome through one of two callbacks, each
 * run after the dialog has closed itself.
 */
#include "ui/settings/crop_dialog.h"

#include "ui/common/data_url.h"
#include "ui/common/record.h"
#include "ui/kit/icons.h"

#include <atomic>
#include <cmath>

namespace vendrika {

using runtime::Html;

// Parsing runs without exceptions, so malformed text fails the object test instead of throwing.
// All four members must be finite numbers: a width sent as the text "50" gives nothing, even when
// the other three are good.
std::optional<util::CropBox> cropBoxOf(const std::string& answer) {
  const Json box = Json::parse(answer, nullptr, false);
  if (!box.is_object()) return std::nullopt;
  util::CropBox crop;
  for (auto [name, target] : {std::pair{"x", &crop.x}, std::pair{"y", &crop.y}, std::pair{"width", &crop.width},
                              std::pair{"height", &crop.height}}) {
    const Json& value = field(box, name);
    if (!value.is_number() || !std::isfinite(value.get<double>())) return std::nullopt;
    *target = value.get<double>();
  }
  return crop;
}

CropDialog::CropDialog(runtime::Session& session, OnCrop onCrop, std::function<void()> onClose)
    : Component(session), onCrop_(std::move(onCrop)), onClose_(std::move(onClose)) {
  handle("closeCrop", [this](const runtime::Event&) {
    close();
    onClose_();
  });
  handle("useCrop", [this](const runtime::Event& e) {
    if (!isOpen()) return;
    const auto box = cropBoxOf(e.value);
    if (!box) return;  // the cropper has not loaded the picture yet: the dialog stays
    // Copied before close(), which resets shown_; the callback needs the size the box was measured
    // on.
    const util::PictureSize shown = shown_;
    close();
    onCrop_(*box, shown);
  });
}

void CropDialog::open(const util::EncodedPicture& preview) {
  static std::atomic<std::uint64_t> openings{0};
  previewUrl_ = util::toDataURL(preview.mediaType, preview.bytes);
  shown_ = preview.size;
  // The counter is shared by every dialog in the process, hence atomic; reopening the same picture
  // still gets a new key.
  islandKey_ = "crop-" + std::to_string(++openings);
}

// Runs no callback, so the owner can call it while ending its own flow without being called back.
void CropDialog::close() {
  previewUrl_.clear();
  shown_ = {};
}

void CropDialog::render(Html& html) {
  if (!isOpen()) {
    html.el("div", {{"class", "crop-dialog-closed"}, {"hidden", ""}});
    return;
  }
  html.el("div", {{"class", "crop-dialog-layer"}}, [&] {
    html.el("div", {{"class", "modal-backdrop"}});
    html.el("section", {{"class", "modal crop-dialog"}, {"role", "dialog"}, {"aria-label", "Crop Image"}}, [&] {
      html.el("div", {{"class", "modal-bar"}}, [&] { html.el("h2", {}, "Crop Image"); });
      // The browser owns the cropper once it is shown; the server never redraws it.
      html.el("div", {{"class", "crop-area"}, {"data-island", "cropper"}, {"data-island-key", islandKey_}},
              [&] { html.el("img", {{"src", previewUrl_}, {"alt", ""}}); });
      html.el("div", {{"class", "crop-buttons"}}, [&] {
        html.el("button", {{"type", "button"}, {"class", "icon-button"}, {"aria-label", "close"},
                           runtime::on("click", "closeCrop")},
                [&] { kit::icon(html, kit::Icon::close); });
        // The tick sends the cropper's box as its value.
        html.el("button", {{"type", "button"}, {"class", "icon-button crop-use"}, {"aria-label", "use the crop"},
                           {"data-crop-of", islandKey_}, runtime::on("click", "useCrop")},
                [&] { kit::icon(html, kit::Icon::checkmark); });
      });
    });
  });
}

}  // namespace vendrika
