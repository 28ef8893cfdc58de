#pragma once
// Real paths and query parameters. Navigation changes the browser's address (pushed or
// replaced), and the browser's back button comes back here as a navigation, so dialogs mirrored
// in query parameters close with it.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vendrika::runtime {

using QueryParams = std::map<std::string, std::string>;

struct Url {
  std::string path = "/";  // decoded, always starting with "/"
  QueryParams query;       // decoded

  static Url parse(std::string_view text);
  std::string str() const;  // encoded
};

std::string percentDecode(std::string_view text, bool plusIsSpace = false);
std::string percentEncode(std::string_view text);

struct NavigateOptions {
  bool replace = false;     // replace the history entry instead of pushing one
  bool mergeQuery = false;  // keep current query parameters, overriding the given ones
  bool keepPath = false;    // change the query only
  bool redirect = false;    // a redirect: the address asked for stays the requested one
};

class Router {
 public:
  using Listener = std::function<void(const Url&)>;

  const Url& current() const { return current_; }
  // The address asked for by the latest navigation, before any redirect.
  const std::string& requested() const { return requested_; }
  std::string url() const { return current_.str(); }
  // Moves to `target` (a path with optional query). A query value of "" removes that parameter
  // when merging. Listeners run; the client's address follows.
  void navigate(const std::string& target, NavigateOptions options = {});
  void navigate(const QueryParams& query, NavigateOptions options);
  // Sets one query parameter of the current page ("" removes it) as a new history entry, so
  // that back undoes it; nothing when the address already says so.
  void setQueryParam(const std::string& name, const std::string& value);
  // The browser moved (back/forward or a first load): adopt its address without touching history.
  void adopt(const std::string& target);
  // Asks the client to go back one history entry.
  void back();

  // Registers a listener for every change of address; returns its id.
  int listen(Listener listener);
  void unlisten(int id);

  // Set by the session: how history changes reach the client.
  std::function<void(const std::string& url, bool replace)> onHistory;
  std::function<void()> onBack;

 private:
  void changeTo(Url url, bool replace, bool fromBrowser, bool redirect = false);
  Url current_;
  std::string requested_;
  int nextId_ = 0;
  std::map<int, Listener> listeners_;
};

}  // namespace vendrika::runtime
