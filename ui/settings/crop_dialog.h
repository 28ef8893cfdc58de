#pragma once
// The "Crop Image" dialog: the browser frames a square part of a picture with its cropper (an
// island the page never redraws) and sends back only that box; the picture's bytes stay on the
// server with the page that asked. The dialog is a component of its own so that the picture it
// carries is sent to the browser once, not with every change of the page around it.
#include "ui/common/picture_processing.h"
#include "ui/runtime/component.h"

#include <functional>
#include <string>

namespace vendrika {

class CropDialog : public runtime::Component {
 public:
  // `onCrop(box, shown)`: the tick, with the box in the pixels of the preview, which was `shown`
  // large. `onClose()`: the cross.
  using OnCrop = std::function<void(util::CropBox box, util::PictureSize shown)>;
  CropDialog(runtime::Session& session, OnCrop onCrop, std::function<void()> onClose);
  void render(runtime::Html& html) override;

  // Shows `preview` (an upright copy of the picture, made by util::makeCropPreview) to be cropped.
  void open(const util::EncodedPicture& preview);
  void close();
  bool isOpen() const { return !previewUrl_.empty(); }

 private:
  OnCrop onCrop_;
  std::function<void()> onClose_;
  std::string previewUrl_;  // data URL of the preview; empty while closed
  util::PictureSize shown_;
  std::string islandKey_;   // a new cropper for each picture
};

// The box in the browser's answer ({"x","y","width","height"} in pixels), or nothing when the
// answer is not such a box.
std::optional<util::CropBox> cropBoxOf(const std::string& answer);

}  // namespace vendrika
