#include "ui/runtime/html.h"

#include "ui/runtime/component.h"

#include <algorithm>
#include <array>

namespace vendrika::runtime {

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
}  // namespace

namespace {
// Text needs &, < and > escaped; attribute values also both quotes.
std::string escape(std::string_view text, bool quotes) {
  std::string out;
  out.reserve(text.size());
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
  return out;
}
}  // namespace

std::string escapeText(std::string_view text) { return escape(text, false); }
std::string escapeAttribute(std::string_view text) { return escape(text, true); }

void Html::openTag(std::string_view tag, const Attrs& attrs) {
  if (!isSafeName(tag)) tag = "span";
  out_ += '<';
  out_ += tag;
  if (!pendingRoot_.empty()) {
    out_ += " data-c=\"" + escapeAttribute(pendingRoot_) + '"';
    pendingRoot_.clear();
  }
  for (const auto& a : attrs) {
    if (!a.present || !isSafeName(a.name)) continue;
    out_ += ' ';
    out_ += a.name;
    if (!a.value.empty()) {
      out_ += "=\"";
      out_ += escapeAttribute(a.value);
      out_ += '"';
    }
  }
  out_ += '>';
}

Html& Html::el(std::string_view tag, const Attrs& attrs, const std::function<void()>& children) {
  openTag(tag, attrs);
  if (isVoid(tag)) return *this;
  if (children) children();
  out_ += "</";
  out_ += isSafeName(tag) ? tag : "span";
  out_ += '>';
  return *this;
}

Html& Html::el(std::string_view tag, const Attrs& attrs, std::string_view content) {
  return el(tag, attrs, [&] { text(content); });
}

Html& Html::text(std::string_view content) {
  out_ += escapeText(content);
  return *this;
}

Html& Html::raw(const SafeHtml& markup) {
  out_ += markup.str();
  return *this;
}

Html& Html::mount(Component& child, std::string_view key) {
  std::string parent = scope_;
  std::string id = parent.empty() ? std::string(key) : parent + "/" + std::string(key);
  if (mountHook_) mountHook_(id, child);
  scope_ = id;
  pendingRoot_ = id;
  child.render(*this);
  pendingRoot_.clear();
  scope_ = parent;
  return *this;
}

Attr on(std::string_view event, std::string_view handler) {
  return Attr("data-on", std::string(event) + ":" + std::string(handler));
}

Attr onAll(std::initializer_list<std::pair<std::string_view, std::string_view>> events) {
  std::string value;
  for (const auto& [event, handler] : events) {
    if (!value.empty()) value += ' ';
    value += std::string(event) + ":" + std::string(handler);
  }
  return Attr("data-on", value);
}

Attr arg(std::string_view value) { return Attr("data-arg", value); }

Attrs binding(std::string_view name, std::string_view value, int debounceMs) {
  Attrs attrs{Attr("data-bind", name), Attr("value", value)};
  if (debounceMs > 0) attrs.emplace_back("data-debounce", std::to_string(debounceMs));
  return attrs;
}

Attr keyFilter(std::string_view filter) { return Attr("data-keys", filter); }

}  // namespace vendrika::runtime
