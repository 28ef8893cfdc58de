/*
 * Serves the form for a new password and takes its submission. show() checks the token from the
 * link and hides it in the form; save() reads it back and checks it again, since it may have
 * lapsed or been used in between. Refusals and bad input are answered at once, while a reset that
 * has started is answered later from its callback. The registered handlers hold a reference to the
 * accounts object, which must therefore outlive the routes.
 */
#include "ui/cloud/accounts_reset_page.h"

#include "ui/cloud/link_page.h"
#include "ui/cloud/plain_page.h"

#include <iostream>

namespace vendrika::cloud {

namespace {

// The texts are matched by position: the title, then the expired, the used and the invalid link.
constexpr LinkRefusals kRefusals{
    "Reset your password",
    "This password reset link has expired. Ask for a new one from the sign-in page.",
    "This password reset link has already been used. Ask for a new one from the sign-in page.",
    "This password reset link is not valid. Ask for a new one from the sign-in page."};

// An empty error gives the first showing with status 200. Otherwise the same form returns as a 400
// with the error above it, still carrying the token so the visitor can try again.
http::HttpResponse form(const std::string& token, const std::string& error) {
  return plainPage(error.empty() ? 200 : 400, kRefusals.title, [&](runtime::Html& html) {
    if (!error.empty()) html.el("p", {{"class", "error"}}, error);
    html.el("form", {{"method", "post"}, {"action", kPasswordResetPath}}, [&] {
      html.el("input", {{"type", "hidden"}, {"name", "token"}, {"value", token}});
      html.el("label", {{"for", "password"}}, "New password");
      // The browser alone applies these length limits; a POST made without the form skips them.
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

// Answers once the new password is stored and every open session of the account has been
// signed out, so the page never says "changed" for a change that did not happen.
void save(Accounts& accounts, const http::HttpRequest& request, const http::HttpResponder& respond) {
  auto fields = formFields(request);
  const std::string& token = fields["token"];
  if (auto refused = linkRefusal(accounts.checkResetToken(token), kRefusals)) return respond(*refused);
  // Compared before resetPassword() is called, so a typing slip starts no reset.
  if (fields["password"] != fields["confirm"]) return respond(form(token, "The passwords do not match."));
  LinkTokenState state;
  try {
    // The responder is captured by value because save() can return before the callback runs.
    state = accounts.resetPassword(token, fields["password"], [respond](runtime::WorkResult<LinkTokenState> result) {
      try {
        // The state is judged once more, as another request may have used the link meanwhile.
        // value() is read inside the try so that an exception from it becomes a 503 instead of a
        // success page.
        if (auto refused = linkRefusal(result.value(), kRefusals)) return respond(*refused);
      } catch (const std::exception& e) {
        std::cerr << "password reset failed: " << e.what() << '\n';
        return respond(linkMessage(503, kRefusals, "Your password could not be changed. Please try again."));
      }
      respond(linkMessage(200, kRefusals, "Your password has been changed. You can now sign in with your new password."));
    });
  } catch (const AuthError& e) {
    return respond(form(token, e.what()));
  }
  // Only a refusal is answered here. In the other case the reply belongs to the callback, and
  // sending one here too would answer the request twice.
  if (auto refused = linkRefusal(state, kRefusals)) respond(*refused);
}

}  // namespace

void mountPasswordResetPage(Accounts& accounts, http::HttpRouter& router) {
  router.add("GET", std::string(kPasswordResetPath),
             [&accounts](const http::HttpRequest& request) { return show(accounts, request); });
  router.addAsync("POST", std::string(kPasswordResetPath),
                  [&accounts](const http::HttpRequest& request, http::HttpResponder respond) {
                    save(accounts, request, respond);
                  });
}

}  // namespace vendrika::cloud
