/*
 * The steps shared by the endpoints: openCall turns a request into a verified caller and a JSON
 * object, the field readers take checked values out of it, and errorAnswer turns whatever was
 * thrown into a response. Refusals travel as exceptions, so endpoints need no error returns.
 * callDaraja carries the same scheme over to work on another thread, where a throw could not reach
 * the endpoint's caller.
 */
#include "service/service_call.h"

#include <cctype>
#include <cmath>
#include <iostream>

namespace vendrika::service {

namespace {
constexpr std::string_view kBearer = "Bearer ";
}

// The token is checked before the body is parsed, so a caller without a valid one gets 401
// whatever was sent.
ServiceCall openCall(const http::HttpRequest& request, const StoreServiceContext& context) {
  const std::string authorization = request.header("authorization");
  // Position 0 makes this a prefix test: the scheme must open the header, spelled exactly so and
  // followed by a space.
  if (authorization.rfind(kBearer, 0) != 0) throw ServiceError(401, "Missing Authorization bearer token");
  const auto claims = context.idTokens.verify(authorization.substr(kBearer.size()), context.clock());
  // A valid token without an email is refused too, so Caller always has an address.
  if (!claims || claims->email.empty()) throw ServiceError(401, "Invalid or expired ID token");

  // With exceptions switched off, bad JSON yields a discarded value, which the next line tests.
  Json body = Json::parse(request.body, nullptr, false);
  if (body.is_discarded()) throw ServiceError(400, "The request body is not valid JSON");
  if (!body.is_object()) throw ServiceError(400, "The request body must be a JSON object");
  return ServiceCall{Caller{claims->uid, lowerCase(claims->email)}, std::move(body)};
}

void invalidField(std::string_view name) {
  throw ServiceError(400, "Missing or invalid field: " + std::string(name));
}

// Returns a reference into the record, not a copy, so the record must outlive its use. Work that
// runs later has to capture its own string.
const std::string& textField(const Json& record, std::string_view name) {
  const Json& value = field(record, name);
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) invalidField(name);
  return value.get_ref<const std::string&>();
}

// The limit is in characters, and the check for missing or empty text comes first with its own
// message.
const std::string& textField(const Json& record, std::string_view name, std::size_t maxLength) {
  const std::string& value = textField(record, name);
  if (characterCount(value) > maxLength)
    throw ServiceError(400, "Field " + std::string(name) + " is too long: at most " + std::to_string(maxLength) +
                                " characters");
  return value;
}

double numberField(const Json& record, std::string_view name) {
  const Json& value = field(record, name);
  // The type is tested first, since get<double>() throws the JSON library's own error on text.
  if (!value.is_number() || !std::isfinite(value.get<double>())) invalidField(name);
  return value.get<double>();
}

const Json& objectField(const Json& record, std::string_view name) {
  const Json& value = field(record, name);
  if (!value.is_object()) invalidField(name);
  return value;
}

// Rethrows to sort the error by type, so the pointer must not be null. The specific types have to
// stand before std::exception: ServiceError derives from it, and would otherwise lose its status
// and become a 500.
http::HttpResponse errorAnswer(const std::exception_ptr& error, std::string_view where) {
  try {
    std::rethrow_exception(error);
  } catch (const ServiceError& e) {
    return http::HttpResponse::error(e.status(), e.what());
  } catch (const DarajaError& e) {
    return http::HttpResponse::error(e.status(), e.what());
  } catch (const cloud::StoreError& e) {
    return http::HttpResponse::error(503, e.what());
  } catch (const std::exception& e) {
    // The details go only to the console; control then falls through to the general 500 below.
    std::cerr << "store service: " << where << ": " << e.what() << '\n';
  } catch (...) {
    std::cerr << "store service: " << where << ": an unknown failure\n";
  }
  return http::HttpResponse::error(500, "The store service failed; please try again");
}

// context.daraja must be set, as it is dereferenced on the worker without a test; callers check it
// first.
void callDaraja(StoreServiceContext& context, runtime::WorkOwner owner,
                std::function<http::HttpResponse(DarajaClient&)> call, http::HttpResponder respond) {
  context.workers->run<http::HttpResponse>(
      std::move(owner), runtime::WorkKind::Long,
      [daraja = context.daraja, call = std::move(call)] { return call(*daraja); },
      [respond = std::move(respond)](runtime::WorkResult<http::HttpResponse> result) {
        // An exception thrown by `call` arrives here as the result's error, so the responder is
        // called on success and failure alike.
        respond(result.ok() ? std::move(result.value()) : errorAnswer(result.error(), "M-Pesa"));
      });
}

}  // namespace vendrika::service
