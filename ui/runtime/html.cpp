/*
 * Records, while a component tree renders, where each component and keyed row lies in the output,
 * as a list of fragments with parents before their children. Opening a fragment marks it pending;
 * the next element opened takes its id or key as an attribute and clears the mark, and closing
 * checks that exactly one element was written. Handler names found in the attributes of opening
 * elements are gathered on the nearest enclosing component. A row whose inputs are unchanged is
 * copied from its cache along with its hash and handlers. Hashing comes after rendering, since it
 * reads the finished output through the recorded offsets.
 */
#include "ui/runtime/html.h"

#include "ui/runtime/component.h"

#include <atomic>
#include <stdexcept>

namespace vendrika::runtime {

namespace {
bool isBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Order counts: the multiplication between two steps makes a then b differ, barring collisions,
// from b then a. Unsigned arithmetic wraps, so overflow is well defined.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 0x100000001b3ULL + 0x9e3779b97f4a7c15ULL; }

// Whether the space-separated class list `classes` holds `name`.
bool hasClass(std::string_view classes, std::string_view name) {
  while (!classes.empty()) {
    const auto space = classes.find(' ');
    if (classes.substr(0, space) == name) return true;
    // Once no space is left the last name has been compared, and the empty view ends the loop.
    classes = space == std::string_view::npos ? std::string_view() : classes.substr(space + 1);
  }
  return false;
}
}  // namespace

Html::Html(std::size_t expectedSize) {
  static std::atomic<std::uint64_t> renders{0};
  // The first number is 1, so the 0 a new RowCache or row starts with never matches a render.
  renderNumber_ = ++renders;
  out().reserve(expectedSize);
}

void Html::claimRowKey(std::string_view key) {
  // An empty key is what marks a fragment as a component in handlerOwner and onOpen, so a row
  // cannot have one.
  if (key.empty()) refuse("a row of " + scope_ + " has an empty key");
  const std::hash<std::string_view> hash;
  // The component's id is mixed in: two components may use the same key, but one component may use
  // it only once in a render.
  if (!rowIds_.insert(mix(hash(scope_), hash(key))).second)
    refuse("two rows of " + scope_ + " have the key " + std::string(key));
}

RowCache::Row& RowCache::use(const Html& html, std::string_view key) {
  // Example of the sweep: if the last render wrote 10 rows, up to 84 may stay; at 85, those it did
  // not write are erased.
  if (html.renderNumber() != render_) {
    // A new render: when the rows kept are far more than the last render wrote, the ones it
    // left out go.
    if (rows_.size() > 2 * usedThisRender_ + 64)
      std::erase_if(rows_, [&](const auto& entry) { return entry.second.usedIn != render_; });
    // Set only after the sweep, which still needs the previous render's number to tell which rows
    // to keep.
    render_ = html.renderNumber();
    usedThisRender_ = 0;
  }
  ++usedThisRender_;
  auto found = rows_.find(key);
  if (found == rows_.end()) found = rows_.emplace(std::string(key), Row{}).first;
  found->second.usedIn = render_;
  // The reference stays valid while other rows are added, as an unordered_map does not move its
  // elements; keyed holds it while the row renders.
  return found->second;
}

// Climbs from the current fragment past the rows, which have a key, to the first component; -1
// when there is none.
int Html::handlerOwner() const {
  int owner = current_;
  while (owner >= 0 && !fragments_[static_cast<std::size_t>(owner)].key.empty())
    owner = fragments_[static_cast<std::size_t>(owner)].parent;
  return owner;
}

int Html::openFragment(std::string component, std::string key, Component* instance) {
  // A mark still pending means the enclosing fragment has not opened its element yet, so this one
  // would land outside it.
  if (pendingFragment_ >= 0) refuse("a component or row must be inside an element of its parent");
  Fragment f;
  f.component = std::move(component);
  f.key = std::move(key);
  f.instance = instance;
  f.start = str().size();
  f.parent = current_;
  // Fragments refer to each other by index because the vector may move them as it grows. A
  // parent's index is lower than its children's, which hashFragments relies on.
  const int index = static_cast<int>(fragments_.size());
  if (current_ >= 0) fragments_[static_cast<std::size_t>(current_)].children.push_back(index);
  fragments_.push_back(std::move(f));
  current_ = index;
  pendingFragment_ = index;
  // The depth outside the fragment's element: what opens at this depth counts towards its one
  // element, what opens deeper does not.
  open_.push_back({index, depth_, 0});
  return index;
}

void Html::closeFragment(int index) {
  // Something that shows nothing (a closed dialog) keeps an empty, inert element in its place,
  // so that it is found when it shows again.
  if (open_.back().elements == 0 && str().size() == fragments_[static_cast<std::size_t>(index)].start)
    el("template");
  // Read only now, because a template written just above counts as the fragment's element too.
  const Open top = open_.back();
  Fragment& f = fragments_[static_cast<std::size_t>(index)];
  if (top.elements != 1) refuse(f.id() + " must write exactly one element, not " + std::to_string(top.elements));
  f.end = str().size();
  open_.pop_back();
  current_ = f.parent;
}

void Html::refuse(const std::string& why) const { throw std::logic_error("render: " + why); }

Html& Html::mount(Component& child, std::string_view key) {
  const std::string parent = scope_;
  std::string id = parent.empty() ? std::string(key) : parent + "/" + std::string(key);
  // Under parent "root", key "page" gives the id "root/page"; without a parent the key alone is
  // the id. The empty fragment key marks a component.
  const int index = openFragment(id, "", &child);
  scope_ = std::move(id);
  child.render(*this);
  scope_ = parent;
  closeFragment(index);
  return *this;
}

Html& Html::keyed(std::string_view key, const std::function<void()>& row) {
  claimRowKey(key);
  // The row carries its component's id and scope_ stays as it is, so a component mounted inside a
  // row gets an id that does not contain the row's key.
  const int index = openFragment(scope_, std::string(key), nullptr);
  row();
  closeFragment(index);
  return *this;
}

Html& Html::keyed(std::string_view key, RowCache& cache, std::uint64_t inputs, const std::function<void()>& row) {
  // Called on a hit and on a miss alike, so that a reused row also counts as used and survives the
  // next sweep.
  RowCache::Row& kept = cache.use(*this, key);
  const int owner = handlerOwner();
  // Empty markup means nothing is kept, so a new entry, whose inputs are 0, cannot match a
  // fingerprint of 0. An owner is needed to receive the kept handlers.
  if (kept.inputs == inputs && !kept.markup.empty() && owner >= 0) {
    claimRowKey(key);
    // The copied markup passes through neither openFragment nor onOpen, so their checks are made
    // here by hand.
    if (pendingFragment_ >= 0) refuse("a component or row must be inside an element of its parent");
    countFragmentElement();
    Fragment f;
    f.component = scope_;
    f.key = std::string(key);
    f.parent = current_;
    f.start = str().size();
    out() += kept.markup;
    f.end = str().size();
    f.ownHash = kept.ownHash;
    f.hashKnown = true;
    const int index = static_cast<int>(fragments_.size());
    if (current_ >= 0) fragments_[static_cast<std::size_t>(current_)].children.push_back(index);
    fragments_.push_back(std::move(f));
    Fragment& component = fragments_[static_cast<std::size_t>(owner)];
    // A new Html starts with no handlers, so the row's must be added again; otherwise the render
    // would show elements whose handlers it does not list.
    component.handlers.insert(component.handlers.end(), kept.handlers.begin(), kept.handlers.end());
    component.popoverClosers.insert(component.popoverClosers.end(), kept.popoverClosers.begin(),
                                    kept.popoverClosers.end());
    addressed_.insert(addressed_.end(), kept.addressed.begin(), kept.addressed.end());
    return *this;
  }
  // Written anew, with what it binds noted, and kept when it holds nothing of its own.
  const std::size_t handlersBefore = owner >= 0 ? fragments_[static_cast<std::size_t>(owner)].handlers.size() : 0;
  const std::size_t closersBefore = owner >= 0 ? fragments_[static_cast<std::size_t>(owner)].popoverClosers.size() : 0;
  const std::size_t addressedBefore = addressed_.size();
  // The row opens its fragment before anything inside it, so it will get this index.
  const std::size_t index = fragments_.size();
  keyed(key, row);
  const Fragment& written = fragments_[index];
  // A row with fragments inside is not kept, because a copy would not record them. Clearing the
  // markup also stops an older copy under this key from being used.
  if (owner < 0 || !written.children.empty()) {
    kept.markup.clear();
    return *this;
  }
  const Fragment& component = fragments_[static_cast<std::size_t>(owner)];
  kept.inputs = inputs;
  kept.markup.assign(str(), written.start, written.end - written.start);
  // The same hash hashFragments computes for a fragment without children, so a row hashes alike
  // whether copied or written anew.
  kept.ownHash = std::hash<std::string_view>()(kept.markup);
  // With 5 handlers before the row and 7 after it, entries 5 and 6 are the row's own.
  kept.handlers.assign(component.handlers.begin() + static_cast<std::ptrdiff_t>(handlersBefore), component.handlers.end());
  kept.popoverClosers.assign(component.popoverClosers.begin() + static_cast<std::ptrdiff_t>(closersBefore),
                             component.popoverClosers.end());
  kept.addressed.assign(addressed_.begin() + static_cast<std::ptrdiff_t>(addressedBefore), addressed_.end());
  return *this;
}

void Html::countFragmentElement() {
  // Must run before depth_ is raised for the new element, or the depths would not match.
  if (!open_.empty() && depth_ == open_.back().baseDepth && ++open_.back().elements > 1)
    refuse(fragments_[static_cast<std::size_t>(open_.back().index)].id() + " writes more than one element");
}

void Html::onOpen(std::string_view, const Attrs& attrs) {
  countFragmentElement();
  if (pendingFragment_ >= 0) {
    const Fragment& f = fragments_[static_cast<std::size_t>(pendingFragment_)];
    if (f.key.empty()) appendAttribute("data-c", f.component);
    else appendAttribute("data-k", f.key);
    pendingFragment_ = -1;
  }
  ++depth_;
  if (current_ < 0) return;
  // The handlers this element names belong to the component it is written by.
  const int owner = handlerOwner();
  if (owner < 0) return;
  const std::string* addressed = nullptr;
  bool backdrop = false;
  // A pass of its own, since data-c may stand after data-on in the list and decides where the
  // handlers go.
  for (const auto& a : attrs) {
    if (a.present && a.name == "data-c") addressed = &a.value;
    if (a.present && a.name == "class") backdrop = hasClass(a.value, popoverBackdropClass);
  }
  auto bound = [&](std::string handler) {
    if (addressed) addressed_.emplace_back(*addressed, std::move(handler));
    else fragments_[static_cast<std::size_t>(owner)].handlers.push_back(std::move(handler));
  };
  for (const auto& a : attrs) {
    if (!a.present) continue;
    if (a.name == "data-bind") {
      bound(bindingHandler(a.value));
    } else if (a.name == "data-on") {
      // "click:open contextmenu:menu" yields the handlers open and menu; a part without a colon is
      // passed over.
      std::string_view spec = a.value;
      while (!spec.empty()) {
        auto space = spec.find(' ');
        auto pair = spec.substr(0, space);
        auto colon = pair.find(':');
        if (colon != std::string_view::npos) {
          const std::string handler(pair.substr(colon + 1));
          if (backdrop && !addressed && pair.substr(0, colon) == "click")
            fragments_[static_cast<std::size_t>(owner)].popoverClosers.push_back(handler);
          bound(handler);
        }
        spec = space == std::string_view::npos ? std::string_view() : spec.substr(space + 1);
      }
    }
  }
}

void Html::onClose() { --depth_; }

void Html::onContent(std::string_view content, bool raw) {
  // Only content directly beside the fragment's element matters here. Blank text may stand there,
  // but raw markup is refused whatever it holds.
  if (open_.empty() || depth_ != open_.back().baseDepth) return;
  if (raw || !isBlank(content))
    refuse(fragments_[static_cast<std::size_t>(open_.back().index)].id() + " writes content outside its element");
}

void Html::hashFragments() {
  const std::hash<std::string_view> hash;
  constexpr std::uint64_t kRunOfChildren = 0x5bd1e9955bd1e995ULL;
  const std::string_view out = str();
  for (auto& f : fragments_) {
    if (f.children.empty()) {
      // A fragment with nothing below it is its markup; a kept row brings that hash along.
      if (!f.hashKnown) f.ownHash = hash(out.substr(f.start, f.end - f.start));
      f.shapeHash = f.ownHash;
      continue;
    }
    // For a list element around rows A and B, own takes in the id and key of each row, while shape
    // gets one mark for the pair. Adding a row C next to them changes own but not shape.
    std::uint64_t own = 0xcbf29ce484222325ULL;
    std::uint64_t shape = own;
    std::size_t pos = f.start;
    bool inRun = false;
    for (int c : f.children) {
      const Fragment& child = fragments_[static_cast<std::size_t>(c)];
      const std::string_view between = out.substr(pos, child.start - pos);
      const std::uint64_t betweenHash = hash(between);
      // Only the child's identity goes in, not its markup, so a change inside a child leaves the
      // parent's own hash alone.
      own = mix(mix(mix(own, betweenHash), hash(child.component)), hash(child.key));
      // Any text between two children ends the run, and the next child starts a new mark.
      if (!between.empty()) {
        shape = mix(shape, betweenHash);
        inRun = false;
      }
      if (!inRun) shape = mix(shape, kRunOfChildren);
      inRun = true;
      pos = child.end;
    }
    const std::uint64_t rest = hash(out.substr(pos, f.end - pos));
    f.ownHash = mix(own, rest);
    f.shapeHash = mix(shape, rest);
  }
  // Children come after their parents: from the last fragment back, every child's tree is known.
  for (auto f = fragments_.rbegin(); f != fragments_.rend(); ++f) {
    std::uint64_t tree = f->ownHash;
    for (int c : f->children) tree = mix(tree, fragments_[static_cast<std::size_t>(c)].treeHash);
    f->treeHash = tree;
  }
}

Attr on(std::string_view event, std::string_view handler) {
  return Attr("data-on", std::string(event) + ":" + std::string(handler));
}

Attr onAll(std::initializer_list<std::pair<std::string_view, std::string_view>> events) {
  std::string value;
  // Joins the pairs in the form onOpen splits again: a space between pairs, a colon between event
  // and handler.
  for (const auto& [event, handler] : events) {
    if (!value.empty()) value += ' ';
    value += std::string(event) + ":" + std::string(handler);
  }
  return Attr("data-on", value);
}

Attr arg(std::string_view value) { return Attr("data-arg", value); }

Attrs binding(std::string_view name, std::string_view value, int debounceMs) {
  Attrs attrs{Attr("data-bind", name), Attr("value", value)};
  // Zero or a negative delay writes no attribute at all.
  if (debounceMs > 0) attrs.emplace_back("data-debounce", std::to_string(debounceMs));
  return attrs;
}

Attr keyFilter(std::string_view filter) { return Attr("data-keys", filter); }

Attrs digitsOnly(std::string_view type) {
  Attrs attrs{Attr("inputmode", "numeric"), Attr("pattern", "[0-9]*"), keyFilter("digits")};
  if (!type.empty()) attrs.insert(attrs.begin(), Attr("type", type));
  return attrs;
}

}  // namespace vendrika::runtime
