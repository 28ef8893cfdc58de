#pragma once
// What every authenticated endpoint does first: prove the caller (a signed ID token in the
// Authorization header) and read the JSON body, refusing anything malformed with a status and a
// message the caller can show.
#include "service/store_service.h"
#include "ui/common/plain_text.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vendrika::service {

// A refusal: the HTTP status and the text of the {"error": ...} answer.
class ServiceError : public std::runtime_error {
 public:
  ServiceError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

struct Caller {
  std::string uid;
  std::string email;  // lower case
};

struct ServiceCall {
  Caller caller;
  Json body;  // always an object
};

// 401 without a genuine, unexpired bearer token; 400 unless the body is a JSON object.
ServiceCall openCall(const http::HttpRequest& request, const StoreServiceContext& context);

// Field readers that refuse with 400 "Missing or invalid field: <name>".
const std::string& textField(const Json& record, std::string_view name);  // non-empty text
// The same, refusing text of more than `maxLength` characters with 400 "Field <name> is too
// long: at most <maxLength> characters".
const std::string& textField(const Json& record, std::string_view name, std::size_t maxLength);
double numberField(const Json& record, std::string_view name);            // finite number
const Json& objectField(const Json& record, std::string_view name);
[[noreturn]] void invalidField(std::string_view name);

// The answer to a call that failed: a refusal (ServiceError, DarajaError) with its own status
// and text, a store failure as 503 "try later", anything unforeseen as a plain 500 whose details
// go to the server's console under `where`.
http::HttpResponse errorAnswer(const std::exception_ptr& error, std::string_view where);

// Runs `call` on the worker pool, since it waits on M-Pesa, and answers through `respond` on the
// event thread with the answer it built, or with errorAnswer of the failure it ended in.
// `call` runs on a worker thread: it works with what it captured, never with the store.
void callDaraja(StoreServiceContext& context, runtime::WorkOwner owner,
                std::function<http::HttpResponse(DarajaClient&)> call, http::HttpResponder respond);

using util::characterCount;
using util::lowerCase;

}  // namespace vendrika::service
