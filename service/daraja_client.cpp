/*
 * Calls M-Pesa's Daraja API through libcurl. Both public operations go through post, which takes a
 * bearer token from accessToken, sends the JSON with exchange and lets checked turn a refusal into
 * a DarajaError. They then read the result code inside the answer, because a successful HTTP
 * status alone does not mean the request was carried out. The cached token and its expiry are
 * shared between calls under tokenMutex_, while each exchange has a curl handle of its own.
 */
#include "service/daraja_client.h"

#include "ui/common/base64.h"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <vector>

namespace vendrika::service {

namespace {

// 1,048,576 bytes; an answer that would grow past this is given up as a failed transfer.
constexpr std::size_t kMaxAnswerBytes = 1 << 20;
// A token is renewed this long before Daraja says it runs out, so none expires on the way.
constexpr auto kTokenMargin = std::chrono::seconds(60);
constexpr std::size_t kMaxShownText = 200;

struct Reply {
  long status = 0;
  Json body;  // discarded when the answer was no JSON
};

// libcurl hands over the answer in pieces, and this appends each one. Returning less than it was
// given makes curl_easy_perform fail, which exchange reports as a 502.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  auto* answer = static_cast<std::string*>(out);
  if (answer->size() + size * count > kMaxAnswerBytes) return 0;  // ends the transfer
  answer->append(data, size * count);
  return size * count;
}

// `what` followed by Daraja's reason, cut to a length a toast can show.
std::string shown(const std::string& what, std::string reason) {
  // Counted in bytes: a reason of 250 is shown as its first 200 followed by three dots.
  if (reason.size() > kMaxShownText) reason = reason.substr(0, kMaxShownText) + "...";
  return reason.empty() ? what : what + ": " + reason;
}

// Borrowed pointers, so both strings must outlive the exchange. A null user means that no Basic
// authentication is sent.
struct Credentials {
  const std::string* user = nullptr;
  const std::string* password = nullptr;
};

// One exchange with Daraja; `body` present means POST of JSON. Throws DarajaError when no
// answer came.
Reply exchange(const DarajaSettings& settings, const std::string& path, const std::optional<std::string>& body,
               const std::string& bearer, Credentials basic = {}) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw DarajaError(502, "M-Pesa could not be called");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
  std::vector<std::string> lines{"Accept: application/json"};
  if (body) lines.push_back("Content-Type: application/json");
  if (!bearer.empty()) lines.push_back("Authorization: Bearer " + bearer);
  // Appending returns the head of the list. The pointer is released first, because reset would
  // otherwise free the very list that was just extended.
  for (const std::string& line : lines) headers.reset(curl_slist_append(headers.release(), line.c_str()));

