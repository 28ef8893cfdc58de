/*
 * Wires the service's endpoints to the router, wrapping each handler so that what it throws
 * becomes an HTTP answer. Plain endpoints run as guarded, then openCall, then the endpoint; those
 * that answer later get a responder and carry their own catch. The context's settings decide at
 * mounting time which routes exist and which form they take, so changing `daraja`, `workers` or
 * emptying `mpesaToken` afterwards adds or removes no route. The rate limits live in the route
 * handlers and start afresh with each mounting.
 */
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

#include <memory>
#include <optional>
#include <stdexcept>

namespace vendrika::service {

namespace {

using http::HttpRequest;
using http::HttpResponse;
using Endpoint = std::function<HttpResponse(StoreServiceContext&, const ServiceCall&)>;
using LaterEndpoint = std::function<void(StoreServiceContext&, const ServiceCall&, http::HttpResponder)>;

// 60 * 60 * 1000 = 3,600,000 ms, the window given to each rate limit below.
constexpr int64_t kHourMs = 60 * 60 * 1000;

// Every failure becomes an answer (errorAnswer).
http::HttpHandler guarded(http::HttpHandler handler) {
  // The wrapped handler moves into the closure, which the router keeps. The catch takes exceptions
  // of any type, and errorAnswer gets the path along with the exception.
  return [handler = std::move(handler)](const HttpRequest& request) {
    try {
      return handler(request);
    } catch (...) {
      return errorAnswer(std::current_exception(), request.path);
    }
  };
}

// An endpoint for signed-in callers with a JSON body.
http::HttpHandler authorized(StoreServiceContext& context, Endpoint endpoint) {
  // openCall runs inside the guarded handler, so a request it refuses by throwing is answered like
  // any other failure, and the endpoint is not entered.
  return guarded([&context, endpoint = std::move(endpoint)](const HttpRequest& request) {
    return endpoint(context, openCall(request, context));
  });
}

// An endpoint that may answer later, for a service without M-Pesa, where it always answers at
// once: a plain route then.
Endpoint atOnce(LaterEndpoint endpoint) {
  // The responder stores into a local by reference, so the endpoint must call it before returning.
  // An endpoint that returns without answering ends in the logic_error, which the surrounding
  // guarded handler turns into an answer.
  return [endpoint = std::move(endpoint)](StoreServiceContext& context, const ServiceCall& call) {
    std::optional<HttpResponse> answer;
    endpoint(context, call, [&answer](HttpResponse response) { answer = std::move(response); });
    if (!answer) throw std::logic_error("an endpoint answered later without M-Pesa");
    return std::move(*answer);
  };
}

// An endpoint for signed-in callers that may answer later; what it throws before it hands its
// work on is answered at once.
http::AsyncHttpHandler authorizedLater(StoreServiceContext& context, LaterEndpoint endpoint) {
  // `respond` is copied into the endpoint, not moved, because the catch still needs it. An
  // endpoint must therefore not throw once it has answered or handed on its work, or the request
  // would be answered twice.
  return [&context, endpoint = std::move(endpoint)](const HttpRequest& request, http::HttpResponder respond) {
    try {
      endpoint(context, openCall(request, context), respond);
    } catch (...) {
      respond(errorAnswer(std::current_exception(), request.path));
    }
  };
}

}  // namespace

void mountStoreService(http::HttpRouter& router, StoreServiceContext& context) {
  // Checked before the first route is added, so a context with `daraja` but no pool fails at
  // mounting and not during a request.
  if (context.daraja && !context.workers) throw std::logic_error("the M-Pesa client needs the worker pool");
  // Shared pointers, because handlers are stored in copyable std::function objects: every copy of
  // a handler must count against the same limit.
  auto mailLimit = std::make_shared<cloud::RateLimit>(context.mailsPerHour, kHourMs);
  auto pinLimit = std::make_shared<cloud::RateLimit>(kTemporaryPinsPerHour, kHourMs);
  auto proofLimit = std::make_shared<cloud::RateLimit>(kWrongProofsPerHour, kHourMs);

  router.add("POST", endpoints::addStoreUrl, authorized(context, addStore));
  router.add("POST", endpoints::changeOwnerApiUrl, authorized(context, requestOwnerChange));
  // Both confirmation routes use guarded alone: they receive the raw request and no ServiceCall is
  // opened for them. GET shows the change and POST on the same path carries it out.
  router.add("GET", kConfirmOwnerChangePath,
             guarded([&context](const HttpRequest& request) { return showOwnerChange(context, request); }));
  router.add("POST", kConfirmOwnerChangePath,
             guarded([&context](const HttpRequest& request) { return confirmOwnerChange(context, request); }));
  // The endpoints that call M-Pesa answer later, and only when there is an M-Pesa to call.
  const auto addCallingMpesa = [&](const char* path, LaterEndpoint endpoint) {
    // With `daraja` the responder may be called after the handler returns, which needs an async
    // route; without it the same endpoint is adapted by atOnce to a plain one.
    if (context.daraja) router.addAsync("POST", path, authorizedLater(context, std::move(endpoint)));
    else router.add("POST", path, authorized(context, atOnce(std::move(endpoint))));
  };
  addCallingMpesa(endpoints::getMpesaQR, genStoreQrCode);
  addCallingMpesa(endpoints::setPaymentShortCodeUrl, setPaymentShortCode);
  router.add("POST", endpoints::provePaymentShortCodeUrl,
             authorized(context, [proofLimit](StoreServiceContext& ctx, const ServiceCall& call) {
               return provePaymentShortCode(ctx, *proofLimit, call);
             }));
  router.add("POST", endpoints::welcomeUrl,
             authorized(context, [mailLimit](StoreServiceContext& ctx, const ServiceCall& call) {
               return sendEmail(ctx, *mailLimit, call);
             }));
  // Temporary PINs are hashed before they are answered, which takes the worker pool.
  if (context.workers) {
    // Without a pool this route is not registered at all, unlike the M-Pesa endpoints above, which
    // fall back to a plain route.
    router.addAsync("POST", endpoints::addUserToDeviceApiUrl,
                    authorizedLater(context, [pinLimit](StoreServiceContext& ctx, const ServiceCall& call,
                                                        http::HttpResponder respond) {
                      addUserToDevice(ctx, *pinLimit, call, std::move(respond));
                    }));
  }
  router.add("POST", endpoints::cleanDataUrl, authorized(context, cleanStoreData));
  // An empty token leaves both prefixes unregistered. These handlers also get the raw request,
  // without openCall.
  if (!context.mpesaToken.empty()) {
    router.addPrefix("POST", kC2bConfirmationPrefix,
                     guarded([&context](const HttpRequest& request) { return confirmMpesaPayment(context, request); }));
    router.addPrefix("POST", kC2bValidationPrefix,
                     guarded([&context](const HttpRequest& request) { return validateMpesaPayment(context, request); }));
  }
}

}  // namespace vendrika::service
