/*
 * Builds HTML by appending to one string, escaping text and attribute values on the way. Elements
 * go through the first el(), which writes the tag, calls the hooks and runs the children callback.
 * That callback appends to the same buffer through nested calls, so call order is document order.
 * raw() appends its markup unescaped.
 */
#include "src/html/html_writer.h"

#include <algorithm>
#include <array>

namespace vendrika::html {

namespace {
constexpr std::array<std::string_view, 14> kVoidElements = {
    "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr", "param"};

bool isVoid(std::string_view tag) {
  return std::find(kVoidElements.begin(), kVoidElements.end(), tag) != kVoidElements.end();
}

// Tag and attribute names come from code, never from users; still refuse anything that could
// break out of the tag.
bool isSafeName(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':';
  });
}

// Text needs &, < and > escaped; attribute values also both quotes.
void escapeInto(std::string& out, std::string_view text, bool quotes) {
  // Working byte by byte leaves UTF-8 sequences intact, since their bytes never equal an ASCII
  // character.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += quotes ? "&quot;" : "\""; break;
      case '\'': out += quotes ? "&#39;" : "'"; break;
      default: out += c;
    }
  }
}
}  // namespace

std::string escapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escapeInto(out, text, false);
  return out;
}

std::string escapeAttribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escapeInto(out, text, true);
  return out;
}

void HtmlWriter::appendAttribute(std::string_view name, std::string_view value) {
  if (!isSafeName(name)) return;
  out_ += ' ';
  out_ += name;
  // An empty value leaves the bare name, which HTML reads as an empty value; Attr::flag relies on
  // this.
  if (value.empty()) return;
  out_ += "=\"";
  escapeInto(out_, value, true);
  out_ += '"';
}

HtmlWriter& HtmlWriter::el(std::string_view tag, const Attrs& attrs, const std::function<void()>& children) {
  if (!isSafeName(tag)) tag = "span";
  out_ += '<';
  out_ += tag;
  // The tag is still unclosed here, so attributes that onOpen adds land inside it.
  onOpen(tag, attrs);
  for (const auto& a : attrs) {
    if (a.present) appendAttribute(a.name, a.value);
  }
  out_ += '>';
  if (!isVoid(tag)) {
    if (children) children();
    out_ += "</";
    out_ += tag;
    out_ += '>';
  }
  // Runs for void elements too, which keeps onOpen and onClose paired.
  onClose();
  return *this;
}

HtmlWriter& HtmlWriter::el(std::string_view tag, const Attrs& attrs, std::string_view content) {
  // The callback runs only for non-void tags, so content given to a br is dropped.
  return el(tag, attrs, [&] { text(content); });
}

HtmlWriter& HtmlWriter::text(std::string_view content) {
  onContent(content, false);
  escapeInto(out_, content, false);
  return *this;
}

HtmlWriter& HtmlWriter::raw(const SafeHtml& markup) {
  onContent(markup.str(), true);
  out_ += markup.str();
  return *this;
}

}  // namespace vendrika::html
