#include "ui/runtime/page_diff.h"

#include "ui/runtime/wire.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace vendrika::runtime {

using nlohmann::json;

namespace {

// The positions of a longest increasing run (not necessarily contiguous) of `values`: the rows
// of a list that keep their order and so stay where they are while the others move around them.
std::vector<bool> longestIncreasing(const std::vector<int>& values) {
  std::vector<int> tails;  // index into values of the smallest tail of each length
  std::vector<int> before(values.size(), -1);
  for (int i = 0; i < static_cast<int>(values.size()); ++i) {
    auto at = std::lower_bound(tails.begin(), tails.end(), values[static_cast<std::size_t>(i)],
                               [&](int index, int value) { return values[static_cast<std::size_t>(index)] < value; });
    if (at != tails.begin()) before[static_cast<std::size_t>(i)] = *(at - 1);
    if (at == tails.end())
      tails.push_back(i);
    else
      *at = i;
  }
  std::vector<bool> kept(values.size(), false);
  for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = before[static_cast<std::size_t>(i)])
    kept[static_cast<std::size_t>(i)] = true;
  return kept;
}

class Differ {
 public:
  Differ(const Html& html, const SentFragments& sent) : fragments_(html.fragments()), out_(html.str()), sent_(sent) {
    const std::hash<std::string> hashId;
    ids_.reserve(fragments_.size());
    keys_.reserve(fragments_.size());
    for (const auto& f : fragments_) {
      ids_.push_back(f.id());
      keys_.push_back(hashId(ids_.back()));
    }
  }

  PageDiff run() {
    PageDiff diff;
    diff.wholePage = sent_.empty();
    for (int i = 0; !diff.wholePage && i < static_cast<int>(fragments_.size()); ++i)
      if (fragment(i).parent < 0 && !visit(i, diff.parts)) diff.wholePage = true;
    if (diff.wholePage) diff.parts = json::array();
    diff.now.reserve(fragments_.size());
    for (std::size_t i = 0; i < fragments_.size(); ++i) {
      const Fragment& f = fragments_[i];
      SentFragment held{f.ownHash, f.shapeHash, f.treeHash, std::move(ids_[i]), {}};
      held.children.reserve(f.children.size());
      for (int c : f.children) held.children.push_back(keys_[static_cast<std::size_t>(c)]);
      diff.now.emplace(keys_[i], std::move(held));
    }
    return diff;
  }

 private:
  const Fragment& fragment(int i) const { return fragments_[static_cast<std::size_t>(i)]; }
  const std::string& id(int i) const { return ids_[static_cast<std::size_t>(i)]; }
  const SentFragment* held(int i) const {
    auto it = sent_.find(keys_[static_cast<std::size_t>(i)]);
    return it == sent_.end() ? nullptr : &it->second;
  }
  std::string_view markup(int i) const {
    const Fragment& f = fragment(i);
    return std::string_view(out_).substr(f.start, f.end - f.start);
  }

  // False only for a top-level fragment the client lacks: then it needs the whole page.
  bool visit(int i, json& parts) {
    const Fragment& f = fragment(i);
    const SentFragment* before = held(i);
    if (!before) {
      if (f.parent < 0) return false;
      parts.push_back(whole(i));
      return true;
    }
    if (before->tree == f.treeHash) return true;
    if (before->own == f.ownHash) {
      for (int c : f.children) visit(c, parts);
      return true;
    }
    if (before->shape == f.shapeHash && listChange(i, *before, parts)) return true;
    parts.push_back(whole(i));
    return true;
  }

  json addressed(int i) const {
    const Fragment& f = fragment(i);
    json part{{wire::kComponent, f.component}};
    if (!f.key.empty()) part[wire::kRowKey] = f.key;
    return part;
  }

  json whole(int i) const {
    json part = addressed(i);
    std::string html;
    html.reserve(fragment(i).end - fragment(i).start);
    writeWithStubs(i, html);
    part[wire::kHtml] = std::move(html);
    return part;
  }

