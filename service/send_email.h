#pragma once
// /v2/send_email: lets a store member mail someone (the welcome message to a new member). Only
// members of some store may use it, and each account only `mailsPerHour` times an hour, so the
// service cannot be used as an open mail relay.
#include "service/service_call.h"
#include "ui/cloud/rate_limit.h"

namespace vendrika::service {

inline constexpr const char* kDefaultMailSubject = "Vendrika POS";

// The readable text of an HTML message: tags dropped, the common entities decoded.
std::string htmlToText(std::string_view html);

// Body: `email`, `message` (HTML), optional `subject`. Answers {"sent": true}; 429 when the
// account's mails of the last hour reach the limit, which counts them in the same sliding window
// that slows password guessing.
server::HttpResponse sendEmail(StoreServiceContext& context, cloud::RateLimit& limit, const ServiceCall& call);

}  // namespace vendrika::service
