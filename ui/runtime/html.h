#pragma once
// HTML writer that escapes every text and attribute value by construction. Raw markup enters
// only through SafeHtml, which only a sanitiser or a trusted template may make.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vendrika::runtime {

class Component;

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

class Html {
 public:
  // <tag attrs>children()</tag>. Void elements (input, img, br, ...) take no children.
  Html& el(std::string_view tag, const Attrs& attrs = {}, const std::function<void()>& children = {});
  // <tag attrs>text</tag>, the text escaped.
  Html& el(std::string_view tag, const Attrs& attrs, std::string_view text);
  Html& text(std::string_view text);
  Html& raw(const SafeHtml& markup);

  // Renders a child component inside this one; its id is the parent's id + "/" + key, and its
  // first element carries data-c with that id so events find their way back.
  Html& mount(Component& child, std::string_view key);

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

  // Used by the session while rendering.
  void setComponentScope(std::string id) { scope_ = std::move(id); }
  const std::string& componentScope() const { return scope_; }
  void setMountHook(std::function<void(const std::string& id, Component&)> hook) { mountHook_ = std::move(hook); }
  void markComponentRoot(const std::string& id) { pendingRoot_ = id; }

 private:
  void openTag(std::string_view tag, const Attrs& attrs);
  std::string out_;
  std::string scope_;        // id of the component being rendered
  std::string pendingRoot_;  // id to put on the next element opened
  std::function<void(const std::string&, Component&)> mountHook_;
};

// Attribute helpers for event wiring: the client sends the named handler of the enclosing
// component, with `arg` and the element's value.
Attr on(std::string_view event, std::string_view handler);
// Several events on one element: onAll({{"click","open"},{"contextmenu","menu"}}).
Attr onAll(std::initializer_list<std::pair<std::string_view, std::string_view>> events);
Attr arg(std::string_view value);
// A bound input: every change of its value is sent to the component's binding `name`, after
// `debounceMs` without typing.
Attrs binding(std::string_view name, std::string_view value, int debounceMs = 0);
// Client-side key filters that refuse a key before it lands: "digits", "decimal" or
// "decimal:N" (numbersOnly), "handle" (letters, digits and '_').
Attr keyFilter(std::string_view filter);

}  // namespace vendrika::runtime
