/*
 * Turns a message into the text of an e-mail and hands it on, either as a file or over SMTP. Both
 * send methods go through formatMail first, which checks recipient, subject and sender and throws
 * before anything is written or queued. OutboxMailer then writes the text on the caller's thread,
 * while SmtpMailer posts it to its one-thread pool, where deliver runs a libcurl transfer that
 * pulls the text through readPayload. Queued tasks use the mailer's own fields, so its destructor
 * joins the pool before they go away.
 */
#include "ui/cloud/mail.h"

#include "ui/cloud/atomic_file.h"
#include "ui/cloud/crypto.h"
#include "ui/cloud/wall_clock.h"
#include "ui/common/base64.h"
#include "ui/runtime/console.h"

#include <boost/asio/post.hpp>
#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>

namespace vendrika::cloud {

namespace {

constexpr const char* kCrlf = "\r\n";

// Header values come from callers (an address typed by a user, a subject); a line break in one
// would let it add headers of its own.
void requireHeaderSafe(const std::string& value, const char* what) {
  // Unsigned, because UTF-8 bytes from 0x80 up are negative in a signed char and would be refused
  // as control characters.
  for (unsigned char c : value)
    if (c < 0x20 || c == 0x7f) throw std::invalid_argument(std::string("The ") + what + " of a message may not hold control characters.");
}

void requireAddress(const std::string& address) {
  // Runs before the check below, whose error text repeats the address, so control characters are
  // never echoed in it.
  requireHeaderSafe(address, "address");
  if (!isPlainMailAddress(address))
    throw std::invalid_argument("The address " + address + " is not a valid e-mail address.");
}

// "Name <a@b>" or "a@b" gives "a@b".
std::string bareAddress(const std::string& from) {
  // The last brackets count, so a display name that itself holds a bracket does not hide the
  // address. Text without a closed pair comes back whole, and formatMail then checks it as an
  // address.
  auto open = from.rfind('<');
  auto close = from.rfind('>');
  if (open != std::string::npos && close != std::string::npos && close > open)
    return from.substr(open + 1, close - open - 1);
  return from;
}

bool isAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

std::string base64Lines(std::string_view bytes) {
  std::string out;
  // 57 is a multiple of 3, so full chunks encode without padding (57 / 3 * 4 = 76) and the lines
  // join into one valid base64 stream.
  for (std::size_t i = 0; i < bytes.size(); i += 57)  // 57 bytes make one 76-character line
    out += util::encodeBase64(bytes.substr(i, 57)) + kCrlf;
  return out;
}

// RFC 2047 encoded words of at most 45 bytes each, cut between UTF-8 sequences, so every word
// stays within the 75-character limit.
std::string encodeHeaderText(const std::string& text) {
  if (isAscii(text)) return text;
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    // 45 bytes become 60 base64 characters, and with the 12 of the wrapper a word is 72 long.
    std::size_t end = std::min(start + 45, text.size());
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    // A line break followed by a space folds the header, so the next word still belongs to the
    // same field.
    if (!out.empty()) out += std::string(kCrlf) + " ";
    out += "=?UTF-8?B?" + util::encodeBase64(std::string_view(text).substr(start, end - start)) + "?=";
    start = end;
  }
  return out;
}

std::string rfc5322Date(int64_t nowMs) {
  // Fixed English names, since the mail format wants these whatever the locale. For example, nowMs
  // 0 gives "Thu, 01 Jan 1970 00:00:00 +0000".
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t seconds = static_cast<std::time_t>(nowMs / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char out[40];
  std::snprintf(out, sizeof out, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[utc.tm_wday], utc.tm_mday,
                months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return out;
}

std::string textPart(const std::string& subtype, const std::string& body) {
  return "Content-Type: text/" + subtype + "; charset=utf-8" + kCrlf +
         "Content-Transfer-Encoding: base64" + kCrlf + kCrlf + base64Lines(body);
}


}  // namespace

bool isPlainMailAddress(std::string_view address) {
  for (unsigned char c : address)
    if (c <= ' ' || c == 0x7f) return false;
  auto at = address.find('@');
  return at != std::string_view::npos && at > 0 && at + 1 < address.size() &&
         address.find('@', at + 1) == std::string_view::npos &&
         address.find_first_of("<>,;:\"()[]\\") == std::string_view::npos;
}

std::string formatMail(const MailMessage& message, const std::string& from, int64_t nowMs) {
  requireAddress(message.to);
  requireHeaderSafe(message.subject, "subject");
  requireHeaderSafe(from, "sender");
  std::string sender = bareAddress(from);
  requireAddress(sender);
  // The address check above guarantees the at sign, so find cannot return npos here.
  std::string domain = sender.substr(sender.find('@') + 1);
  std::string out = "From: " + from + kCrlf + "To: " + message.to + kCrlf +
                    "Subject: " + encodeHeaderText(message.subject) + kCrlf +
                    "Date: " + rfc5322Date(nowMs) + kCrlf +
                    "Message-ID: <" + randomToken(18) + "@" + domain + ">" + kCrlf +
                    "MIME-Version: 1.0" + kCrlf;
  // The headers so far end without a blank line, so textPart's own headers complete the block and
  // its blank line starts the body.
  if (!message.html) return out + textPart("plain", message.text);
  // Both bodies are base64, which has no hyphen, so no body line can pass for a "--" delimiter.
  // The HTML part goes last because mail readers prefer the last alternative they can show.
  std::string boundary = "=_" + randomToken(18);
  return out + "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"" + kCrlf + kCrlf +
         "--" + boundary + kCrlf + textPart("plain", message.text) +
         "--" + boundary + kCrlf + textPart("html", *message.html) +
         "--" + boundary + "--" + kCrlf;
}

OutboxMailer::OutboxMailer(std::filesystem::path dir, std::string from)
    : dir_(std::move(dir)), from_(std::move(from)) {}

void OutboxMailer::send(const MailMessage& message) {
  int64_t now = wallClockMs();
  std::string text = formatMail(message, from_, now);
  // The time first, so the outbox lists in sending order; the random part keeps names unique.
  const auto file = dir_ / (std::to_string(now) + "-" + randomToken(9) + ".eml");
  writeFileAtomically(file, text);
  // Without a mail server the console is where the operator learns where a message went.
  runtime::consoleLine("mail", "no mail server is set; the message to " + message.to + " is in " + file.string());
}

SmtpMailer::SmtpMailer(std::string url, std::string user, std::string password, std::string from)
    : url_(std::move(url)), user_(std::move(user)), password_(std::move(password)), from_(std::move(from)) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

SmtpMailer::~SmtpMailer() {
  // Queued deliveries still log in with the password, so it is wiped only after they have
  // finished.
  worker_.join();
  sodium_memzero(password_.data(), password_.size());
}

void SmtpMailer::send(const MailMessage& message) {
  // Formatting here, on the caller's thread, reports a bad address to the caller at once.
  auto text = std::make_shared<std::string>(formatMail(message, from_, wallClockMs()));
  // The task owns copies of what it needs, as the caller's message may be gone when it runs. Later
  // failures reach the console, not the caller.
  boost::asio::post(worker_, [this, to = message.to, text] { deliver(to, *text); });
}

namespace {

// The part of the text not yet sent; it only views the string, which must outlive the transfer.
struct Upload {
  std::string_view rest;
};

// libcurl calls this repeatedly for up to size * count bytes. With 100 bytes left and room for 64
// it gives 64, then 36, then 0, which ends the upload.
size_t readPayload(char* buffer, size_t size, size_t count, void* userdata) {
  auto* upload = static_cast<Upload*>(userdata);
  std::size_t n = std::min(size * count, upload->rest.size());
  std::copy_n(upload->rest.data(), n, buffer);
  upload->rest.remove_prefix(n);
  return n;
}

}  // namespace

void SmtpMailer::deliver(const std::string& to, const std::string& text) const {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    runtime::consoleLine("mail", "cannot start the SMTP client");
    return;
  }
  // libcurl keeps only a pointer to this list, so it is freed after the transfer and not before.
  curl_slist* recipients = curl_slist_append(nullptr, ("<" + to + ">").c_str());
  std::string sender = "<" + bareAddress(from_) + ">";
  Upload upload{text};
  // Starts empty so that the report below can tell whether libcurl wrote a detailed message or
  // only the result code is available.
  char error[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url_.c_str());
  // A URL with another scheme, such as file or http, makes the transfer fail.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // A password only ever travels encrypted; without one, encryption is used when offered.
  curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(user_.empty() ? CURLUSESSL_TRY : CURLUSESSL_ALL));
  if (!user_.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password_.c_str());
  }
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, sender.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, readPayload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  // Keeps libcurl from using signals for its timeouts, which does not suit a transfer on a worker
  // thread.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // Covers the whole transfer, connecting included. With a single worker, a stalled server holds
  // up the messages behind it, and the destructor, for this long per message.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 120L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  CURLcode result = curl_easy_perform(c);
  curl_slist_free_all(recipients);
  if (result != CURLE_OK)
    runtime::consoleLine("mail", std::string("sending failed: ") + (error[0] ? error : curl_easy_strerror(result)));
}

}  // namespace vendrika::cloud
