#include "service/store_service.h"

#include "service/add_store.h"
#include "service/change_owner.h"
#include "service/data_cleaning.h"
#include "service/device_pin.h"
#include "service/mpesa_confirmation.h"
#include "service/payment_qr.h"
#include "service/payment_short_code.h"
#include "service/send_email.h"
#include "ui/cloud/store_service_paths.h"

#include <iostream>
#include <memory>

namespace vendrika::service {

namespace {

using http::HttpRequest;
using http::HttpResponse;
using Endpoint = std::function<HttpResponse(StoreServiceContext&, const ServiceCall&)>;

constexpr int64_t kHourMs = 60 * 60 * 1000;

// Every failure becomes an answer: refusals with their own status and text, store failures as
// "try later", anything unforeseen as a plain 500 whose details stay in the server's console.
http::HttpHandler guarded(http::HttpHandler handler) {
  return [handler = std::move(handler)](const HttpRequest& request) {
    try {
      return handler(request);
    } catch (const ServiceError& e) {
      return HttpResponse::error(e.status(), e.what());
    } catch (const cloud::StoreError& e) {
      return HttpResponse::error(503, e.what());
    } catch (const std::exception& e) {
      std::cerr << "store service: " << request.path << ": " << e.what() << '\n';
      return HttpResponse::error(500, "The store service failed; please try again");
    }
  };
}

// An endpoint for signed-in callers with a JSON body.
http::HttpHandler authorized(StoreServiceContext& context, Endpoint endpoint) {
  return guarded([&context, endpoint = std::move(endpoint)](const HttpRequest& request) {
    return endpoint(context, openCall(request, context));
  });
}

}  // namespace

void mountStoreService(http::HttpRouter& router, StoreServiceContext& context) {
  auto mailLimit = std::make_shared<cloud::RateLimit>(context.mailsPerHour, kHourMs);
  auto pinLimit = std::make_shared<cloud::RateLimit>(kTemporaryPinsPerHour, kHourMs);

  router.add("POST", endpoints::addStoreUrl, authorized(context, addStore));
  router.add("POST", endpoints::changeOwnerApiUrl, authorized(context, requestOwnerChange));
  router.add("GET", kConfirmOwnerChangePath,
             guarded([&context](const HttpRequest& request) { return showOwnerChange(context, request); }));
  router.add("POST", kConfirmOwnerChangePath,
             guarded([&context](const HttpRequest& request) { return confirmOwnerChange(context, request); }));
  router.add("POST", endpoints::getMpesaQR, authorized(context, genStoreQrCode));
  router.add("POST", endpoints::setPaymentShortCodeUrl, authorized(context, setPaymentShortCode));
  router.add("POST", endpoints::welcomeUrl,
             authorized(context, [mailLimit](StoreServiceContext& ctx, const ServiceCall& call) {
               return sendEmail(ctx, *mailLimit, call);
             }));
  router.add("POST", endpoints::addUserToDeviceApiUrl,
             authorized(context, [pinLimit](StoreServiceContext& ctx, const ServiceCall& call) {
               return addUserToDevice(ctx, *pinLimit, call);
             }));
  router.add("POST", endpoints::cleanDataUrl, authorized(context, cleanStoreData));
  if (!context.mpesaToken.empty())
    router.addPrefix("POST", kMpesaConfirmationPrefix,
                     guarded([&context](const HttpRequest& request) { return confirmMpesaPayment(context, request); }));
}

}  // namespace vendrika::service
