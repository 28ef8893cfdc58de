/*
 * Serves the verification link in two steps. show() only checks the token and offers a button;
 * confirm() receives the token from the hidden field and makes the change. Both turn the token's
 * state into a page through the same refusal texts.
 */
#include "ui/cloud/accounts_verify_page.h"

#include "ui/cloud/link_page.h"
#include "ui/cloud/plain_page.h"

namespace vendrika::cloud {

namespace {

constexpr LinkRefusals kRefusals{
    "Verify your email",
    "This verification link has expired. A password reset from the sign-in page verifies your address as well.",
    "This verification link has already been used.", "This verification link is not valid."};

// Must stay free of changes, because merely opening the link runs it.
http::HttpResponse show(Accounts& accounts, const http::HttpRequest& request) {
  const std::string token = linkToken(request);
  if (auto refused = linkRefusal(accounts.checkVerificationToken(token), kRefusals)) return *refused;
  return plainPage(200, kRefusals.title, [&](runtime::Html& html) {
    html.el("form", {{"method", "post"}, {"action", kEmailVerificationPath}}, [&] {
      html.el("input", {{"type", "hidden"}, {"name", "token"}, {"value", token}});
      html.el("button", {{"type", "submit"}}, "Verify my email address");
    });
  });
}

// There is no separate check first: verifyEmail() reports the token's state itself, and the
// success page is sent only when that state yields no refusal.
http::HttpResponse confirm(Accounts& accounts, const http::HttpRequest& request) {
  auto fields = formFields(request);
  if (auto refused = linkRefusal(accounts.verifyEmail(fields["token"]), kRefusals)) return *refused;
  return linkMessage(200, kRefusals, "Your email address has been verified.");
}

}  // namespace

void mountEmailVerificationPage(Accounts& accounts, http::HttpRouter& router) {
  mountLinkPage(router, kEmailVerificationPath, accounts, show, confirm);
}

}  // namespace vendrika::cloud
