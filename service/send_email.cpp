#include "service/send_email.h"

#include "service/store_access.h"
#include "ui/common/input_checks.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace vendrika::service {

namespace {

bool belongsToAnyStore(cloud::DocumentStore& store, const std::string& email) {
  return !store.query(cloud::Query(kStoresAdmins).where("admins", "array-contains", email).take(1)).empty();
}

}  // namespace

std::string htmlToText(std::string_view html) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&nbsp;", ' '}};
  // Tags that end a line of text.
  static constexpr std::string_view kLineEnds[] = {"br", "/p", "/div", "/li", "/h", "/tr"};
  std::string out;
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '<') {
      const std::size_t end = html.find('>', i);
      const std::string tag = lowerCase(html.substr(i + 1, end == std::string_view::npos ? 0 : end - i - 1));
      for (std::string_view lineEnd : kLineEnds)
        if (tag.rfind(lineEnd, 0) == 0) out += '\n';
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
      i += entity->first.size() - 1;
    }
  }
  return out;
}

server::HttpResponse sendEmail(StoreServiceContext& context, cloud::RateLimit& limit, const ServiceCall& call) {
  const std::string& to = textField(call.body, "email");
  if (!util::validateEmail(to)) invalidField("email");
  const std::string& message = textField(call.body, "message");
  const Json& subjectValue = field(call.body, "subject");
  if (!subjectValue.is_null() && !subjectValue.is_string()) invalidField("subject");
  const std::string subject = text(subjectValue).empty() ? kDefaultMailSubject : text(subjectValue);

  if (!belongsToAnyStore(context.store, call.caller.email))
    throw ServiceError(403, "Only members of a store may send e-mail");
  const int64_t now = context.clock();
  if (!limit.allows(call.caller.uid, now))
    throw ServiceError(429, "Too many e-mails sent from this account. Please try again later.");
  limit.record(call.caller.uid, now);
  try {
    context.mailer.send(cloud::MailMessage{to, subject, htmlToText(message), message});
  } catch (const std::invalid_argument& e) {
    throw ServiceError(400, e.what());
  }
  return server::HttpResponse::json(200, Json{{"sent", true}});
}

}  // namespace vendrika::service
