#pragma once
// The store service: the HTTPS JSON endpoints the UI calls for the operations a device may not
// do on its own (creating a store, changing its owner, payment QR codes, e-mail, temporary
// device PINs, folding old stock history), and the mobile-money confirmation endpoint that
// records payments reaching a store's till. Handlers run on the event thread, one at a time;
// the endpoints that call M-Pesa answer later, from the worker pool.
#include "service/daraja_client.h"
#include "src/http/http_types.h"
#include "ui/cloud/document_store.h"
#include "ui/cloud/id_token.h"
#include "ui/cloud/mail.h"
#include "ui/cloud/wall_clock.h"
#include "ui/runtime/worker_pool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vendrika::service {

struct StoreServiceContext {
  cloud::DocumentStore& store;
  cloud::IdTokens& idTokens;
  cloud::Mailer& mailer;
  std::string publicUrl;   // base address put in e-mailed links, e.g. "https://pos.example.co.ke"
  std::string mpesaToken;  // secret path segment of the confirmation endpoint; empty: endpoint off
  int retentionDays = 90;  // stock and client histories younger than this are kept entry by entry
  cloud::Clock clock = cloud::wallClockMs;
  std::size_t cleaningBatchSize = 200;  // items and clients folded per data-cleaning call
  std::size_t mailsPerHour = 20;        // per store, through /v2/send_email
  runtime::WorkerPool* workers = nullptr;  // runs the calls to M-Pesa; needed with `daraja`
  // The M-Pesa API, shared with the work that calls it; null without its settings, and then
  // payment QR codes are refused and short codes are not registered with M-Pesa.
  std::shared_ptr<DarajaClient> daraja;
};

// Adds every route of the service; whether M-Pesa is called (`daraja`) is read now. `context`
// must outlive the router.
void mountStoreService(http::HttpRouter& router, StoreServiceContext& context);

}  // namespace vendrika::service
