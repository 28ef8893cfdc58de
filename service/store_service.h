#pragma once
// The store service: the HTTPS JSON endpoints the UI calls for the operations a device may not
// do on its own (creating a store, changing its owner, payment QR codes, e-mail, temporary
// device PINs, folding old stock history), and the mobile-money confirmation endpoint that
// records payments reaching a store's till. Handlers run on the event thread, one at a time.
#include "src/http/http_types.h"
#include "ui/cloud/document_store.h"
#include "ui/cloud/id_token.h"
#include "ui/cloud/mail.h"
#include "ui/cloud/wall_clock.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vendrika::service {

struct StoreServiceContext {
  cloud::DocumentStore& store;
  cloud::IdTokens& idTokens;
  cloud::Mailer& mailer;
  std::string publicUrl;   // base address put in e-mailed links, e.g. "https://pos.example.co.ke"
  std::string mpesaToken;  // secret path segment of the confirmation endpoint; empty: endpoint off
  int retentionDays = 90;  // stock history younger than this is kept entry by entry
  cloud::Clock clock = cloud::wallClockMs;
  std::size_t cleaningBatchSize = 200;  // items folded per data-cleaning call
  std::size_t mailsPerHour = 20;        // per store, through /v2/send_email
};

// Adds every route of the service. `context` must outlive the router.
void mountStoreService(http::HttpRouter& router, StoreServiceContext& context);

}  // namespace vendrika::service
