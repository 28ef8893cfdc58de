/*
 * These tests post to the mail route and check both the answer and what the RecordingMailer kept,
 * so a refusal also has to leave nothing sent. mail() supplies a valid body and each case
 * overrides only the fields it is about. Time limits are tested by moving the fixture's clock by
 * hand, and the last test calls htmlToText directly.
 */
#include "service/send_email.h"

#include "tests/unit/service/service_fixture.h"

#include <optional>

namespace vendrika::service::testing {
namespace {

class SendEmailTest : public ServiceTest {
 protected:
  SendEmailTest() : storeId(createStore("owner@duka.co.ke")) { addMember(storeId, "new.member@mail.com", 1); }

  http::HttpResponse mail(const std::string& caller, const Json& extra = Json::object()) {
    Json body{{"storeID", storeId},
              {"email", "new.member@mail.com"},
              {"message", "<p>Welcome to <b>Duka</b> &amp; co.</p><p>Karibu!</p>"}};
    // update() replaces fields of the same name and adds new ones such as subject or template, so
    // a case with only an email keeps the default store and message.
    body.update(extra);
    return post("/v2/send_email", body, caller);
  }

  std::string storeId;
};

TEST_F(SendEmailTest, MembersMailTheStoresMembersInPlainText) {
  ASSERT_EQ(mail("owner@duka.co.ke", {{"subject", "Welcome"}}).status, 200);
  ASSERT_EQ(mailer.sent.size(), 1u);
  EXPECT_EQ(mailer.sent[0].to, "new.member@mail.com");
  EXPECT_EQ(mailer.sent[0].subject, "Welcome");
  // The caller's markup never reaches the mailbox as markup.
  EXPECT_EQ(mailer.sent[0].html, std::nullopt);
  // Each closing </p> becomes a line break, the <b> tags vanish and &amp; is decoded to a plain
  // ampersand.
  EXPECT_EQ(mailer.sent[0].text, "Welcome to Duka & co.\nKaribu!\n");

  // The recipient is matched without regard to case, and the mail goes to the address in lower
  // case rather than as typed. With no subject in the body the default one is used.
  ASSERT_EQ(mail("new.member@mail.com", {{"email", "OWNER@duka.co.ke"}}).status, 200) << "to the owner";
  EXPECT_EQ(mailer.sent[1].to, "owner@duka.co.ke");
  EXPECT_EQ(mailer.sent[1].subject, kDefaultMailSubject);
}

TEST_F(SendEmailTest, TheWelcomeIsTheServicesOwnTemplate) {
  // The body carries both a template and a message; the template wins and the message must not
  // show up in the mail.
  ASSERT_EQ(mail("owner@duka.co.ke", {{"template", kMemberWelcomeTemplate}, {"message", "ignored <a href=x>"}}).status,
            200);
  ASSERT_EQ(mailer.sent.size(), 1u);
  const auto& sent = mailer.sent[0];
  EXPECT_EQ(sent.subject, "Welcome to Vendrika POS");
  // createStore names the store "Duka " plus its handle, which gives "Duka duka_one" for the
  // default handle.
  EXPECT_NE(sent.text.find("added as a member of the store Duka duka_one by owner@duka.co.ke"), std::string::npos);
  ASSERT_TRUE(sent.html);
  EXPECT_EQ(sent.html->find("href=\"x"), std::string::npos);
  EXPECT_EQ(sent.text.find("ignored"), std::string::npos);
}

// The welcome leads the invited address to the sign-in with the address filled in: to its
// registration while no account uses it, and it says how the store then opens.
TEST_F(SendEmailTest, TheWelcomeLinksTheInvitedAddressToItsSignIn) {
  struct Case {
    const char* name;
    std::optional<bool> verified;  // the address's account, if it has one
    std::string link;
    std::string says;
  };
  // The address goes into the query percent-encoded, so its @ is expected as %40.
  const std::string signIn = "https://pos.example.co.ke/?email=new.member%40mail.com";
  const Case cases[] = {
      {"no account yet", std::nullopt, signIn + "&view=Register", "After registering, follow the link we mail you"},
      {"an account not verified", false, signIn, "follow the link we mailed to you when you registered"},
      {"a verified account", true, signIn, "Sign in to Vendrika POS with this email address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's addMember already made a verified account for this address. Without the
    // removal the first case would not start without an account, and each later case would inherit
    // the account of the one before.
    store->remove("authAccounts", "uid-new.member@mail.com");
    if (c.verified) makeAccount("new.member@mail.com", *c.verified);
    // Clearing the record lets each case expect exactly one mail, at index 0.
    mailer.sent.clear();
    ASSERT_EQ(mail("owner@duka.co.ke", {{"template", kMemberWelcomeTemplate}}).status, 200);
    ASSERT_EQ(mailer.sent.size(), 1u);
    const auto& sent = mailer.sent[0];
    // The line breaks on both sides require the link to stand alone on its line. They also make
    // the two cases with an account fail if "&view=Register" were appended to their link.
    EXPECT_NE(sent.text.find("\n" + c.link + "\n"), std::string::npos) << sent.text;
    EXPECT_NE(sent.text.find(c.says), std::string::npos) << sent.text;
    // Both sides are booleans: "verify" may be missing only when the account is verified. An empty
    // optional compares unequal to true, so the mail to an address with no account has to contain
    // the word.
    EXPECT_EQ(sent.text.find("verify") == std::string::npos, c.verified == true) << sent.text;
    ASSERT_TRUE(sent.html);
    std::string escaped = c.link;
    // The link is escaped as it must stand in an HTML attribute, "&view" becoming "&amp;view". The
    // search resumes one past the match because the replacement itself starts with an ampersand
    // and would otherwise be found again forever.
    for (std::size_t at = escaped.find('&'); at != std::string::npos; at = escaped.find('&', at + 1))
      escaped.replace(at, 1, "&amp;");
    EXPECT_NE(sent.html->find("<a href=\"" + escaped + "\">"), std::string::npos) << *sent.html;
  }
}

TEST_F(SendEmailTest, IsNoRelayToAddressesOutsideTheStore) {
  createStore("other@shop.co.ke", "other_shop");
  struct Case {
    const char* name;
    std::string caller;
    Json extra;
    int status;
    std::string error;
  };
  // The store that does not exist gets the same answer as a store the caller is not in, so the
  // reply does not reveal which ids exist.
  const Case cases[] = {
      {"a stranger's address", "owner@duka.co.ke", Json{{"email", "victim@mail.com"}}, 403,
       "Mail goes only to the members of this store"},
      {"a member of another store", "owner@duka.co.ke", Json{{"email", "other@shop.co.ke"}}, 403,
       "Mail goes only to the members of this store"},
      {"a caller outside the store", "other@shop.co.ke", Json::object(), 403, "You are not a member of this store"},
      {"an account outside every store", "stranger@mail.com", Json::object(), 403,
       "You are not a member of this store"},
      {"a store that does not exist", "owner@duka.co.ke", Json{{"storeID", "NoSuchStore000000000"}}, 403,
       "You are not a member of this store"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto response = mail(c.caller, c.extra);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(answer(response)["error"], c.error);
  }
  EXPECT_TRUE(mailer.sent.empty());
}

TEST_F(SendEmailTest, EachStoreMayMailTwentyTimesAnHour) {
  const std::string otherStore = createStore("other@shop.co.ke", "other_shop");
  addMember(storeId, "cashier@duka.co.ke", 2);
  // Two callers send ten mails each, so the twenty are reached only if the count is kept per store
  // and not per person.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(mail(i % 2 ? "owner@duka.co.ke" : "cashier@duka.co.ke").status, 200) << i;
  // Half an hour on, all twenty mails still fall within the hour, so the next one is refused.
  now += 30 * 60 * 1000;
  const auto refused = mail("cashier@duka.co.ke");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(answer(refused)["error"], "Too many e-mails sent for this store. Please try again later.");
  EXPECT_EQ(post("/v2/send_email",
                 Json{{"storeID", otherStore}, {"email", "other@shop.co.ke"}, {"message", "Stock count at six"}},
                 "other@shop.co.ke")
                .status,
            200)
      << "the limit is per store";
  // The two steps of thirty minutes add up to a full hour since the first twenty mails, which then
  // no longer count.
  now += 30 * 60 * 1000;
  EXPECT_EQ(mail("owner@duka.co.ke").status, 200) << "an hour after the first mails";
  // Twenty mails, one from the other store and one after the hour make 22; the refused one was
  // never handed to the mailer.
  EXPECT_EQ(mailer.sent.size(), 22u);
}

TEST_F(SendEmailTest, MalformedAndOversizedFieldsAreRefused) {
  struct Case {
    Json extra;
    std::string error;
  };
  // The length cases sit one above their limits: 250 letters plus the five of "@b.co" make 255
  // against 254. The cases with a line break hold text that would start a new header line if it
  // reached a mail's headers.
  const Case cases[] = {
      {Json{{"email", "a@b.co\r\nBcc: everyone@mail.com"}}, "Missing or invalid field: email"},
      {Json{{"email", "no-at-sign"}}, "Missing or invalid field: email"},
      {Json{{"email", "a@b"}}, "Missing or invalid field: email"},
      {Json{{"email", std::string(250, 'a') + "@b.co"}}, "Field email is too long: at most 254 characters"},
      {Json{{"message", std::string(5001, 'm')}}, "Field message is too long: at most 5000 characters"},
      {Json{{"subject", std::string(201, 's')}}, "Field subject is too long: at most 200 characters"},
      {Json{{"storeID", std::string(201, 's')}}, "Field storeID is too long: at most 200 characters"},
      {Json{{"subject", "Hi\r\nBcc: everyone@mail.com"}}, "Missing or invalid field: subject"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra.dump());
    const auto response = mail("owner@duka.co.ke", c.extra);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(answer(response)["error"], c.error);
  }
  EXPECT_TRUE(mailer.sent.empty());
  // The limits are inclusive: exactly 5000 and 200 characters still pass.
  EXPECT_EQ(mail("owner@duka.co.ke", {{"message", std::string(5000, 'm')}, {"subject", std::string(200, 's')}}).status,
            200);
}

// Among the cases, <br> breaks the line in either letter case while </a> does not, an entity
// without its semicolon stays as typed, and a tag that is never closed drops the rest of the text.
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
