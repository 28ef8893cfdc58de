// The new-store dialog: the handle's refused keys, the form's messages, the taken handle, and
// creating a store through the real store service.
#include <gtest/gtest.h>

#include "src/assets/assets.h"
#include "tests/ui/store_dialogs_page.h"
#include "tests/ui/store_service_host.h"

namespace vendrika::testing {
namespace {

// Checks the form's validators as plain functions, then the dialog itself through a session:
// values are typed by field name, handlers are fired by name on the kNewStoreId component, and the
// outcome is read from rendered HTML, overlays and the service's request count. The fixture tests
// share one shape: sign up an account without stores, fill the form, fire registerNewStore, then
// wait for the answer or show that no request left. Signing up has to come before filling, since
// that is what brings the dialog up. The offline test builds an app without a service host, so its
// request fails.
void fill(AppFixture& app, const std::string& storeName, const std::string& userName, bool terms) {
  app.session.type("storeName", storeName);
  app.session.type("userName", userName);
  app.session.type("termsAndConditions", terms ? "true" : "false");
}

TEST(NewStoreForm, FieldMessages) {
  EXPECT_EQ(storeNameError(""), "Store Name is required");
  EXPECT_EQ(storeNameError("Mama Duka"), "");
  std::string longest;
  // The limit counts characters, not bytes: 100 of these take 200 bytes and pass, while one more
  // "a" makes 101 characters and fails.
  for (int i = 0; i < 100; ++i) longest += "\xC3\xB1";  // a hundred characters of two bytes each
  EXPECT_EQ(storeNameError(longest), "");
  EXPECT_EQ(storeNameError(longest + "a"), "Store Name is too long: at most 100 characters");
  // Letters of either case, digits and underscore pass. The accented name is refused although it
  // is made of letters, because only ASCII ones count.
  const struct {
    const char* userName;
    const char* message;
  } cases[] = {
      {"", "User Name is required"},
      {"mama_duka_2", ""},
      {"Mama_Duka", ""},
      {"mama duka", "Invalid User Name"},
      {"mama-duka", "Invalid User Name"},
      {"m\xC3\xA1ma", "Invalid User Name"},
      {"@mama", "Invalid User Name"},
  };
  for (const auto& c : cases) EXPECT_EQ(userNameError(c.userName), c.message) << c.userName;
  // The trailing space belongs to the message, and the comparison is exact.
  EXPECT_EQ(termsError(false), "You must agree to the Corvane Seller's Terms of Service ");
  EXPECT_EQ(termsError(true), "");
}

// Signing up is left to the tests instead of SetUp, so that a test can put data in place first, as
// the taken-handle test does with another store.
class NewStore : public ::testing::Test {
 protected:
  // An account without stores gets the dialog.
  void signUpWithoutStores() {
    signUp(app, page, "mama@duka.co");
    ASSERT_TRUE(page.store.isNewStoreModalOpen);
  }
  // Fires the handler by name instead of pressing the button, so a test can send the form even
  // while the button is rendered disabled and see what the handler does on its own.
  void registerNewStore() { app.session.fireOn(kNewStoreId, "registerNewStore", {}); }

