#pragma once
// A rich-text editor: an island the browser owns once it is shown (the page never re-renders its
// content). Its HTML comes back through the component's binding `bindName`; the page must clean
// it (util::sanitizeHtml) before it stores or shows it. A new `islandKey` starts a new editor
// with `html` as its content.
#include "ui/runtime/html.h"

#include <functional>
#include <string>
#include <string_view>

namespace vendrika::runtime {
class Session;
}

namespace vendrika::kit {

struct RichTextEditor {
  std::string bindName;      // the component's binding that receives the HTML
  std::string islandKey;     // unique on the page; change it to start afresh
  std::string html;          // starting content, already clean
  std::string placeholder;
  std::string imageHandler;  // the component's handler for the toolbar's picture button
};

void richTextEditor(runtime::Html& html, const RichTextEditor& editor);

// Places a stored picture (its download address) at the cursor of the editor shown with
// `islandKey`; `done(ok)` tells whether that editor was still there.
void insertPicture(runtime::Session& session, const std::string& islandKey, const std::string& url,
                   std::function<void(bool ok)> done = {});

}  // namespace vendrika::kit
