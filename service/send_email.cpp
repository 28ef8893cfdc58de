/*
 * Builds and sends one mail to a person of a store on behalf of a member. sendEmail checks the
 * fields, then the caller's and the recipient's ties to the store, then builds either the welcome
 * or the caller's plain message, and only then consults the store's hourly limit. A message that
 * cannot be built therefore uses up none of the limit. Caller text passes through htmlToText and
 * is sent without an HTML part.
 */
#include "service/send_email.h"

#include "service/store_access.h"
#include "ui/cloud/accounts.h"
#include "ui/common/input_checks.h"
#include "ui/runtime/html.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace vendrika::service {

namespace {

constexpr std::size_t kMaxStoreIdLength = 200;
constexpr std::size_t kMaxEmailLength = 254;

// The service's welcome to a member just added, in text and HTML, with the link that opens the
// sign-in for the address (its registration while no account uses it). The store opens for the
// address only once its account verified it, so the welcome says how.
cloud::MailMessage memberWelcome(const StoreServiceContext& context, const std::string& to,
                                 const std::string& storeName, const std::string& addedBy) {
  // Whether the address has an account decides the link, the invitation and the verification hint
  // together, so the three agree with each other.
  const cloud::AddressAccount account = cloud::accountOfAddress(context.store, to);
  const std::string link = cloud::signInLink(context.publicUrl, to, !account.exists);
  const std::string added = "You have been added as a member of the store " + storeName + " by " + addedBy + ".";
  const std::string open = account.exists
                               ? "Sign in to Vendrika POS with this email address to start working with the store:"
                               : "Register this email address with Vendrika POS to start working with the store:";
  // Stays empty for a verified address, and both versions of the mail then leave the paragraph
  // out.
  std::string verify;
  if (!account.verified)
    verify = account.exists ? "The store opens once you verify this address: follow the link we mailed to you when "
                              "you registered; after signing in you can have it sent again."
                            : "After registering, follow the link we mail you to verify the address: the store "
                              "opens once it is verified.";
  const std::string ignore = "If you did not expect this, you can ignore this email.";
  runtime::Html html;
  html.el("p", {}, "Hello,").el("p", {}, added);
  // The lambda fills the paragraph with plain text followed by the link, whose visible text is the
  // address itself.
  html.el("p", {}, [&] {
    html.text(open + " ");
    html.el("a", {{"href", link}}, link);
  });
  if (!verify.empty()) html.el("p", {}, verify);
  html.el("p", {}, ignore).el("p", {}, "Your Vendrika team");
  // The text version reuses the same sentences as the HTML, so a change of wording reaches both.
  std::string text = "Hello,\n\n" + added + "\n\n" + open + "\n" + link + "\n\n";
  if (!verify.empty()) text += verify + "\n\n";
  text += ignore + "\n\nYour Vendrika team\n";
  return {to, "Welcome to Vendrika POS", std::move(text), html.take()};
}

// A message of the caller's: its text alone, markup reduced to what it reads.
cloud::MailMessage plainMessage(const std::string& to, const ServiceCall& call) {
  const std::string& message = textField(call.body, "message", kMaxMailMessageLength);
  const Json& subjectValue = field(call.body, "subject");
  // A missing subject is allowed, but a number or an object is refused rather than replaced by the
  // default.
  if (!subjectValue.is_null() && !subjectValue.is_string()) invalidField("subject");
  // An empty subject must be caught here, since textField would refuse it instead of falling back
  // to the default.
  const std::string subject =
      text(subjectValue).empty() ? kDefaultMailSubject : textField(call.body, "subject", kMaxMailSubjectLength);
  // One line: a line break would let the subject add headers of its own.
  if (std::any_of(subject.begin(), subject.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
    invalidField("subject");
  return {to, subject, htmlToText(message), std::nullopt};
}

}  // namespace

// Makes one pass over the text, so decoded characters are never read again: "&amp;lt;" becomes
// "&lt;", not "<". For example, "a<br>b &lt;c&gt;" becomes "a", a line break and "b <c>". Entities
// outside the table stay as written.
std::string htmlToText(std::string_view html) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&nbsp;", ' '}};
  // Tags that end a line of text.
  static constexpr std::string_view kLineEnds[] = {"br", "/p", "/div", "/li", "/h", "/tr"};
  std::string out;
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '<') {
      const std::size_t end = html.find('>', i);
      // Lower case, so that <BR> counts as <br>. With no closing '>' the tag is taken as empty.
      const std::string tag = lowerCase(html.substr(i + 1, end == std::string_view::npos ? 0 : end - i - 1));
      // Compares beginnings, so "br" also covers "br/" and "/h" covers the ends of all heading
      // levels.
      for (std::string_view lineEnd : kLineEnds)
        if (tag.rfind(lineEnd, 0) == 0) out += '\n';
      // An unclosed '<' ends the text: everything after it is dropped.
      if (end == std::string_view::npos) break;
      i = end;
      continue;
    }
    const auto entity = std::find_if(std::begin(kEntities), std::end(kEntities),
                                     [&](const auto& e) { return html.substr(i, e.first.size()) == e.first; });
    if (entity == std::end(kEntities)) {
      out += html[i];
    } else {
      out += entity->second;
      // One less than the entity's length, because the loop adds the last step.
      i += entity->first.size() - 1;
    }
  }
  return out;
}

http::HttpResponse sendEmail(StoreServiceContext& context, cloud::RateLimit& limit, const ServiceCall& call) {
  const std::string& storeId = textField(call.body, "storeID", kMaxStoreIdLength);
  const std::string& to = textField(call.body, "email", kMaxEmailLength);
  if (!util::validateEmail(to)) invalidField("email");
  const Json& templateName = field(call.body, "template");
  // Anything but the one known name is refused, so a mistyped template is not sent as a plain
  // message.
  if (!templateName.is_null() && templateName != kMemberWelcomeTemplate) invalidField("template");

  const Json storeAdmins = memberStore(context, storeId, call.caller);
  // The owner is tested separately from the members; either tie is enough to receive mail.
  if (!isMember(storeAdmins, to) && !isOwner(storeAdmins, to))
    throw ServiceError(403, "Mail goes only to the members of this store");
  cloud::MailMessage mail = templateName.is_null()
                                ? plainMessage(lowerCase(to), call)
                                : memberWelcome(context, lowerCase(to), text(storeAdmins, "name"), call.caller.email);

  const int64_t now = context.clock();
  // The limit is counted per store, so all its members share it.
  if (!limit.allows(storeId, now))
    throw ServiceError(429, "Too many e-mails sent for this store. Please try again later.");
  // Recorded before sending, so an attempt that fails in the mailer counts as well.
  limit.record(storeId, now);
  try {
    context.mailer.send(mail);
  } catch (const std::invalid_argument& e) {
    // Only a message the mailer rejects as invalid becomes a 400; other failures pass on to the
    // caller of this function.
    throw ServiceError(400, e.what());
  }
  return http::HttpResponse::json(200, Json{{"sent", true}});
}

}  // namespace vendrika::service
