/*
 * Draws a page holding nothing but the shared page header, titled with the string its constructor
 * was given.
 */
#include "ui/shell/placeholder_page.h"

#include "ui/kit/page_header.h"

namespace vendrika::shell {

using kit::pageHeader;

PlaceholderPage::PlaceholderPage(runtime::Session& session, StoreContext& store, std::string title)
    : Component(session), store_(store), title_(std::move(title)) {}

void PlaceholderPage::render(runtime::Html& html) {
  html.el("div", {{"class", "page"}}, [&] { pageHeader(html, store_, title_); });
}

}  // namespace vendrika::shell
