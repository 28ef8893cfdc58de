#pragma once
// /v2/send_email: lets a store member mail the people of that store (the welcome message to a
// member just added). The recipient must be a member, or the owner, of the store the body
// names, and the caller a member acting for it; the content is plain text or one of the
// service's own templates, never markup chosen by the caller; and each store may send only
// `mailsPerHour` messages an hour. So the service is neither a relay nor a phishing tool.
#include "service/service_call.h"
#include "ui/cloud/rate_limit.h"

namespace vendrika::service {

inline constexpr const char* kDefaultMailSubject = "Vendrika POS";
// The welcome to a member just added, naming the store and the member who added them.
inline constexpr const char* kMemberWelcomeTemplate = "memberWelcome";
constexpr std::size_t kMaxMailSubjectLength = 200;
constexpr std::size_t kMaxMailMessageLength = 5000;

// The readable text of an HTML message: tags dropped, the common entities decoded.
std::string htmlToText(std::string_view html);

// Body: `storeID`, `email`, and either `template` (kMemberWelcomeTemplate) or `message` (plain
// text; markup in it is reduced to its text), with an optional `subject` for a message. Answers
// {"sent": true}; 403 for a recipient outside the store, 429 when the store's mails of the last
// hour reach the limit.
http::HttpResponse sendEmail(StoreServiceContext& context, cloud::RateLimit& limit, const ServiceCall& call);

}  // namespace vendrika::service
