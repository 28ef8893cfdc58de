/*
 * Turns form requests and link states into plain HTML responses, and binds one path's GET and POST
 * to two handlers that share the same accounts object.
 */
#include "ui/cloud/link_page.h"

#include "ui/cloud/plain_page.h"
#include "ui/runtime/router.h"

namespace vendrika::cloud {

http::HttpResponse linkMessage(int status, const LinkRefusals& texts, std::string_view text) {
  return plainPage(status, texts.title, [&](runtime::Html& html) { html.el("p", {}, text); });
}

std::optional<http::HttpResponse> linkRefusal(LinkTokenState state, const LinkRefusals& texts) {
  switch (state) {
    case LinkTokenState::Valid: return std::nullopt;
    case LinkTokenState::Expired: return linkMessage(410, texts, texts.expired);
    case LinkTokenState::Used: return linkMessage(410, texts, texts.used);
    // Unknown leaves the switch for the 404 below, while expired and used links answer 410.
    case LinkTokenState::Unknown: break;
  }
  return linkMessage(404, texts, texts.unknown);
}

std::map<std::string, std::string> formFields(const http::HttpRequest& request) {
  // The "/?" prefix makes the body the query part of a URL, so the URL parser does the decoding.
  return runtime::Url::parse("/?" + request.body).query;
}

std::string linkToken(const http::HttpRequest& request) {
  auto it = request.query.find("token");
  // A missing token and an empty one look the same to the caller.
  return it == request.query.end() ? "" : it->second;
}

void mountLinkPage(http::HttpRouter& router, std::string_view path, Accounts& accounts, LinkPageHandler show,
                   LinkPageHandler act) {
  // The routes hold accounts by reference, so it must outlive them; path is copied.
  router.add("GET", std::string(path),
             [&accounts, show = std::move(show)](const http::HttpRequest& request) { return show(accounts, request); });
  router.add("POST", std::string(path),
             [&accounts, act = std::move(act)](const http::HttpRequest& request) { return act(accounts, request); });
}

}  // namespace vendrika::cloud
