#pragma once
// Plain HTTP request and response shapes, so that routes (the store service, accounts, file
// downloads) are written without the network library. Handlers run on the event thread.
#include "ui/common/record.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vendrika::http {

struct HttpRequest {
  std::string method;                          // "GET", "POST", ...
  std::string path;                            // percent-decoded, without the query
  std::map<std::string, std::string> query;    // decoded query parameters
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string remoteAddress;                   // peer IP address as text

  std::string header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  static HttpResponse json(int status, const Json& body);
  static HttpResponse html(int status, std::string body);
  static HttpResponse text(int status, std::string body);
  // {"error": message} with the status, the form every JSON endpoint refuses with.
  static HttpResponse error(int status, const std::string& message);
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;
// Sends a route's answer; called once, on the event thread.
using HttpResponder = std::function<void(HttpResponse)>;
// A route that answers later: one that waits for slow work (a call to another service) hands it
// to the worker pool and answers through `respond` when the work is done, so the event thread
// serves everyone else meanwhile.
using AsyncHttpHandler = std::function<void(const HttpRequest&, HttpResponder respond)>;

// Routes by method and exact path, or by path prefix for routes that carry an id or token.
class HttpRouter {
 public:
  void add(std::string method, std::string path, HttpHandler handler);
  void addPrefix(std::string method, std::string prefix, HttpHandler handler);
  void addAsync(std::string method, std::string path, AsyncHttpHandler handler);
  // The handler of the matching route; nullptr when no route matches, or when the route answers
  // later (reach every route through dispatch).
  const HttpHandler* find(const std::string& method, const std::string& path) const;
  // The path the matching route was added with (a prefix route's prefix, without the id or token
  // after it), or nullopt when no route matches.
  std::optional<std::string> routeOf(const std::string& method, const std::string& path) const;
  // Runs the matching route, which answers through `respond` at once or later; false, without
  // calling `respond`, when no route matches. An exception of a handler reaches the caller.
  bool dispatch(const HttpRequest& request, const HttpResponder& respond) const;

 private:
  struct Route {
    std::string method;
    std::string path;
    bool prefix;
    HttpHandler handler;         // set for routes that answer at once
    AsyncHttpHandler answerLater;  // set for routes that answer later
  };
  const Route* match(const std::string& method, const std::string& path) const;
  std::vector<Route> routes_;
};

}  // namespace vendrika::http
