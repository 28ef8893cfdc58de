#include "ui/cloud/accounts_reset_page.h"

#include "ui/cloud/link_page.h"
#include "ui/cloud/plain_page.h"

#include <iostream>

namespace vendrika::cloud {

namespace {

constexpr LinkRefusals kRefusals{
    "Reset your password",
    "This password reset link has expired. Ask for a new one from the sign-in page.",
    "This password reset link has already been used. Ask for a new one from the sign-in page.",
    "This password reset link is not valid. Ask for a new one from the sign-in page."};

http::HttpResponse form(const std::string& token, const std::string& error) {
  return plainPage(error.empty() ? 200 : 400, kRefusals.title, [&](runtime::Html& html) {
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

http::HttpResponse show(Accounts& accounts, const http::HttpRequest& request) {
  const std::string token = linkToken(request);
  if (auto refused = linkRefusal(accounts.checkResetToken(token), kRefusals)) return *refused;
  return form(token, "");
}

http::HttpResponse save(Accounts& accounts, const http::HttpRequest& request) {
  auto fields = formFields(request);
  const std::string& token = fields["token"];
  if (auto refused = linkRefusal(accounts.checkResetToken(token), kRefusals)) return *refused;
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
    if (auto refused = linkRefusal(accounts.resetPassword(token, fields["password"], logFailure), kRefusals))
      return *refused;
  } catch (const AuthError& e) {
    return form(token, e.what());
  }
  return linkMessage(200, kRefusals, "Your password has been changed. You can now sign in with your new password.");
}

}  // namespace

void mountPasswordResetPage(Accounts& accounts, http::HttpRouter& router) {
  mountLinkPage(router, kPasswordResetPath, accounts, show, save);
}

}  // namespace vendrika::cloud
