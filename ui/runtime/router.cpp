/*
 * Holds a session's current address as a decoded path and query, and turns it into text and back.
 * The navigate overloads, setQueryParam and adopt all lead to changeTo, which stores the address,
 * reports it through onHistory unless the browser itself moved, then runs the listeners. A round
 * trip may change the text: parsing drops the fragment, and the query comes out sorted by name
 * with one value each.
 */
#include "ui/runtime/router.h"

namespace vendrika::runtime {

namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first "=" splits a part, so "a=b=c" gives a the value "b=c". A part without one gets an
// empty value, and a repeated name keeps its last value.
QueryParams parseQuery(std::string_view text) {
  QueryParams params;
  while (!text.empty()) {
    auto amp = text.find('&');
    auto part = text.substr(0, amp);
    if (!part.empty()) {
      auto eq = part.find('=');
      std::string name = percentDecode(part.substr(0, eq), true);
      std::string value = eq == std::string_view::npos ? "" : percentDecode(part.substr(eq + 1), true);
      params[name] = value;
    }
    if (amp == std::string_view::npos) break;
    text.remove_prefix(amp + 1);
  }
  return params;
}
}  // namespace

// Bad escapes are kept as they are rather than failing the whole address.
std::string percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Both digits must lie within the text: "%2F" gives 2 * 16 + 15 = 47, a slash, while a closing
    // "%2" stays as written.
    if (c == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (plusIsSpace && c == '+') ? ' ' : c;
  }
  return out;
}

std::string percentEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that a byte of 128 or more indexes hex with 0 to 15 and not with a negative
  // number.
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

Url Url::parse(std::string_view text) {
  Url url;
  auto hash = text.find('#');
  if (hash != std::string_view::npos) text = text.substr(0, hash);
  auto q = text.find('?');
  // Decoded only after the split, so an encoded "?" (%3F) stays part of the path.
  std::string path = percentDecode(text.substr(0, q));
  if (path.empty() || path[0] != '/') path = "/" + path;
  url.path = path;
  if (q != std::string_view::npos) url.query = parseQuery(text.substr(q + 1));
  return url;
}

std::string Url::str() const {
  std::string out = percentEncode(path);
  char sep = '?';
  for (const auto& [name, value] : query) {
    out += sep;
    out += percentEncode(name) + "=" + percentEncode(value);
    sep = '&';
  }
  return out;
}

void Router::navigate(const std::string& target, NavigateOptions options) {
  Url next = Url::parse(target);
  if (options.keepPath) next.path = current_.path;
  // Merging "?a=&c=3" into a=1, b=2 erases a, keeps b and adds c.
  if (options.mergeQuery) {
    QueryParams merged = current_.query;
    for (auto& [k, v] : next.query) {
      if (v.empty()) merged.erase(k);
      else merged[k] = v;
    }
    next.query = std::move(merged);
  }
  changeTo(std::move(next), options.replace, false, options.redirect);
}

void Router::setQueryParam(const std::string& name, const std::string& value) {
  const auto it = current_.query.find(name);
  if ((it == current_.query.end() && value.empty()) || (it != current_.query.end() && it->second == value)) return;
  navigate({{name, value}}, {.mergeQuery = true, .keepPath = true});
}

void Router::navigate(const QueryParams& query, NavigateOptions options) {
  Url next;
  next.path = current_.path;
  next.query = query;
  if (options.mergeQuery) {
    QueryParams merged = current_.query;
    for (auto& [k, v] : query) {
      if (v.empty()) merged.erase(k);
      else merged[k] = v;
    }
    next.query = std::move(merged);
  }
  changeTo(std::move(next), options.replace, false);
}

void Router::adopt(const std::string& target) { changeTo(Url::parse(target), true, true); }

void Router::back() {
  if (onBack) onBack();
}

int Router::listen(Listener listener) {
  listeners_[nextId_] = std::move(listener);
  return nextId_++;
}

void Router::unlisten(int id) { listeners_.erase(id); }

void Router::changeTo(Url url, bool replace, bool fromBrowser, bool redirect) {
  current_ = std::move(url);
  if (!redirect) requested_ = current_.str();
  // Reported before the listeners run, so that when a listener navigates in turn, its history
  // change follows this one.
  if (!fromBrowser && onHistory) onHistory(current_.str(), replace);
  // Copy: a listener may unlisten itself or others.
  auto listeners = listeners_;
  for (auto& [id, fn] : listeners) {
    // current_ goes by reference: once a listener navigates, the remaining ones get the newer
    // address. A listener added meanwhile is not in the copy and waits for the next change.
    if (listeners_.count(id)) fn(current_);
  }
}

}  // namespace vendrika::runtime
