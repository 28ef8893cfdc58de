#include "service/send_email.h"

#include "tests/unit/service/service_fixture.h"

namespace vendrika::service::testing {
namespace {

class SendEmailTest : public ServiceTest {
 protected:
  SendEmailTest() { createStore("owner@duka.co.ke"); }

  server::HttpResponse mail(const std::string& caller, const Json& extra = Json::object()) {
    Json body{{"email", "new.member@mail.com"}, {"message", "<p>Welcome to <b>Duka</b> &amp; co.</p><p>Karibu!</p>"}};
    body.update(extra);
    return post("/v2/send_email", body, caller);
  }
};

TEST_F(SendEmailTest, MembersMailTheMessageWithAPlainTextPart) {
  ASSERT_EQ(mail("owner@duka.co.ke", {{"subject", "Welcome"}}).status, 200);
  ASSERT_EQ(mailer.sent.size(), 1u);
  EXPECT_EQ(mailer.sent[0].to, "new.member@mail.com");
  EXPECT_EQ(mailer.sent[0].subject, "Welcome");
  EXPECT_EQ(mailer.sent[0].html, "<p>Welcome to <b>Duka</b> &amp; co.</p><p>Karibu!</p>");
  EXPECT_EQ(mailer.sent[0].text, "Welcome to Duka & co.\nKaribu!\n");

  ASSERT_EQ(mail("owner@duka.co.ke").status, 200);
  EXPECT_EQ(mailer.sent[1].subject, kDefaultMailSubject);
}

TEST_F(SendEmailTest, IsNoRelayForAccountsOutsideEveryStore) {
  const auto response = mail("stranger@mail.com");
  EXPECT_EQ(response.status, 403);
  EXPECT_EQ(answer(response)["error"], "Only members of a store may send e-mail");
  EXPECT_TRUE(mailer.sent.empty());
}

TEST_F(SendEmailTest, EachAccountMayMailTwentyTimesAnHour) {
  addMember(store->query(cloud::Query("storesAdmins"))[0].id, "cashier@duka.co.ke", 1);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(mail("owner@duka.co.ke").status, 200) << i;
  now += 30 * 60 * 1000;
  const auto refused = mail("owner@duka.co.ke");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(answer(refused)["error"], "Too many e-mails sent from this account. Please try again later.");
  EXPECT_EQ(mail("cashier@duka.co.ke").status, 200) << "the limit is per account";
  now += 30 * 60 * 1000;
  EXPECT_EQ(mail("owner@duka.co.ke").status, 200) << "an hour after the first mails";
  EXPECT_EQ(mailer.sent.size(), 22u);
}

TEST_F(SendEmailTest, MalformedAddressesAreRefused) {
  for (const char* address : {"a@b.co\r\nBcc: everyone@mail.com", "no-at-sign", "a@b"}) {
    const auto response = mail("owner@duka.co.ke", {{"email", address}});
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(answer(response)["error"], "Missing or invalid field: email");
  }
  EXPECT_TRUE(mailer.sent.empty());
}

TEST(HtmlToText, DropsTagsAndDecodesEntities) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"<p>a</p><p>b</p>", "a\nb\n"},
      {"line<br>next<BR/>last", "line\nnext\nlast"},
      {"<a href=\"x\">link</a> &lt;tag&gt; &quot;q&quot; &#39;s&#39;&nbsp;x", "link <tag> \"q\" 's' x"},
      {"5 &amp 6 & 7", "5 &amp 6 & 7"},
      {"cut <b", "cut "},
  };
  for (const auto& [html, text] : cases) EXPECT_EQ(htmlToText(html), text) << html;
}

}  // namespace
}  // namespace vendrika::service::testing
