#pragma once
// Outgoing e-mail. With a mail server configured, messages go out by SMTP on a worker thread so
// that the event thread never waits on the network; without one, each message is written to the
// data folder's outbox as an .eml file, so a one-machine install works with no mail server.
#include <boost/asio/thread_pool.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vendrika::cloud {

struct MailMessage {
  std::string to;    // one address
  std::string subject;
  std::string text;  // plain-text body
  std::optional<std::string> html;  // HTML alternative of the body
};

class Mailer {
 public:
  virtual ~Mailer() = default;
  // Accepts the message for delivery. Throws std::invalid_argument for an address or subject
  // that would break the message's header, std::runtime_error when it cannot be accepted.
  virtual void send(const MailMessage& message) = 0;
};

inline constexpr const char* kDefaultMailFrom = "Vendrika <no-reply@vendrika.local>";

// A bare address: one at sign with text on both sides, and no blanks, control characters or
// characters that carry meaning in a header (<>,;:"()[]\).
bool isPlainMailAddress(std::string_view address);

// The RFC 5322 text of a message (CRLF line ends, MIME, UTF-8 bodies in base64).
std::string formatMail(const MailMessage& message, const std::string& from, int64_t nowMs);

// Writes each message as a unique .eml file in `dir` (made when missing); a file appears whole,
// as it is written under a temporary name and then renamed.
class OutboxMailer : public Mailer {
 public:
  explicit OutboxMailer(std::filesystem::path dir, std::string from = kDefaultMailFrom);
  void send(const MailMessage& message) override;

 private:
  std::filesystem::path dir_;
  std::string from_;
};

// Sends through an SMTP server with libcurl: "smtps://host:465" (TLS from the start) or
// "smtp://host:587" (STARTTLS when the server offers it; required when a user is set, so the
// password never crosses the network in clear). Messages are sent in order on one worker
// thread; a failure is reported as one line on stderr. Destruction waits for queued messages.
class SmtpMailer : public Mailer {
 public:
  SmtpMailer(std::string url, std::string user, std::string password, std::string from);
  ~SmtpMailer() override;
  void send(const MailMessage& message) override;

 private:
  void deliver(const std::string& to, const std::string& text) const;

  std::string url_;
  std::string user_;
  std::string password_;
  std::string from_;
  boost::asio::thread_pool worker_{1};
};

}  // namespace vendrika::cloud