  // The fragment's markup, each run of adjacent children the client holds unchanged written as
  // one stub naming the first and the last of them.
  void writeWithStubs(int i, std::string& html) const {
    const Fragment& f = fragment(i);
    const std::vector<int>& kids = f.children;
    std::size_t pos = f.start;
    for (std::size_t j = 0; j < kids.size(); ++j) {
      const Fragment& child = fragment(kids[j]);
      html.append(out_, pos, child.start - pos);
      if (!heldUnchanged(kids[j])) {
        writeWithStubs(kids[j], html);
        pos = child.end;
        continue;
      }
      std::size_t last = j;
      while (last + 1 < kids.size() && fragment(kids[last]).end == fragment(kids[last + 1]).start &&
             heldUnchanged(kids[last + 1]))
        ++last;
      html += "<template ";
      html += wire::kKeepAttribute;
      html += "=\"";
      html += escapeAttribute(id(kids[j]));
      if (last > j) {
        html += "\" ";
        html += wire::kKeepToAttribute;
        html += "=\"";
        html += escapeAttribute(id(kids[last]));
      }
      html += "\"></template>";
      pos = fragment(kids[last]).end;
      j = last;
    }
    html.append(out_, pos, f.end - pos);
  }

  bool heldUnchanged(int i) const {
    const SentFragment* before = held(i);
    return before && before->tree == fragment(i).treeHash;
  }

  // Only the children of the fragment came, went or moved: the rows that keep their order stay,
  // the others are removed and inserted next to a neighbour in the same run of rows. False when
  // a new row has no such neighbour (a list that was empty): the fragment then goes whole.
  bool listChange(int i, const SentFragment& before, json& parts) {
    const Fragment& f = fragment(i);
    const std::vector<int>& kids = f.children;
    std::unordered_map<std::uint64_t, int> oldAt;
    oldAt.reserve(before.children.size());
    for (int k = 0; k < static_cast<int>(before.children.size()); ++k)
      oldAt.emplace(before.children[static_cast<std::size_t>(k)], k);

    std::vector<int> oldPositions;
    std::vector<std::size_t> keptKid;
    for (std::size_t j = 0; j < kids.size(); ++j) {
      auto it = oldAt.find(keys_[static_cast<std::size_t>(kids[j])]);
      if (it == oldAt.end()) continue;
      oldPositions.push_back(it->second);
      keptKid.push_back(j);
    }
    std::vector<bool> stays(kids.size(), false);
    const std::vector<bool> inOrder = longestIncreasing(oldPositions);
    for (std::size_t n = 0; n < keptKid.size(); ++n)
      if (inOrder[n]) stays[keptKid[n]] = true;

    auto adjacent = [&](std::size_t left) {  // kids[left] and kids[left + 1] touch in the markup
      return fragment(kids[left]).end == fragment(kids[left + 1]).start;
    };
    json inserted = json::array();
    for (std::size_t j = 0; j < kids.size(); ++j) {
      if (stays[j]) continue;
      json row{{wire::kHtml, std::string(markup(kids[j]))}};
      if (j > 0 && adjacent(j - 1)) {
        row[wire::kAfter] = id(kids[j - 1]);  // placed already: it stays or was inserted just before
      } else {
        std::size_t next = j;
        while (next + 1 < kids.size() && adjacent(next) && !stays[next + 1]) ++next;
        if (next + 1 >= kids.size() || !adjacent(next)) return false;
        row[wire::kBefore] = id(kids[next + 1]);
      }
      inserted.push_back(std::move(row));
    }
    json removed = json::array();
    std::unordered_set<std::uint64_t> staying;
    for (std::size_t j = 0; j < kids.size(); ++j)
      if (stays[j]) staying.insert(keys_[static_cast<std::size_t>(kids[j])]);
    for (const std::uint64_t old : before.children) {
      if (staying.contains(old)) continue;
      auto gone = sent_.find(old);
      if (gone == sent_.end()) return false;
      removed.push_back(gone->second.id);
    }

    json part = addressed(i);
    if (!removed.empty()) part[wire::kRemoved] = std::move(removed);
    if (!inserted.empty()) part[wire::kInserted] = std::move(inserted);
    if (part.size() > 1) parts.push_back(std::move(part));
    for (std::size_t j = 0; j < kids.size(); ++j)
      if (stays[j]) visit(kids[j], parts);
    return true;
  }

  const std::vector<Fragment>& fragments_;
  const std::string& out_;
  const SentFragments& sent_;
  std::vector<std::string> ids_;
  std::vector<std::uint64_t> keys_;
};

}  // namespace

PageDiff diffPage(const Html& html, const SentFragments& sent) { return Differ(html, sent).run(); }

}  // namespace vendrika::runtime
