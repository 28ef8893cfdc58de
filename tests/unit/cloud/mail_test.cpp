/*
 * Checks the text of a formatted mail and two ways of handing it on, as files in an outbox
 * directory and over SMTP. The format tests call formatMail directly, with time 0 where a date is
 * needed, and take its result apart with decodedParts. The mailer tests read back the outbox
 * files, the captured stderr or what a small server on its own thread has recorded. An SmtpMailer
 * sends in the background and its destructor waits for the queue, so those tests keep the mailer
 * in an inner block and look at results after it closes.
 */
#include "ui/cloud/mail.h"

#include "ui/cloud/crypto.h"
#include "ui/common/base64.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace vendrika::cloud {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& file) {
  // Binary mode keeps the CRLF line ends as they were written, and decodedParts depends on them.
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The decoded bodies of the base64 parts, in order.
std::vector<std::string> decodedParts(const std::string& mail) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  // The pattern includes the blank line, so the encoding has to be the last header of its part for
  // the part to be found.
  while ((at = mail.find("Content-Transfer-Encoding: base64\r\n\r\n", at)) != std::string::npos) {
    at = mail.find("\r\n\r\n", at) + 4;
    std::string encoded;
    // A body ends at a boundary line or an empty line. Base64 has no '-' in its alphabet, so a
    // line starting with "--" cannot be part of the body.
    while (at < mail.size() && mail.compare(at, 2, "--") != 0 && mail.compare(at, 2, "\r\n") != 0) {
      auto end = mail.find("\r\n", at);
      encoded += mail.substr(at, end - at);
      at = end + 2;
    }
    // A part that cannot be decoded stays in the list under a marker, so the comparison fails and
    // shows which one it was.
    parts.push_back(util::decodeBase64(encoded).value_or("<bad base64>"));
  }
  return parts;
}

