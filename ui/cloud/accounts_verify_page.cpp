#include "ui/cloud/accounts_verify_page.h"

#include "ui/cloud/plain_page.h"
#include "ui/runtime/router.h"

namespace vendrika::cloud {

namespace {

constexpr std::string_view kTitle = "Verify your email";

http::HttpResponse message(int status, std::string_view text) {
  return plainPage(status, kTitle, [&](runtime::Html& html) { html.el("p", {}, text); });
}

// The answer for a link that cannot be used, or nullopt for a valid one.
std::optional<http::HttpResponse> refusal(LinkTokenState state) {
  switch (state) {
    case LinkTokenState::Valid: return std::nullopt;
    case LinkTokenState::Expired:
      return message(410, "This verification link has expired. A password reset from the sign-in page verifies your "
                          "address as well.");
    case LinkTokenState::Used: return message(410, "This verification link has already been used.");
    case LinkTokenState::Unknown: break;
  }
  return message(404, "This verification link is not valid.");
}

http::HttpResponse show(Accounts& accounts, const http::HttpRequest& request) {
  auto it = request.query.find("token");
  std::string token = it == request.query.end() ? "" : it->second;
  if (auto refused = refusal(accounts.checkVerificationToken(token))) return *refused;
  return plainPage(200, kTitle, [&](runtime::Html& html) {
    html.el("form", {{"method", "post"}, {"action", kEmailVerificationPath}}, [&] {
      html.el("input", {{"type", "hidden"}, {"name", "token"}, {"value", token}});
      html.el("button", {{"type", "submit"}}, "Verify my email address");
    });
  });
}

http::HttpResponse confirm(Accounts& accounts, const http::HttpRequest& request) {
  // The form arrives URL-encoded, like a query.
  auto fields = runtime::Url::parse("/?" + request.body).query;
  if (auto refused = refusal(accounts.verifyEmail(fields["token"]))) return *refused;
  return message(200, "Your email address has been verified.");
}

}  // namespace

void mountEmailVerificationPage(Accounts& accounts, http::HttpRouter& router) {
  std::string path(kEmailVerificationPath);
  router.add("GET", path, [&accounts](const http::HttpRequest& request) { return show(accounts, request); });
  router.add("POST", path, [&accounts](const http::HttpRequest& request) { return confirm(accounts, request); });
}

}  // namespace vendrika::cloud
