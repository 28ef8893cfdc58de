#pragma once
// Cleans user HTML (item descriptions from the rich-text editor or a bulk upload file) to an
// allow-list before it is stored and again before it is shown, so a stored description can never
// run script or pull content from elsewhere into a page.
#include <cstddef>
#include <string>
#include <string_view>

#include "src/html/html_writer.h"

namespace vendrika::util {

// The allowed part of `userHtml`, parsed as the content of an element the way browsers parse it
// and written again with every text and attribute escaped:
//  - kept: p, strong, b, em, i, u, s, h1-h6, ul, ol, li, br, blockquote, pre, code, span, a, img;
//  - a: only with an http, https or mailto href, always opened in a new tab without an opener
//    (rel="noopener noreferrer" target="_blank");
//  - img: only a stored picture of this site ("/files/<token>"), with its alt text;
//  - on every kept element: the editor's "ql-" classes and a style of plain color and
//    background-color values; on li the editor's list kind (data-list);
//  - dropped with their content: script, style, iframe, object, embed, template, svg, math and
//    the like; dropped: comments, every other attribute (event handlers, javascript: and data:
//    addresses);
//  - any other element gives way to its content, whose text is kept; a block such as div is
//    followed by a line break so its text keeps its own line;
//  - markup from its kMaxHtmlTags-th tag on is left out: parsing costs the square of the nesting
//    depth, and no description nests that deep.
html::SafeHtml sanitizeHtml(std::string_view userHtml);

constexpr std::size_t kMaxHtmlTags = 5000;

// The text of HTML as a browser's textContent gives it: the text of every element joined, without
// markup or comments (a description's plain text; give it sanitised HTML).
std::string htmlTextContent(std::string_view html);

}  // namespace vendrika::util
