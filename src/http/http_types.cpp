/*
 * Builds HTTP answers and picks the route that gives them. Routes sit in one list in the order
 * they were added; match() walks it, and find(), routeOf() and dispatch() all start from its
 * result.
 */
#include "src/http/http_types.h"

namespace vendrika::http {

HttpResponse HttpResponse::json(int status, const Json& body) {
  return HttpResponse{status, "application/json", body.dump(), {}};
}

HttpResponse HttpResponse::html(int status, std::string body) {
  return HttpResponse{status, "text/html; charset=utf-8", std::move(body), {}};
}

HttpResponse HttpResponse::text(int status, std::string body) {
  return HttpResponse{status, "text/plain; charset=utf-8", std::move(body), {}};
}

HttpResponse HttpResponse::error(int status, const std::string& message) {
  return json(status, Json{{"error", message}});
}

void HttpRouter::add(std::string method, std::string path, HttpHandler handler) {
  routes_.push_back({std::move(method), std::move(path), false, std::move(handler), {}});
}

void HttpRouter::addPrefix(std::string method, std::string prefix, HttpHandler handler) {
  routes_.push_back({std::move(method), std::move(prefix), true, std::move(handler), {}});
}

void HttpRouter::addAsync(std::string method, std::string path, AsyncHttpHandler handler) {
  // handler stays empty here, which is how find() and dispatch() recognise a route that answers
  // later.
  routes_.push_back({std::move(method), std::move(path), false, {}, std::move(handler)});
}

// The pointer refers into routes_, so adding a route can invalidate it.
const HttpRouter::Route* HttpRouter::match(const std::string& method, const std::string& path) const {
  // The first match wins: with /a/ added as a prefix before an exact /a/b for the same method,
  // /a/b goes to the prefix route.
  for (const auto& r : routes_) {
    if (r.method != method) continue;
    // rfind at position 0 tests only the start of the path.
    if (r.prefix ? path.rfind(r.path, 0) == 0 : path == r.path) return &r;
  }
  return nullptr;
}

const HttpHandler* HttpRouter::find(const std::string& method, const std::string& path) const {
  const Route* route = match(method, path);
  return route && route->handler ? &route->handler : nullptr;
}

std::optional<std::string> HttpRouter::routeOf(const std::string& method, const std::string& path) const {
  const Route* route = match(method, path);
  if (!route) return std::nullopt;
  return route->path;
}

bool HttpRouter::dispatch(const HttpRequest& request, const HttpResponder& respond) const {
  const Route* route = match(request.method, request.path);
  if (!route) return false;
  if (route->handler) respond(route->handler(request));
  else route->answerLater(request, respond);
  return true;
}

}  // namespace vendrika::http