  // The order of these members matters: the app is built with the port's origin, the service host
  // needs both, and the page is opened on the finished app. They are destroyed in reverse, so the
  // host goes before the app and port it was given.
  ReservedPort port;
  AppFixture app{port.origin()};
  StoreServiceHost service{app, port};
  StoreDialogsPage& page = openStoreDialogs(app);
};

TEST_F(NewStore, TheHandleRefusesKeysOutsideLettersDigitsAndUnderscoreWithAToast) {
  signUpWithoutStores();
  const std::string html = app.session.html();
  EXPECT_TRUE(contains(html, "data-keys=\"handle\""));
  EXPECT_TRUE(contains(html, "refused:blockInvalidCharacters"));

  // The message is the fixed text "invalid character:" with the key added directly after it. For
  // the space key, the blank at the end is therefore the key itself and not a separator.
  const struct {
    const char* key;
    const char* toast;  // null: accepted without a word
  } cases[] = {
      {" ", "invalid character: "},
      {"-", "invalid character:-"},
      {"@", "invalid character:@"},
      {"\xC3\xA9", "invalid character:\xC3\xA9"},
      {"a", nullptr},
      {"Z", nullptr},
      {"7", nullptr},
      {"_", nullptr},
  };
  for (const auto& c : cases) {
    // Toasts from earlier cases stay in the list, so a case is judged by how the count changes and
    // not by its total.
    const std::size_t before = app.session.overlays().toasts().size();
    app.session.fireOn(kNewStoreId, "blockInvalidCharacters", keyEvent(c.key));
    const auto& toasts = app.session.overlays().toasts();
    if (!c.toast) {
      EXPECT_EQ(toasts.size(), before) << c.key;
      // With no new toast, back() would be the one left by an earlier case, so the checks below
      // must not run.
      continue;
    }
    ASSERT_EQ(toasts.size(), before + 1) << c.key;
    EXPECT_EQ(toasts.back().options.message, c.toast);
    EXPECT_EQ(toasts.back().options.color, "danger");
    EXPECT_EQ(toasts.back().options.position, "top");
    EXPECT_EQ(toasts.back().options.duration, 2000);
  }
}

TEST_F(NewStore, MessagesShowOnceAFieldIsTouchedAndRegisterWaitsForAValidForm) {
  signUpWithoutStores();
  std::string html = app.session.html();
  EXPECT_TRUE(contains(html, " Register new store "));
  EXPECT_TRUE(contains(html, ">Store Name*</label>"));
  EXPECT_TRUE(contains(html, ">Store's User Name*</label>"));
  EXPECT_TRUE(contains(html, "I have read and agreed to "));
  EXPECT_TRUE(contains(html, ">Vendrika POS Terms and conditions</a>"));
  EXPECT_TRUE(contains(html, "Powered by:"));
  EXPECT_FALSE(contains(html, "aria-label=\"Close\""));  // the account has no store to go back to
  // The form opens invalid but silent: the empty name already disables the button, yet its message
  // waits for the field to be touched.
  EXPECT_FALSE(contains(html, "Store Name is required"));
  EXPECT_TRUE(contains(html, "disabled> Register </button>"));

  app.session.fireOn(kNewStoreId, "touch", runtime::Event{"storeName", "", "", false});
  EXPECT_TRUE(contains(app.session.html(), "Store Name is required"));
  app.session.type("userName", "mama duka");
  app.session.fireOn(kNewStoreId, "touch", runtime::Event{"userName", "", "", false});
  EXPECT_TRUE(contains(app.session.html(), "Invalid User Name"));

  // No touch event is fired for the terms, yet their message is expected once all three fields
  // have been typed into.
  fill(app, "Mama Duka", "mama_duka", false);
  html = app.session.html();
  EXPECT_TRUE(contains(html, "You must agree to the Corvane Seller's Terms of Service "));
  EXPECT_TRUE(contains(html, "disabled> Register </button>"));
  // The button is disabled here, so this shows that the handler also refuses an invalid form by
  // itself.
  registerNewStore();
  EXPECT_EQ(service.requests(), 0);

  app.session.type("termsAndConditions", "true");
  html = app.session.html();
  EXPECT_FALSE(contains(html, "disabled> Register </button>"));
  EXPECT_FALSE(contains(html, "auth-error"));
}

TEST_F(NewStore, ANameTooLongIsRefusedBeforeItReachesTheService) {
  signUpWithoutStores();
  // The maxlength attribute and the validator are separate guards: typing through the session
  // still delivers 101 characters, and the form has to refuse them.
  EXPECT_TRUE(contains(tagWith(app.session.html(), "data-bind=\"storeName\""), "maxlength=\"100\""));
  fill(app, std::string(101, 'M'), "mama_duka", true);
  app.session.fireOn(kNewStoreId, "touch", runtime::Event{"storeName", "", "", false});
  const std::string html = app.session.html();
  EXPECT_TRUE(contains(html, "Store Name is too long: at most 100 characters"));
  EXPECT_TRUE(contains(html, "disabled> Register </button>"));
  registerNewStore();
  app.settle();
  EXPECT_EQ(service.requests(), 0);
}

// A client may name any field it likes as touched: only the form's own are kept.
TEST_F(NewStore, OnlyTheFormsFieldsAreKeptAsTouched) {
  signUpWithoutStores();
  for (int i = 0; i < 1'000; ++i)
    app.session.fireOn(kNewStoreId, "touch", runtime::Event{"made-up-" + std::to_string(i), "", "", false});
  EXPECT_TRUE(page.newStore.touched().empty());
  // "storeName" is sent twice and kept once, so four events leave three names.
  for (const char* name : {"storeName", "userName", "termsAndConditions", "storeName"})
    app.session.fireOn(kNewStoreId, "touch", runtime::Event{name, "", "", false});
  EXPECT_EQ(page.newStore.touched(), (std::set<std::string>{"storeName", "termsAndConditions", "userName"}));
}

TEST_F(NewStore, AHandleTakenInAnyCaseIsRefusedWithAnAlert) {
  // The store belongs to another account, so the one signing up still has none and gets the
  // dialog. Its handle is in lower case while the form sends "Mama_Duka": the match ignores case,
  // and the alert repeats the name as typed.
  addStore(app, "store-x", "Other Duka", "mama_duka", "other@duka.co");
  signUpWithoutStores();
  fill(app, "Mama Duka", "Mama_Duka", true);
  registerNewStore();
  const auto& alerts = app.session.overlays().alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts.back().options.header, "Error");
  EXPECT_EQ(alerts.back().options.message, "username Mama_Duka already taken");
  ASSERT_EQ(alerts.back().options.buttons.size(), 1u);
  EXPECT_EQ(alerts.back().options.buttons[0].text, "OK");
  EXPECT_TRUE(app.session.overlays().loadings().empty());
  // The clash is found before the service is asked.
  EXPECT_EQ(service.requests(), 0);
}

TEST_F(NewStore, TheServiceMakesTheStoreAndASecondLaterItOpensOnTheItemsPage) {
  signUpWithoutStores();
  // A preference for a store that does not exist; opening the new store has to clear it.
  page.store.deviceSet("preferred-store", "gone-store");
  fill(app, "Mama Duka", "Mama_Duka", true);
  registerNewStore();
  ASSERT_EQ(app.session.overlays().loadings().size(), 1u);
  EXPECT_EQ(app.session.overlays().loadings().back().options.message, "opening new store");
  EXPECT_EQ(app.session.overlays().loadings().back().options.duration, 120000);

  // The answer shows itself as a further render, so the count is taken before waiting for it.
  const int rendered = page.renders;
  ASSERT_TRUE(runUntil(app, [&] { return page.renders > rendered; })) << "no answer from the store service";
  EXPECT_EQ(service.requests(), 1);
  // Typed as "Mama_Duka", the handle is stored in lower case.
  auto made = app.store().query(cloud::Query("stores").where("userName", "==", "mama_duka"));
  ASSERT_EQ(made.size(), 1u);
  const std::string storeId = made[0].id;

  // Together the two advances make exactly 1000 ms after the answer: at 999 the loading still
  // stands and the page has not changed, and the last millisecond opens the store.
  app.advance(999);
  EXPECT_NE(app.session.url(), "/items");
  EXPECT_EQ(app.session.overlays().loadings().size(), 1u);

  app.advance(1);
  EXPECT_EQ(app.session.url(), "/items");
  EXPECT_FALSE(page.store.deviceGet("preferred-store"));
  EXPECT_TRUE(app.session.overlays().loadings().empty());
  const auto& toast = app.session.overlays().toasts().back();
  EXPECT_EQ(toast.options.color, "success");
  EXPECT_EQ(toast.options.position, "top");
  EXPECT_EQ(toast.options.duration, 2000);
  ASSERT_EQ(page.store.signedInUserStores.size(), 1u);
  EXPECT_EQ(text(page.store.signedInUserStores[0], "id"), storeId);

  // The new store's document closes the dialog.
  EXPECT_FALSE(page.store.isNewStoreModalOpen);
  EXPECT_EQ(page.store.storeId(), storeId);
}

TEST_F(NewStore, TheTermsLinkOpensTheEmbeddedTermsOfUse) {
  signUpWithoutStores();
  // The link, the asset lookup and the page's content are checked from this one configured value,
  // so a URL without an embedded page behind it fails here.
  const std::string termsUrl = app.services.config.termsUrl;
  EXPECT_TRUE(contains(app.session.html(), "href=\"" + termsUrl + "\" target=\"_blank\""));
  const auto terms = assets::resolve(termsUrl);
  ASSERT_TRUE(terms);
  // Any unknown path is answered with the entry document, which would open a second copy of the app.
  EXPECT_EQ(terms->path, termsUrl);
  EXPECT_TRUE(contains(terms->contentType, "text/html"));
  EXPECT_TRUE(contains(terms->body, "<h1>Vendrika POS Terms of Use</h1>"));
  EXPECT_TRUE(contains(terms->body, "href=\"/theme.css\""));
  EXPECT_FALSE(contains(terms->body, "<script"));
}

TEST_F(NewStore, TapsWhileTheStoreIsBeingMadeAreIgnored) {
  signUpWithoutStores();
  fill(app, "Mama Duka", "mama_duka", true);
  registerNewStore();
  // The form is valid, so it is the running request that disables the button. The second call goes
  // round the button and must still add neither a loading nor a request.
  EXPECT_TRUE(contains(app.session.html(), "disabled> Register </button>"));
  registerNewStore();
  ASSERT_EQ(app.session.overlays().loadings().size(), 1u);

  const int rendered = page.renders;
  ASSERT_TRUE(runUntil(app, [&] { return page.renders > rendered; })) << "no answer from the store service";
  // Counted before the clock moves, because opening the store may send a request of its own.
  EXPECT_EQ(service.requests(), 1);
  app.advance(1000);  // the new store opens (and may ask the service to clean its data)
  EXPECT_EQ(app.session.url(), "/items");
  EXPECT_TRUE(app.session.overlays().loadings().empty());
  for (const auto& toast : app.session.overlays().toasts())
    EXPECT_NE(toast.options.color, "danger") << toast.options.message;
}

TEST(NewStoreOffline, WithoutAnAnswerTheFormKeepsItsValues) {
  AppFixture app;  // its store service is not there
  StoreDialogsPage& page = openStoreDialogs(app);
  signUp(app, page, "mama@duka.co");
  fill(app, "Mama Duka", "mama_duka", true);
  app.session.fireOn(kNewStoreId, "registerNewStore", {});
  // The toast marks the end of the failed attempt; the state is read only after it.
  ASSERT_TRUE(runUntil(app, [&] { return !app.session.overlays().toasts().empty(); }));
  const auto& toast = app.session.overlays().toasts().back();
  EXPECT_EQ(toast.options.message, "Error: check internet connectivity ");
  EXPECT_EQ(toast.options.color, "danger");
  EXPECT_EQ(toast.options.position, "top");
  EXPECT_EQ(toast.options.duration, 2000);
  EXPECT_TRUE(app.session.overlays().loadings().empty());
  EXPECT_TRUE(page.store.isNewStoreModalOpen);
  EXPECT_TRUE(contains(app.session.html(), "value=\"mama_duka\""));

  // The answer ends the attempt: the form may be sent again.
  EXPECT_FALSE(contains(app.session.html(), "disabled> Register </button>"));
  app.session.fireOn(kNewStoreId, "registerNewStore", {});
  // The list was empty after the failure, so this loading can only come from the second attempt.
  EXPECT_EQ(app.session.overlays().loadings().size(), 1u);
}

}  // namespace
}  // namespace vendrika::testing