  const std::string url = settings.url + path;
  std::string answer;
  char error[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // Setting the post fields is what makes the request a POST; without them it is a GET. libcurl
  // does not copy this data, so the body has to stay alive until the transfer ends.
  if (body) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  if (basic.user) {
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(c, CURLOPT_USERNAME, basic.user->c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, basic.password->c_str());
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
  // Keeps libcurl from using signals for its timeouts, which is not safe to do in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, settings.totalTimeoutMs);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  const CURLcode code = curl_easy_perform(c);
  if (code == CURLE_OPERATION_TIMEDOUT) throw DarajaError(504, "M-Pesa did not answer in time; please try again");
  // The error buffer starts empty and libcurl does not fill it for every failure, so the general
  // text for the code stands in.
  if (code != CURLE_OK)
    throw DarajaError(502, std::string("M-Pesa could not be reached: ") + (error[0] ? error : curl_easy_strerror(code)));
  Reply reply;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  // Parsing without exceptions: text that is not JSON gives a discarded value, which checked looks
  // for.
  reply.body = Json::parse(answer, nullptr, false);
  return reply;
}

// The answer's JSON object, or a DarajaError that says what went wrong.
Json checked(const Reply& reply) {
  const bool object = !reply.body.is_discarded() && reply.body.is_object();
  // The status is judged before the body, so an HTML page sent with a 503 is reported by its
  // status and not as unreadable JSON.
  if (reply.status < 200 || reply.status >= 300) {
    const std::string message = object ? text(reply.body, "errorMessage") : "";
    if (!message.empty()) {
      const std::string code = text(reply.body, "errorCode");
      throw DarajaError(502, shown("M-Pesa refused the request", message + (code.empty() ? "" : " (" + code + ")")));
    }
    throw DarajaError(502, "M-Pesa answered with status " + std::to_string(reply.status));
  }
  if (!object) throw DarajaError(502, "M-Pesa gave an answer that could not be read");
  return reply.body;
}

// Daraja writes `expires_in` as text ("3599"); a number is read too.
std::chrono::seconds lifetimeOf(const Json& answer) {
  const Json& value = field(answer, "expires_in");
  return std::chrono::seconds(static_cast<long long>(num(value)));
}

}  // namespace

// Trailing slashes are dropped from the address because the paths added to it begin with one.
DarajaClient::DarajaClient(DarajaSettings settings) : settings_(std::move(settings)) {
  while (!settings_.url.empty() && settings_.url.back() == '/') settings_.url.pop_back();
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

// The lock is held while a new token is fetched, so callers arriving meanwhile wait and then share
// that token instead of each fetching their own.
std::string DarajaClient::accessToken() {
  std::lock_guard lock(tokenMutex_);
  const auto now = std::chrono::steady_clock::now();
  if (!token_.empty() && now < tokenExpires_) return token_;
  const Json answer = checked(exchange(settings_, "/oauth/v1/generate?grant_type=client_credentials", std::nullopt, "",
                                       Credentials{&settings_.consumerKey, &settings_.consumerSecret}));
  const std::string token = text(answer, "access_token");
  // The token goes into a header line: it may not bring a line of its own.
  if (token.empty() || token.find_first_of("\r\n") != std::string::npos)
    throw DarajaError(502, "M-Pesa gave no access token");
  token_ = token;
  // Counted from before the request was sent, so the time it took shortens the lifetime. With
  // "3599" the token is reused for 3,539 seconds from that moment.
  tokenExpires_ = now + lifetimeOf(answer) - kTokenMargin;
  return token_;
}

Json DarajaClient::post(const std::string& path, const Json& body) {
  // accessToken gives up its lock when it returns, so a slow exchange does not hold up other
  // calls.
  const Reply reply = exchange(settings_, path, body.dump(), accessToken());
  if (reply.status == 401) {
    // A token Daraja no longer takes is fetched anew by the next call.
    std::lock_guard lock(tokenMutex_);
    // An empty token makes accessToken fetch again whatever the expiry says. This call is not
    // repeated: checked throws for the 401.
    token_.clear();
  }
  return checked(reply);
}

void DarajaClient::registerC2bUrls(const std::string& shortCode, const std::string& confirmationUrl,
                                   const std::string& validationUrl) {
  const Json answer = post("/mpesa/c2b/v1/registerurl", Json{{"ShortCode", shortCode},
                                                             {"ResponseType", "Completed"},
                                                             {"ConfirmationURL", confirmationUrl},
                                                             {"ValidationURL", validationUrl}});
  const std::string code = text(answer, "ResponseCode");
  // A code made up of zeros, of whatever length, means success, and so does a missing one; a code
  // such as "1" throws.
  if (!code.empty() && code.find_first_not_of('0') != std::string::npos)
    throw DarajaError(502, shown("M-Pesa did not register the payment addresses", text(answer, "ResponseDescription")));
}

std::string DarajaClient::generateQr(const PaymentQrRequest& request) {
  const Json answer = post("/mpesa/qrcode/v1/generate", Json{{"MerchantName", request.merchantName},
                                                             {"RefNo", request.refNo},
                                                             {"Amount", request.amount},
                                                             {"TrxCode", request.trxCode},
                                                             {"CPI", request.cpi},
                                                             {"Size", "300"}});
  const std::string qrCode = text(answer, "QRCode");
  // Stricter than the registration: the code must be exactly "00" and the image must decode as
  // base64. The decoded bytes are only a test, and the caller receives the base64 text.
  if (text(answer, "ResponseCode") != "00" || qrCode.empty() || !util::decodeBase64(qrCode))
    throw DarajaError(502, shown("M-Pesa did not make the QR code", text(answer, "ResponseDescription")));
  return qrCode;
}

}  // namespace vendrika::service
