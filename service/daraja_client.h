#pragma once
// The M-Pesa Daraja API, for the two things the store service asks of it: registering a store's
// confirmation and validation addresses for its till or pay-bill number, and making a payment
// QR code. Every call goes over the network and blocks: make them on the worker pool only,
// never on the event thread. One client is shared by every worker; its calls are safe together.
// The consumer key and secret are sent to Daraja alone and never appear in an answer or a log.
#include "ui/common/record.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>

namespace vendrika::service {

struct DarajaSettings {
  std::string url = "https://api.safaricom.co.ke";
  std::string consumerKey;
  std::string consumerSecret;
  long connectTimeoutMs = 5000;
  long totalTimeoutMs = 15000;

  // The client is on only with both credentials.
  bool configured() const { return !consumerKey.empty() && !consumerSecret.empty(); }
};

// A call that failed: the status the store service answers with (502 for a refusal or an
// unreadable answer, 504 when Daraja did not answer in time) and a text fit to show.
class DarajaError : public std::runtime_error {
 public:
  DarajaError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

struct PaymentQrRequest {
  std::string merchantName;  // the store's name
  std::string refNo;         // the bill's invoice number
  std::int64_t amount = 0;   // whole shillings
  std::string trxCode;       // "BG" buy goods (a till), "PB" pay bill
  std::string cpi;           // the till or pay-bill number
};

class DarajaClient {
 public:
  explicit DarajaClient(DarajaSettings settings);
  DarajaClient(const DarajaClient&) = delete;
  DarajaClient& operator=(const DarajaClient&) = delete;

  // Registers where M-Pesa sends the payments of `shortCode`; a payment is completed even when
  // the validation address does not answer. Throws DarajaError.
  void registerC2bUrls(const std::string& shortCode, const std::string& confirmationUrl,
                       const std::string& validationUrl);
  // The QR code's PNG as base64 text. Throws DarajaError.
  std::string generateQr(const PaymentQrRequest& request);

 private:
  // A bearer token, kept until shortly before it runs out.
  std::string accessToken();
  // POSTs `body` to `path` with the bearer token; the answer's JSON object.
  Json post(const std::string& path, const Json& body);

  DarajaSettings settings_;
  std::mutex tokenMutex_;
  std::string token_;
  std::chrono::steady_clock::time_point tokenExpires_;
};

}  // namespace vendrika::service