TEST(FormatMail, PlainMessageHasHeadersAndItsBody) {
  // The missing fourth value means no HTML version. Time 0 fixes the Date header to the start of
  // 1970.
  std::string mail = formatMail({"ann@shop.ke", "Welcome", "Karibu sana!\nLine two.", std::nullopt},
                                "Vendrika <no-reply@vendrika.local>", 0);
  EXPECT_NE(mail.find("From: Vendrika <no-reply@vendrika.local>\r\n"), std::string::npos);
  EXPECT_NE(mail.find("To: ann@shop.ke\r\n"), std::string::npos);
  EXPECT_NE(mail.find("Subject: Welcome\r\n"), std::string::npos);
  EXPECT_NE(mail.find("Date: Thu, 01 Jan 1970 00:00:00 +0000\r\n"), std::string::npos);
  EXPECT_NE(mail.find("@vendrika.local>\r\n"), std::string::npos);  // Message-ID
  EXPECT_NE(mail.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
  // The line break in the body comes back as a bare "\n": base64 carries it unchanged, while the
  // mail's own lines end in CRLF.
  EXPECT_EQ(decodedParts(mail), std::vector<std::string>{"Karibu sana!\nLine two."});
}

TEST(FormatMail, HtmlMessageCarriesBothAlternativesAndLongBodiesWrap) {
  // 500 bytes become 668 base64 characters, far too many for one line, so the encoded body has to
  // be wrapped.
  std::string longText(500, 'x');
  std::string mail = formatMail({"ann@shop.ke", "Hi", longText, "<p>Hi</p>"}, "a@b.ke", 0);
  EXPECT_NE(mail.find("Content-Type: multipart/alternative; boundary="), std::string::npos);
  // Plain text comes first and HTML second; in multipart/alternative the later part is the
  // preferred one.
  EXPECT_EQ(decodedParts(mail), (std::vector<std::string>{longText, "<p>Hi</p>"}));
  std::istringstream lines(mail);
  // getline cuts at "\n" and leaves the "\r" in place, so a line of 76 characters counts as 77
  // here.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 78u) << line;
}

TEST(FormatMail, NonAsciiSubjectIsEncodedInWholeCharacters) {
  // 97 bytes of UTF-8. An encoded word of at most 75 characters has 12 of them taken by its
  // markers, which leaves room for 60 base64 characters or 45 bytes, so at least three words are
  // needed.
  std::string subject = "Malipo ya duka — ankara ya ☕ " + std::string(60, 'a') + " ✓";
  std::string mail = formatMail({"ann@shop.ke", subject, "", std::nullopt}, "a@b.ke", 0);
  // 9 is the length of "Subject: ". The end is found by the Date header, which has to follow the
  // subject directly.
  auto start = mail.find("Subject: ") + 9;
  auto end = mail.find("\r\nDate:");
  std::string header = mail.substr(start, end - start);
  std::string decoded;
  std::size_t at = 0;
  while ((at = header.find("=?UTF-8?B?", at)) != std::string::npos) {
    // 10 is the length of the opening marker, so the search starts behind it and the text between
    // the markers is what gets decoded.
    auto close = header.find("?=", at + 10);
    auto word = util::decodeBase64(header.substr(at + 10, close - at - 10));
    ASSERT_TRUE(word);
    // RFC 2047 limits an encoded word to 75 characters, its markers included.
    EXPECT_LE(close + 2 - at, 75u);
    // Joined without the folding between the words, as a mail reader does when it shows adjacent
    // encoded words.
    decoded += *word;
    at = close + 2;
  }
  EXPECT_EQ(decoded, subject);
}

TEST(FormatMail, HeaderBreakingValuesAreRefused) {
  // The first two would start a header of their own through the line break. The others are not
  // exactly one plain address: no '@', two of them, or a list.
  const MailMessage cases[] = {
      {"ann@shop.ke\r\nBcc: eve@evil.ke", "Hi", "", std::nullopt},
      {"ann@shop.ke", "Hi\r\nBcc: eve@evil.ke", "", std::nullopt},
      {"not-an-address", "Hi", "", std::nullopt},
      {"a@b@c", "Hi", "", std::nullopt},
      {"Ann <ann@shop.ke>, eve@evil.ke", "Hi", "", std::nullopt},
  };
  for (const auto& message : cases)
    EXPECT_THROW(formatMail(message, "a@b.ke", 0), std::invalid_argument) << message.to << message.subject;
}

TEST(OutboxMailer, WritesOneWholeOwnerOnlyFilePerMessage) {
  // The random part keeps runs apart. Neither this directory nor the outbox in it exists yet, so
  // the mailer has to create both.
  fs::path dir = fs::temp_directory_path() / ("vendrika-outbox-" + randomToken(6));
  OutboxMailer mailer(dir / "outbox");
  testing::internal::CaptureStderr();
  mailer.send({"ann@shop.ke", "One", "first", std::nullopt});
  mailer.send({"bob@shop.ke", "Two", "second", std::nullopt});
  const std::string console = testing::internal::GetCapturedStderr();

  std::vector<std::string> mails;
  for (const auto& entry : fs::directory_iterator(dir / "outbox")) {
    EXPECT_EQ(entry.path().extension(), ".eml");
    // The console names each message's file, so the operator of a mail-less install finds it.
    EXPECT_NE(console.find(" is in " + entry.path().string() + "\n"), std::string::npos) << console;
    // The mask drops bits such as setuid from the comparison; what remains must be exactly read
    // and write for the owner.
    EXPECT_EQ(fs::status(entry.path()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    mails.push_back(readFile(entry.path()));
  }
  // A partly written or temporary file left behind would be counted here too.
  ASSERT_EQ(mails.size(), 2u);
  // Directory order is unspecified, so ann's mail is moved to the front before the two are
  // compared.
  std::sort(mails.begin(), mails.end(), [](const auto& a, const auto& b) {
    return a.find("To: ann") != std::string::npos && b.find("To: ann") == std::string::npos;
  });
  EXPECT_EQ(decodedParts(mails[0]), std::vector<std::string>{"first"});
  EXPECT_EQ(decodedParts(mails[1]), std::vector<std::string>{"second"});
  EXPECT_THROW(mailer.send({"bad", "x", "", std::nullopt}), std::invalid_argument);
  fs::remove_all(dir);
}

TEST(SmtpMailer, FailureIsOneLineOnStderrWithoutThePassword) {
  // A port nobody listens on: the connection is refused at once.
  boost::asio::io_context io;
  // Port 0 lets the system choose a free port. Its number has to be read before the acceptor is
  // closed.
  boost::asio::ip::tcp::acceptor closed(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  std::string url = "smtp://127.0.0.1:" + std::to_string(closed.local_endpoint().port());
  closed.close();

  testing::internal::CaptureStderr();
  {
    SmtpMailer mailer(url, "shop", "hunter22", "a@b.ke");
    mailer.send({"ann@shop.ke", "Hi", "text", std::nullopt});
    // A bad address is refused by send itself, in the caller's thread, so it adds nothing to the
    // single line expected below.
    EXPECT_THROW(mailer.send({"bad", "Hi", "", std::nullopt}), std::invalid_argument);
  }  // waits for the queued message
  std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
  // rfind with position 0 tests for a prefix.
  EXPECT_EQ(logged.rfind("mail: sending failed: ", 0), 0u) << logged;
  EXPECT_EQ(logged.find("hunter22"), std::string::npos);
}

// A mail server for one connection, without encryption: it records the envelope and the message.
class FakeSmtpServer {
 public:
  // The acceptor is already listening when the thread starts, so url() is valid and a client may
  // connect at once.
  FakeSmtpServer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this] { serve(); });
  }
  // Waits for serve(), which returns after a client has connected and then quit or dropped the
  // connection. A test that makes no connection would hang here.
  ~FakeSmtpServer() { thread_.join(); }
  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }

  // Command lines in order of arrival, without their CRLF; the message text goes to data instead.
  std::vector<std::string> commands;
  std::string data;

 private:
  void serve() {
    boost::asio::ip::tcp::socket socket(io_);
    acceptor_.accept(socket);
    boost::asio::streambuf buffer;
    auto say = [&](const std::string& line) { boost::asio::write(socket, boost::asio::buffer(line + "\r\n")); };
    auto readUntil = [&](const std::string& end) {
      boost::system::error_code ec;
      // read_until may take in more than it was asked for. n counts up to the end of the
      // delimiter, and consuming just n bytes keeps the rest for the next call.
      std::size_t n = boost::asio::read_until(socket, buffer, end, ec);
      if (ec) return std::string();
      std::string text(boost::asio::buffers_begin(buffer.data()), boost::asio::buffers_begin(buffer.data()) + n);
      buffer.consume(n);
      return text;
    };
    say("220 fake ESMTP");
    // Only a failed read gives an empty string, since even a blank line still has its CRLF, so
    // this ends the loop when the client goes away.
    for (std::string line; !(line = readUntil("\r\n")).empty();) {
      std::string command = line.substr(0, line.size() - 2);
      commands.push_back(command);
      // A one-line reply that announces no extensions, so the client is offered neither STARTTLS
      // nor AUTH.
      if (command.rfind("EHLO", 0) == 0) say("250 fake");
      else if (command == "DATA") {
        say("354 go on");
        data = readUntil("\r\n.\r\n");
        // Removes ".\r\n" and keeps the CRLF that ends the message's last line. After a failed
        // read data is empty, and the size check avoids an underflow.
        if (data.size() >= 3) data.resize(data.size() - 3);  // the terminating "." line
        say("250 queued");
      } else if (command == "QUIT") {
        say("221 bye");
        return;
      } else say("250 OK");
    }
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
};

TEST(SmtpMailer, DeliversTheMessageToTheRecipient) {
  FakeSmtpServer server;
  {
    // Empty user and password: the message goes out without a login.
    SmtpMailer mailer(server.url(), "", "", "Vendrika <no-reply@vendrika.local>");
    mailer.send({"ann@shop.ke", "Karibu", "Welcome!", std::nullopt});
  }
  // The envelope takes the bare address; the display name belongs to the From header.
  EXPECT_NE(std::find(server.commands.begin(), server.commands.end(), "MAIL FROM:<no-reply@vendrika.local>"),
            server.commands.end());
  EXPECT_NE(std::find(server.commands.begin(), server.commands.end(), "RCPT TO:<ann@shop.ke>"), server.commands.end());
  EXPECT_NE(server.data.find("Subject: Karibu\r\n"), std::string::npos);
  EXPECT_EQ(decodedParts(server.data), std::vector<std::string>{"Welcome!"});
}

TEST(SmtpMailer, PasswordIsNeverSentWithoutEncryption) {
  FakeSmtpServer server;
  testing::internal::CaptureStderr();
  {
    // With a login given and no encryption on offer, the mailer must give up: the failure is
    // logged, no AUTH command is seen and no message text arrives.
    SmtpMailer mailer(server.url(), "shop", "hunter22", "a@b.ke");
    mailer.send({"ann@shop.ke", "Hi", "text", std::nullopt});
  }
  EXPECT_NE(testing::internal::GetCapturedStderr().find("mail: sending failed"), std::string::npos);
  for (const auto& command : server.commands) EXPECT_EQ(command.rfind("AUTH", 0), std::string::npos) << command;
  EXPECT_TRUE(server.data.empty());
}

}  // namespace
}  // namespace vendrika::cloud
