#include "service/service_call.h"

#include <cctype>
#include <cmath>

namespace vendrika::service {

namespace {
constexpr std::string_view kBearer = "Bearer ";
}

ServiceCall openCall(const http::HttpRequest& request, const StoreServiceContext& context) {
  const std::string authorization = request.header("authorization");
  if (authorization.rfind(kBearer, 0) != 0) throw ServiceError(401, "Missing Authorization bearer token");
  const auto claims = context.idTokens.verify(authorization.substr(kBearer.size()), context.clock());
  if (!claims || claims->email.empty()) throw ServiceError(401, "Invalid or expired ID token");

  Json body = Json::parse(request.body, nullptr, false);
  if (body.is_discarded()) throw ServiceError(400, "The request body is not valid JSON");
  if (!body.is_object()) throw ServiceError(400, "The request body must be a JSON object");
  return ServiceCall{Caller{claims->uid, lowerCase(claims->email)}, std::move(body)};
}

void invalidField(std::string_view name) {
  throw ServiceError(400, "Missing or invalid field: " + std::string(name));
}

const std::string& textField(const Json& record, std::string_view name) {
  const Json& value = field(record, name);
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) invalidField(name);
  return value.get_ref<const std::string&>();
}

const std::string& textField(const Json& record, std::string_view name, std::size_t maxLength) {
  const std::string& value = textField(record, name);
  if (characterCount(value) > maxLength)
    throw ServiceError(400, "Field " + std::string(name) + " is too long: at most " + std::to_string(maxLength) +
                                " characters");
  return value;
}

double numberField(const Json& record, std::string_view name) {
  const Json& value = field(record, name);
  if (!value.is_number() || !std::isfinite(value.get<double>())) invalidField(name);
  return value.get<double>();
}

const Json& objectField(const Json& record, std::string_view name) {
  const Json& value = field(record, name);
  if (!value.is_object()) invalidField(name);
  return value;
}


}  // namespace vendrika::service
