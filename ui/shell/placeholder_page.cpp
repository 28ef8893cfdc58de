#include "ui/shell/placeholder_page.h"

#include "ui/shell/page_header.h"

namespace vendrika::shell {

PlaceholderPage::PlaceholderPage(runtime::Session& session, FirebaseService& firebase, std::string title)
    : Component(session), firebase_(firebase), title_(std::move(title)) {}

void PlaceholderPage::render(runtime::Html& html) {
  html.el("div", {{"class", "page"}}, [&] { pageHeader(html, firebase_, title_); });
}

}  // namespace vendrika::shell
