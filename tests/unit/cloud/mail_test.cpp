#include "ui/cloud/mail.h"

#include "ui/cloud/crypto.h"
#include "ui/common/base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vendrika::cloud {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The decoded bodies of the base64 parts, in order.
std::vector<std::string> decodedParts(const std::string& mail) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while ((at = mail.find("Content-Transfer-Encoding: base64\r\n\r\n", at)) != std::string::npos) {
    at = mail.find("\r\n\r\n", at) + 4;
    std::string encoded;
    while (at < mail.size() && mail.compare(at, 2, "--") != 0 && mail.compare(at, 2, "\r\n") != 0) {
      auto end = mail.find("\r\n", at);
      encoded += mail.substr(at, end - at);
      at = end + 2;
    }
    parts.push_back(util::decodeBase64(encoded).value_or("<bad base64>"));
  }
  return parts;
}

TEST(FormatMail, PlainMessageHasHeadersAndItsBody) {
  std::string mail = formatMail({"ann@shop.ke", "Welcome", "Karibu sana!\nLine two.", std::nullopt},
                                "Vendrika <no-reply@vendrika.local>", 0);
  EXPECT_NE(mail.find("From: Vendrika <no-reply@vendrika.local>\r\n"), std::string::npos);
  EXPECT_NE(mail.find("To: ann@shop.ke\r\n"), std::string::npos);
  EXPECT_NE(mail.find("Subject: Welcome\r\n"), std::string::npos);
  EXPECT_NE(mail.find("Date: Thu, 01 Jan 1970 00:00:00 +0000\r\n"), std::string::npos);
  EXPECT_NE(mail.find("@vendrika.local>\r\n"), std::string::npos);  // Message-ID
  EXPECT_NE(mail.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
  EXPECT_EQ(decodedParts(mail), std::vector<std::string>{"Karibu sana!\nLine two."});
}

TEST(FormatMail, HtmlMessageCarriesBothAlternativesAndLongBodiesWrap) {
  std::string longText(500, 'x');
  std::string mail = formatMail({"ann@shop.ke", "Hi", longText, "<p>Hi</p>"}, "a@b.ke", 0);
  EXPECT_NE(mail.find("Content-Type: multipart/alternative; boundary="), std::string::npos);
  EXPECT_EQ(decodedParts(mail), (std::vector<std::string>{longText, "<p>Hi</p>"}));
  std::istringstream lines(mail);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 78u) << line;
}

TEST(FormatMail, NonAsciiSubjectIsEncodedInWholeCharacters) {
  std::string subject = "Malipo ya duka — ankara ya ☕ " + std::string(60, 'a') + " ✓";
  std::string mail = formatMail({"ann@shop.ke", subject, "", std::nullopt}, "a@b.ke", 0);
  auto start = mail.find("Subject: ") + 9;
  auto end = mail.find("\r\nDate:");
  std::string header = mail.substr(start, end - start);
  std::string decoded;
  std::size_t at = 0;
  while ((at = header.find("=?UTF-8?B?", at)) != std::string::npos) {
    auto close = header.find("?=", at + 10);
    auto word = util::decodeBase64(header.substr(at + 10, close - at - 10));
    ASSERT_TRUE(word);
    EXPECT_LE(close + 2 - at, 75u);
    decoded += *word;
    at = close + 2;
  }
  EXPECT_EQ(decoded, subject);
}

TEST(FormatMail, HeaderBreakingValuesAreRefused) {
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
  fs::path dir = fs::temp_directory_path() / ("vendrika-outbox-" + randomToken(6));
  OutboxMailer mailer(dir / "outbox");
  mailer.send({"ann@shop.ke", "One", "first", std::nullopt});
  mailer.send({"bob@shop.ke", "Two", "second", std::nullopt});

  std::vector<std::string> mails;
  for (const auto& entry : fs::directory_iterator(dir / "outbox")) {
    EXPECT_EQ(entry.path().extension(), ".eml");
    EXPECT_EQ(fs::status(entry.path()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    mails.push_back(readFile(entry.path()));
  }
  ASSERT_EQ(mails.size(), 2u);
  std::sort(mails.begin(), mails.end(), [](const auto& a, const auto& b) {
    return a.find("To: ann") != std::string::npos && b.find("To: ann") == std::string::npos;
  });
  EXPECT_EQ(decodedParts(mails[0]), std::vector<std::string>{"first"});
  EXPECT_EQ(decodedParts(mails[1]), std::vector<std::string>{"second"});
  EXPECT_THROW(mailer.send({"bad", "x", "", std::nullopt}), std::invalid_argument);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vendrika::cloud
