/*
 * Composes the two account mails. The public functions only supply a subject, an intro and a
 * closing; linkMail() sets them around the link and returns one message whose plain text and HTML
 * carry the same sentences, so a change to the shared wording is made in one place but in both
 * bodies.
 */
#include "ui/cloud/accounts_mail.h"

#include "ui/runtime/html.h"

namespace vendrika::cloud {

namespace {

// "Hello," the intro, the link, the closing and the signature, as text and as HTML.
MailMessage linkMail(const std::string& address, const std::string& subject, const std::string& intro,
                     const std::string& link, const std::string& closing) {
  runtime::Html html;
  html.el("p", {}, "Hello,").el("p", {}, intro);
  // The address is the visible text as well as the target, so a reader can still copy it by hand.
  html.el("p", {}, [&] { html.el("a", {{"href", link}}, link); });
  html.el("p", {}, closing).el("p", {}, "Thanks,").el("p", {}, "Your Vendrika team");
  return {address, subject,
          "Hello,\n\n" + intro + "\n\n" + link + "\n\n" + closing + "\n\nThanks,\n\nYour Vendrika team\n",
          html.take()};
}

}  // namespace

// The hour is only wording here, so a change to the lifetime of reset tokens needs a change to
// this sentence too.
MailMessage passwordResetMail(const std::string& address, const std::string& link) {
  return linkMail(address, "Reset your password for Vendrika",
                  "Follow this link to reset your Vendrika password for your " + address + " account.", link,
                  "The link works once, within one hour. If you didn't ask to reset your password, you can ignore "
                  "this email.");
}

MailMessage emailVerificationMail(const std::string& address, const std::string& link) {
  return linkMail(address, "Verify your email for Vendrika",
                  "Follow this link to verify your email address " + address + " for Vendrika.", link,
                  "The link works once, within seven days. If you didn't ask to register with Vendrika, you can "
                  "ignore this email.");
}

}  // namespace vendrika::cloud
