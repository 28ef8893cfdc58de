#include "ui/cloud/accounts_reset_page.h"

#include "ui/cloud/plain_page.h"
#include "ui/runtime/router.h"

#include <iostream>

namespace vendrika::cloud {

namespace {

constexpr std::string_view kTitle = "Reset your password";

http::HttpResponse form(const std::string& token, const std::string& error) {
  return plainPage(error.empty() ? 200 : 400, kTitle, [&](runtime::Html& html) {
    if (!error.empty()) html.el("p", {{"class", "error"}}, error);
    html.el("form", {{"method", "post"}, {"action", kPasswordResetPath}}, [&] {
      html.el("input", {{"type", "hidden"}, {"name", "token"}, {"value", token}});
      html.el("label", {{"for", "password"}}, "New password");
      html.el("input", {{"id", "password"}, {"name", "password"}, {"type", "password"},
                        {"autocomplete", "new-password"}, {"minlength", std::to_string(kMinPasswordLength)},
                        {"maxlength", std::to_string(kMaxPasswordLength)},
                        runtime::Attr::flag("required", true)});
      html.el("label", {{"for", "confirm"}}, "Confirm new password");
      html.el("input", {{"id", "confirm"}, {"name", "confirm"}, {"type", "password"},
                        {"autocomplete", "new-password"}, {"maxlength", std::to_string(kMaxPasswordLength)},
                        runtime::Attr::flag("required", true)});
      html.el("button", {{"type", "submit"}}, "Save");
    });
  });
}

http::HttpResponse message(int status, std::string_view text) {
  return plainPage(status, kTitle, [&](runtime::Html& html) { html.el("p", {}, text); });
}

// The answer for a link that cannot be used, or nullopt for a valid one.
std::optional<http::HttpResponse> refusal(LinkTokenState state) {
  switch (state) {
    case LinkTokenState::Valid: return std::nullopt;
    case LinkTokenState::Expired:
      return message(410, "This password reset link has expired. Ask for a new one from the sign-in page.");
    case LinkTokenState::Used:
      return message(410, "This password reset link has already been used. Ask for a new one from the sign-in page.");
    case LinkTokenState::Unknown: break;
  }
  return message(404, "This password reset link is not valid. Ask for a new one from the sign-in page.");
}

http::HttpResponse show(Accounts& accounts, const http::HttpRequest& request) {
  auto it = request.query.find("token");
  std::string token = it == request.query.end() ? "" : it->second;
  if (auto refused = refusal(accounts.checkResetToken(token))) return *refused;
  return form(token, "");
}

http::HttpResponse save(Accounts& accounts, const http::HttpRequest& request) {
  // The form arrives URL-encoded, like a query.
  auto fields = runtime::Url::parse("/?" + request.body).query;
  const std::string& token = fields["token"];
  if (auto refused = refusal(accounts.checkResetToken(token))) return *refused;
  if (fields["password"] != fields["confirm"]) return form(token, "The passwords do not match.");
  try {
    // The new password is hashed on a worker; its end is only logged, as this answer cannot wait.
    // Nothing but a failing store can stop it now, the token being held for it.
    auto logFailure = [](runtime::WorkResult<LinkTokenState> result) {
      try {
        result.value();
      } catch (const std::exception& e) {
        std::cerr << "password reset failed: " << e.what() << '\n';
      }
    };
    if (auto refused = refusal(accounts.resetPassword(token, fields["password"], logFailure))) return *refused;
  } catch (const AuthError& e) {
    return form(token, e.what());
  }
  return message(200, "Your password has been changed. You can now sign in with your new password.");
}

}  // namespace

void mountPasswordResetPage(Accounts& accounts, http::HttpRouter& router) {
  std::string path(kPasswordResetPath);
  router.add("GET", path, [&accounts](const http::HttpRequest& request) { return show(accounts, request); });
  router.add("POST", path, [&accounts](const http::HttpRequest& request) { return save(accounts, request); });
}

}  // namespace vendrika::cloud
