/*
 * Writes an empty div whose data attributes describe the editor to the browser, and later asks the
 * client to put a picture into it. The island key links the two calls.
 */
#include "ui/kit/rich_text.h"

#include "ui/runtime/session.h"

namespace vendrika::kit {

void richTextEditor(runtime::Html& html, const RichTextEditor& editor) {
  runtime::Attrs attrs{{"class", "rich-text"},
                       {"data-island", "richtext"},
                       {"data-island-key", editor.islandKey},
                       {"data-bind", editor.bindName},
                       {"data-value", editor.html},
                       {"data-placeholder", editor.placeholder}};
  // With no handler named, the div gets no image event.
  if (!editor.imageHandler.empty()) attrs.push_back(runtime::on("image", editor.imageHandler));
  html.el("div", attrs);
}

void insertPicture(runtime::Session& session, const std::string& islandKey, const std::string& url,
                   std::function<void(bool)> done) {
  session.askClient("insertPicture", {{"island", islandKey}, {"url", url}},
                    [done = std::move(done)](bool ok, const nlohmann::json&) {
                      // The default done is an empty function, and calling that would throw.
                      if (done) done(ok);
                    });
}

}  // namespace vendrika::kit
