#pragma once
// The live pages' HTML writer: the escaping writer plus components and keyed rows. While a page
// renders it records where each component and each keyed row sits in the output and which
// handlers each component bound to an element, so the session can send only the parts whose
// markup changed and accept events only for handlers the page showed.
#include "src/html/html_writer.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vendrika::runtime {

using html::Attr;
using html::Attrs;
using html::escapeAttribute;
using html::escapeText;
using html::SafeHtml;

class Component;

// A component or a keyed row in one render's output.
struct Fragment {
  std::string component;  // id of the component (the owner, for a row)
  std::string key;        // the row's key; empty for a component
  Component* instance = nullptr;  // the component (null for a row)
  std::size_t start = 0;  // its one element in the output: [start, end)
  std::size_t end = 0;
  int parent = -1;        // index of the enclosing fragment
  std::vector<int> children;
  std::vector<std::string> handlers;  // handlers bound to its elements (components only)
  // The click handlers of the pop-over backdrops it shows (see popoverBackdropClass).
  std::vector<std::string> popoverClosers;
  std::uint64_t ownHash = 0;          // of its markup with its child fragments left out
  bool hashKnown = false;             // ownHash was kept with the markup (a row from a RowCache)
  // Of its markup with each run of adjacent child fragments as one mark: equal while only the
  // rows of its lists come, go or move.
  std::uint64_t shapeHash = 0;
  std::uint64_t treeHash = 0;         // of its markup with everything below it

  // "root/page" for a component, "root/page#key" for a row.
  std::string id() const { return key.empty() ? component : component + "#" + key; }
};

// A pop-over is drawn over a backdrop: an element of this class whose click handler closes the
// pop-over, as tapping beside it does. The render keeps those handlers, so the session can close
// every pop-over shown (Session::closePopovers).
inline constexpr std::string_view popoverBackdropClass = "popover-backdrop";

class Html;

// The last markup of a component's rows, by key, with the fingerprint of what each showed: a row
// whose inputs are unchanged is written again from here without being rendered (see
// Html::keyed). Rows not written for a while are forgotten.
class RowCache {
 private:
  friend class Html;
  struct Row {
    std::uint64_t inputs = 0;
    std::string markup;
    std::uint64_t ownHash = 0;
    std::vector<std::string> handlers;
    std::vector<std::string> popoverClosers;
    std::vector<std::pair<std::string, std::string>> addressed;
    std::uint64_t usedIn = 0;  // the render that last wrote it
  };
  // Called once per row written; drops rows that the renders since the last sweep left out.
  Row& use(const Html& html, std::string_view key);

  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
  };
  std::unordered_map<std::string, Row, KeyHash, std::equal_to<>> rows_;
  std::uint64_t render_ = 0;
  std::size_t usedThisRender_ = 0;
};

class Html : public html::HtmlWriter {
 public:
  // `expectedSize`: about what the render will write (the last one's size), reserved at once.
  explicit Html(std::size_t expectedSize = 0);

  Html& el(std::string_view tag, const Attrs& attrs = {}, const std::function<void()>& children = {}) {
    HtmlWriter::el(tag, attrs, children);
    return *this;
  }
  Html& el(std::string_view tag, const Attrs& attrs, std::string_view text) {
    HtmlWriter::el(tag, attrs, text);
    return *this;
  }
  Html& text(std::string_view content) {
    HtmlWriter::text(content);
    return *this;
  }
  Html& raw(const SafeHtml& markup) {
    HtmlWriter::raw(markup);
    return *this;
  }

  // Renders a child component inside this one; its id is the parent's id + "/" + key. A
  // component renders exactly one element, which carries data-c with that id so events and
  // updates find their way back; anything else throws std::logic_error.
  Html& mount(Component& child, std::string_view key);
  // One row of a long list: `row` writes exactly one element, which carries data-k with the
  // key; a change inside one row is then sent as that row alone. Keys are unique within a
  // component.
  Html& keyed(std::string_view key, const std::function<void()>& row);
  // A row whose markup follows from `inputs` alone (a fingerprint of everything it shows, the
  // revision of its record and the viewer, say): when `cache` holds its markup for the same
  // inputs, that is written again and `row` does not run. A row holding components or rows is
  // not kept.
  Html& keyed(std::string_view key, RowCache& cache, std::uint64_t inputs, const std::function<void()>& row);
  // Each render of the session writes into an Html of its own, told apart by this number.
  std::uint64_t renderNumber() const { return renderNumber_; }

  // The components and rows of this render, parents before children, with their own hashes.
  const std::vector<Fragment>& fragments() const { return fragments_; }
  // Handlers of elements that name another component with their own data-c (a control drawn by
  // a page for the root, such as the menu button): (component id, handler).
  const std::vector<std::pair<std::string, std::string>>& addressedHandlers() const { return addressed_; }
  // Fills each fragment's hashes; call once after rendering.
  void hashFragments();
  const std::string& componentScope() const { return scope_; }

 protected:
  void onOpen(std::string_view tag, const Attrs& attrs) override;
  void onClose() override;
  void onContent(std::string_view content, bool raw) override;

 private:
  int openFragment(std::string component, std::string key, Component* instance);
  void closeFragment(int index);
  [[noreturn]] void refuse(const std::string& why) const;

  // A fragment being written: the element depth it started at and the elements opened there.
  struct Open {
    int index;
    int baseDepth;
    int elements;
  };

  // The component that owns the handlers of what is written now (a row's are its owner's).
  int handlerOwner() const;
  // Refuses a second row of the component being written under `key`.
  void claimRowKey(std::string_view key);
  // Counts an element opened where the fragment being written has its one element, refusing a
  // second.
  void countFragmentElement();

  std::uint64_t renderNumber_;
  std::string scope_;  // id of the component being rendered
  std::vector<Fragment> fragments_;
  std::vector<Open> open_;
  // Hashes of the row ids written (component and key), to refuse a key used twice.
  std::unordered_set<std::uint64_t> rowIds_;
  std::vector<std::pair<std::string, std::string>> addressed_;
  int current_ = -1;          // fragment being written
  int depth_ = 0;             // open elements
  int pendingFragment_ = -1;  // fragment whose element opens next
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
// An input of digits only (a PIN, a phone number, a count): the "digits" key filter and the
// numeric keyboard on phones (inputmode, and the pattern older iPhones look for). `type`, when
// given, is the input's type: "tel" for a phone number, "password" for a PIN.
Attrs digitsOnly(std::string_view type = "");

}  // namespace vendrika::runtime
