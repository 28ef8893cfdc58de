#pragma once
// HTML writer that escapes every text and attribute value by construction. Raw markup enters
// only through SafeHtml, which only a sanitiser or a trusted template may make. Used by the live
// pages, the plain pages reached from e-mail and the printed documents.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrika::html {

// Markup already known to be safe (sanitised user HTML, or HTML made by this writer).
class SafeHtml {
 public:
  static SafeHtml trusted(std::string markup) { return SafeHtml(std::move(markup)); }
  const std::string& str() const { return markup_; }

 private:
  explicit SafeHtml(std::string markup) : markup_(std::move(markup)) {}
  std::string markup_;
};

struct Attr {
  std::string name;
  std::string value;
  bool present = true;  // false: the attribute is left out (boolean attributes)

  Attr(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
  Attr(std::string n, const char* v) : name(std::move(n)), value(v) {}
  Attr(std::string n, std::string_view v) : name(std::move(n)), value(v) {}
  // A boolean attribute such as "disabled" or "checked".
  static Attr flag(std::string n, bool on) {
    Attr a(std::move(n), std::string());
    a.present = on;
    return a;
  }
};
using Attrs = std::vector<Attr>;

std::string escapeText(std::string_view text);
std::string escapeAttribute(std::string_view text);

class HtmlWriter {
 public:
  virtual ~HtmlWriter() = default;

  // <tag attrs>children()</tag>. Void elements (input, img, br, ...) take no children.
  HtmlWriter& el(std::string_view tag, const Attrs& attrs = {}, const std::function<void()>& children = {});
  // <tag attrs>text</tag>, the text escaped.
  HtmlWriter& el(std::string_view tag, const Attrs& attrs, std::string_view text);
  HtmlWriter& text(std::string_view text);
  HtmlWriter& raw(const SafeHtml& markup);

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 protected:
  // Hooks for writers that track structure: called as an element opens (after its tag name,
  // before its attributes; appendAttribute may add some) and closes, and before text or raw
  // markup is written.
  virtual void onOpen(std::string_view /*tag*/, const Attrs& /*attrs*/) {}
  virtual void onClose() {}
  virtual void onContent(std::string_view /*content*/, bool /*raw*/) {}
  void appendAttribute(std::string_view name, std::string_view value);
  std::string& out() { return out_; }

 private:
  std::string out_;
};

}  // namespace vendrika::html
