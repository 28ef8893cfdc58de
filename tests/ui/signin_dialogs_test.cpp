// The sign-in and store-selection dialogs: password strength, the dialog's e-mail rule, the
// form checks of each view, the account operations and their failures, the Google option, and
// choosing a store.
#include <gtest/gtest.h>

#include "tests/ui/outbox.h"
#include "tests/ui/store_dialogs_page.h"

namespace vendrika::testing {
namespace {

// Returns null when no toast was shown, so callers assert on it before reading. The pointer leads
// to the overlays' own entry, not to a copy, so fetch it again after each submit.
const runtime::Overlays::ShownToast* lastToast(AppFixture& app) {
  const auto& toasts = app.session.overlays().toasts();
  return toasts.empty() ? nullptr : &toasts.back();
}

// The rows agree with a sum of points: one for each kind present (lower case, upper case, digit,
// punctuation), one more from 8 characters and another from 12. One point is Weak, two or three
// are Medium and four are Strong. "Abcdefg1" has three kinds plus one for length, which makes 4
// and Strong; "abcdefghijkl" has 1 + 2 = 3 and stays Medium. In the emoji row 3 + 4 × 2 = 11
// characters earn the length point; counted once each, they would be 7 and earn none.
TEST(PasswordStrength, PointsForLengthAndKinds) {
  const struct {
    const char* password;
    const char* strength;
  } cases[] = {
      {"", ""},
      {"abc", "Weak"},
      {"ab", "Weak"},
      {"Ab1", "Medium"},
      {"Ab1!xyz", "Strong"},       // all four kinds below 8 characters
      {"abcdefgh", "Medium"},      // 8 lower-case letters
      {"Abcdefg1", "Strong"},      // three kinds at 8 characters
      {"abcdefghijk", "Medium"},   // 11 characters still count 2
      {"abcdefghijkl", "Medium"},  // 12 lower-case letters
      {"Abcdefghijkl", "Strong"},  // two kinds at 12 characters
      {"a~b`c", "Weak"},           // ~ and ` are not punctuation here
      {"aaaaaaa@", "Medium"},      // the at sign is
      {"Aa1\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
       "Strong"},  // emoji count twice: 11
  };
  // The password is streamed into the message so that a failure names its row.
  for (const auto& c : cases) EXPECT_EQ(checkPasswordStrength(c.password), c.strength) << c.password;
  // Each character of the punctuation set is one kind: "a" and it make Medium.
  for (char c : std::string_view("\"!#$%^&*()_+-=[]{};':\\|,.<>/?@"))
    EXPECT_EQ(checkPasswordStrength(std::string("a") + c), "Medium") << c;
}

// The local part takes letters, digits and a few signs such as ".", "_", "%", "+" and "-", while
// the domain refuses the underscore. After the last dot there must be at least two letters and
// nothing else. Dots in a row pass when something stands before them ("a@b..co"), but "a@.co"
// fails. Nothing is trimmed: a trailing space makes the address invalid.
TEST(SignInEmail, TheDialogsOwnRule) {
  const struct {
    const char* email;
    bool valid;
  } cases[] = {
      {"a@b.co", true},     {"first.last+tag@duka-shop.co.ke", true},
      {"a_b%c@x.io", true}, {"A@X.COM", true},
      {"a@b..co", true},    {"", false},
      {"a@b.c", false},  // a single letter after the last dot
      {"a@b.c0", false},    {"a@.co", false},
      {"@x.co", false},     {"a@", false},
      {"a b@x.co", false},  {"a@b@c.co", false},
      {"a@x.co ", false},   {"a@x.c-o", false},
      {"a!@x.co", false},   {"\xC3\xA4@x.co", false},
      {"a@x_y.co", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validateEmail(c.email), c.valid) << c.email;
}

// The spaces belong to the texts. The strength is put before " Password ", so an empty password,
// which has no strength, leaves the leading space.
TEST(PasswordLabels, StrengthAndConfirmation) {
  EXPECT_EQ(newPasswordLabel(""), " Password ");
  EXPECT_EQ(newPasswordLabel("abc"), "Weak Password ");
  EXPECT_EQ(newPasswordLabel("Abcdefg1"), "Strong Password ");
  const struct {
    const char* password0;
    const char* password1;
    const char* label;
  } cases[] = {
      {"", "", "Confirm Password "},
      {"Abcdefg1", "", "Confirm Password "},  // empty, even when the new password is not
      {"Abcdefg1", "Abcdefg1", "Confirm Password "},
      {"Abcdefg1", "Abcdefg", " Password Mismatch"},
      {"", "x", " Password Mismatch"},
  };
  // An empty confirmation counts as not yet typed and keeps the neutral label; any other text must
  // equal the new password exactly.
  for (const auto& c : cases)
    EXPECT_EQ(confirmPasswordLabel(c.password0, c.password1), c.label) << c.password1;
}

// Starts each test with a fresh application and the dialogs open, with nobody signed in. `submit`
// goes through the form's own events, so the checks of the view run as they do for a user.
class SignInDialog : public ::testing::Test {
 protected:
  // Fills the form of `view` and submits it.
  void submit(const std::string& view, const std::string& email, const std::string& password,
              const std::string& password1 = "") {
    // The view comes first because it decides which fields exist: Login has "password", Register
    // has "password0" and "password1", and Reset Password has only the e-mail.
    app.session.fire("showView", view);
    app.session.type("email", email);
    // For Reset Password the `password` argument is ignored, so callers can pass an empty string.
    if (view != "Reset Password") app.session.type(view == "Login" ? "password" : "password0", password);
    if (view == "Register") app.session.type("password1", password1);
    app.session.fire("submit");
    // Settling lets the account operation finish, so callers see its result and not the waiting
    // state.
    app.settle();
  }

  // Must stay declared before `page`: members are initialised in order of declaration, and the
  // page is opened from this application.
  AppFixture app;
  StoreDialogsPage& page = openStoreDialogs(app);
};

// The exact texts are fixed here, including the spaces inside the register link. The other two
// dialogs are already in the html but hidden.
TEST_F(SignInDialog, OpensSignedOutWithTheLoginView) {
  ASSERT_TRUE(page.store.isLoginModalOpen);
  const std::string html = app.session.html();
  EXPECT_TRUE(contains(html, "to continue to vendrikaApp please ..."));
  EXPECT_TRUE(contains(html, ">Email</label>"));
  EXPECT_TRUE(contains(html, "placeholder=\"email\""));
  EXPECT_TRUE(contains(html, ">Password</label>"));
  EXPECT_TRUE(contains(html, "placeholder=\"password\""));
  EXPECT_TRUE(contains(html, ">Forgot Password</a>"));
  EXPECT_TRUE(contains(html, "> Register Email </a>"));
  EXPECT_TRUE(contains(html, "type=\"submit\">Login</button>"));
  EXPECT_TRUE(contains(html, "data-c=\"root/select\" hidden>"));
  EXPECT_TRUE(contains(html, "data-c=\"root/new-store\" hidden>"));
}

// Well formed by the dialog's own rule, so only its length can get it refused.
const std::string kLongEmail = std::string(245, 'm') + "@duka.co.ke";  // 255 characters
// The 5 characters of "Duka#" and 1020 more make 1025, one over the limit of 1024 that the message
// names.
const std::string kLongPassword = "Duka#" + std::string(1020, 'x');     // 1025 characters

// One message is shown for each submit, so the order of the checks matters. With everything empty,
// Register reports the e-mail and not the password. A weak password is reported even when the
// confirmation matches. The mismatch row uses a strong password so that the difference is the only
// thing left to report.
TEST_F(SignInDialog, FormChecksOfEachViewShowInTheMiddle) {
  const struct {
    const char* view;
    std::string email;
    std::string password;
    std::string password1;
    const char* message;
  } cases[] = {
      {"Login", "", "Duka#2024", "", "Missing email"},
      {"Login", "mama@duka.c", "Duka#2024", "", "invalid email"},
      {"Login", "mama@duka.co", "", "", "Missing Password"},
      {"Register", "", "", "", "Missing email"},
      {"Register", "mama@duka.co", "", "", "Missing Password"},
      {"Register", "mama@duka.co", "abc", "abc", "The Password Selected is Weak"},
      {"Register", "mama@duka.co", "abcdefgh", "abcdefgh", "The Password Selected is Medium"},
      {"Register", "mama@duka.co", "Abcdefg1!", "Abcdefg1", "Password Mismatch"},
      {"Reset Password", "mama@duka", "", "", "invalid email"},
      // Longer than any address or password can be.
      {"Login", kLongEmail, "Duka#2024", "", "invalid email"},
      {"Login", "mama@duka.co", kLongPassword, "", "Password should be at most 1024 characters"},
      {"Register", "mama@duka.co", kLongPassword, kLongPassword, "Password should be at most 1024 characters"},
  };
  for (const auto& c : cases) {
    submit(c.view, c.email, c.password, c.password1);
    const auto* toast = lastToast(app);
    ASSERT_NE(toast, nullptr) << c.message;
    // Only the newest toast is compared, since the rows share one application.
    EXPECT_EQ(toast->options.message, c.message);
    EXPECT_EQ(toast->options.position, "middle") << c.message;
    EXPECT_EQ(toast->options.duration, 3000) << c.message;
    // A failed check leaves the user in the same view to correct the form.
    EXPECT_EQ(page.login.view(), c.view);
  }
  // Checked once after all rows: none of the refused forms may have signed anyone in.
  EXPECT_FALSE(page.store.signedInUser);
}

// First sends a password of Medium strength with a matching confirmation, then a strong one with
// the same address. The second succeeds and signs the user in at once, which closes the dialog.
TEST_F(SignInDialog, RegisterCreatesTheAccountOnlyWithAStrongMatchingPassword) {
  submit("Register", "mama@duka.co", "abcdefgh", "abcdefgh");
  EXPECT_FALSE(page.store.signedInUser);
  // Looks in the stored accounts themselves, so an account created without signing in would be
  // noticed too.
  EXPECT_TRUE(app.store().query(cloud::Query("authAccounts")).empty());

  submit("Register", "mama@duka.co", "Duka#2024", "Duka#2024");
  ASSERT_TRUE(page.store.signedInUser);
  EXPECT_EQ(page.store.signedInUser->email, "mama@duka.co");
  EXPECT_FALSE(page.store.isLoginModalOpen);
  EXPECT_TRUE(contains(app.session.html(), "data-c=\"root/login\" hidden>"));
}

// Types into the fields without submitting: label text and colour follow each change. They are
// separate results, as an empty confirmation keeps the neutral text but is already marked bad.
TEST_F(SignInDialog, RegisterLabelsFollowWhatIsTyped) {
  app.session.fire("showView", "Register");
  app.session.type("password0", "Abcdefg1");
  std::string html = app.session.html();
  EXPECT_TRUE(contains(html, "class=\"auth-label good\" for=\"login-password0\">Strong Password </label>"));
  EXPECT_TRUE(contains(html, "class=\"auth-label bad\" for=\"login-password1\">Confirm Password </label>"));
  app.session.type("password1", "Abc");
  EXPECT_TRUE(contains(app.session.html(),
                       "class=\"auth-label bad\" for=\"login-password1\"> Password Mismatch</label>"));
  app.session.type("password1", "Abcdefg1");
  EXPECT_TRUE(contains(app.session.html(),
                       "class=\"auth-label good\" for=\"login-password1\">Confirm Password </label>"));
  // Changing the first password after both matched must redraw its own label, here from Strong
  // back to Weak.
  app.session.type("password0", "abc");
  EXPECT_TRUE(contains(app.session.html(),
                       "class=\"auth-label bad\" for=\"login-password0\">Weak Password </label>"));
  EXPECT_TRUE(contains(app.session.html(), ">I have an account</a>"));
}

// The toggle is absent until the field gets its first focus. Revealing it does not yet show the
// password: the input keeps type "password" until the toggle itself is pressed, and then the type
// and the button's label change together.
TEST_F(SignInDialog, ThePasswordEyeAppearsOnFirstFocusAndShowsTheText) {
  EXPECT_FALSE(contains(app.session.html(), "eye-toggle"));
  app.session.fire("revealEye", "password");
  EXPECT_TRUE(contains(app.session.html(), "aria-label=\"Show password\""));
  EXPECT_TRUE(contains(app.session.html(), "id=\"login-password\" type=\"password\""));
  app.session.fire("toggleEye", "password");
  EXPECT_TRUE(contains(app.session.html(), "id=\"login-password\" type=\"text\""));
  EXPECT_TRUE(contains(app.session.html(), "aria-label=\"Hide password\""));
}

// No settling happens between submit and the first checks, so they see the state while the
// password is still being checked. Settling earlier would remove the indicator before it could be
// looked at.
TEST_F(SignInDialog, SigningInShowsTheLoadingIndicatorUntilThePasswordIsChecked) {
  app.createAccount("mama@duka.co", "Duka#2024");
  app.session.type("email", "mama@duka.co");
  app.session.type("password", "Duka#2024");
  app.session.fire("submit");
  app.session.fire("submit");  // a second tap while the first is being checked
  const auto& loadings = app.session.overlays().loadings();
  // Two submits leave one indicator, so the second tap started nothing of its own.
  ASSERT_EQ(loadings.size(), 1u);
  EXPECT_EQ(loadings.back().options.message, "Please wait. Login in...");
  EXPECT_EQ(loadings.back().options.cssClass, "corvane-loading");
  EXPECT_FALSE(page.store.signedInUser);

  // The check ends here: the indicator goes away, and only now is the user set and the dialog
  // closed.
  app.settle();
  EXPECT_TRUE(app.session.overlays().loadings().empty());
  ASSERT_TRUE(page.store.signedInUser);
  EXPECT_FALSE(page.store.isLoginModalOpen);
}

// A wrong password and an address without an account get one message, so the dialog does not
// tell which addresses have accounts; an invited address may have none yet, and learns how to
// get one.
const std::string kWrongCredential =
    "Wrong email or password. No account for this email yet? Choose \"Register Email\", pick a password, then "
    "follow the link mailed to you.";

// An answer from the account service appears at the top, whereas the form's own checks appear in
// the middle, so the position tells the two apart. The passwords differ in the last digit only.
TEST_F(SignInDialog, AWrongPasswordShowsTheServicesMessageAtTheTop) {
  app.createAccount("mama@duka.co", "Duka#2024");
  const std::string expected = kWrongCredential;

  submit("Login", "mama@duka.co", "Duka#2025");
  const auto* toast = lastToast(app);
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->options.message, expected);
  EXPECT_EQ(toast->options.position, "top");
  EXPECT_EQ(toast->options.duration, 3000);
  EXPECT_TRUE(page.store.isLoginModalOpen);
  EXPECT_TRUE(app.session.overlays().loadings().empty());
  // The address stays in the form after the failure, so the user has to correct only the password.
  EXPECT_TRUE(contains(app.session.html(), "value=\"mama@duka.co\""));

  // A failed attempt must not block the next one: the same address with the right password signs
  // in.
  submit("Login", "mama@duka.co", "Duka#2024");
  ASSERT_TRUE(page.store.signedInUser);
  EXPECT_FALSE(page.store.isLoginModalOpen);
}

// Compared with the same constant as the wrong password, so changing the message for one case
// alone makes a test fail.
TEST_F(SignInDialog, AnAddressWithoutAnAccountIsAnsweredAsAWrongPasswordIs) {
  submit("Login", "juma@duka.ke", "Duka#2024");
  const auto* toast = lastToast(app);
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->options.message, kWrongCredential);
  EXPECT_EQ(toast->options.position, "top");
  EXPECT_TRUE(page.store.isLoginModalOpen);
  EXPECT_TRUE(contains(app.session.html(), "> Register Email </a>"));
}

TEST_F(SignInDialog, ResetMailsTheLinkAndReturnsToLogin) {
  app.createAccount("mama@duka.co", "Duka#2024");
  app.session.fire("showView", "Reset Password");
  std::string html = app.session.html();
  EXPECT_FALSE(contains(html, "type=\"password\""));
  EXPECT_TRUE(contains(html, "type=\"submit\">Reset Password</button>"));
  EXPECT_TRUE(contains(html, ">Login</a>"));

  // With an account or without one the dialog answers alike: back to Login, with no message;
  // only an account's address gets the mail.
  for (const char* email : {"nobody@duka.co", "mama@duka.co"}) {
    SCOPED_TRACE(email);
    // A successful request returns the dialog to Login, so the view has to be chosen again in each
    // round.
    app.session.fire("showView", "Reset Password");
    app.session.type("email", email);
    app.session.fire("submit");
    app.settle();
    EXPECT_EQ(page.login.view(), "Login");
    // The text after `<<` is evaluated only when the check fails, and then there is a toast, so
    // `back()` is not called on an empty list.
    EXPECT_TRUE(app.session.overlays().toasts().empty()) << app.session.overlays().toasts().back().options.message;
  }
  EXPECT_TRUE(mailsTo(app.dataDir(), "nobody@duka.co").empty());
  // Creating the account already mailed its verification link, so the reset adds the second mail.
  // A count of one would mean that no reset mail was sent.
  EXPECT_EQ(mailsTo(app.dataDir(), "mama@duka.co").size(), 2u) << "the verification mail, then the reset mail";
}

// A host that reports a bridge must not bring the option back, so both answers are tried, each in
// a fresh application.
TEST(SignInGoogleOption, IsNotOfferedWithOrWithoutTheBridge) {
  // No Google credential provider exists here: e-mail and password are the only way in.
  for (const bool bridge : {false, true}) {
    AppFixture app;
    openStoreDialogs(app);
    app.session.session().receive(std::string(R"({"t":"bridge-present","present":)") +
                                  (bridge ? "true" : "false") + "}");
    const std::string html = app.session.html();
    EXPECT_FALSE(contains(html, "Sign in with Google")) << bridge;
    EXPECT_FALSE(contains(html, ">or</p>")) << bridge;
    // The handler must be absent too, not just the button: an event that names it throws.
    EXPECT_ANY_THROW(app.session.fireOn("root/login", "googleSignIn", {})) << bridge;
  }
}

// Starts each test with an account that has two stores, which opens the store selection.
class SelectStore : public ::testing::Test {
 protected:
  // Runs after the members are built, so the dialogs are already open. The stores are added before
  // the sign-up, so both exist when the account's list is first shown.
  void SetUp() override {
    addStore(app, "store-a", "Mama Duka", "mama_duka", "mama@duka.co");
    addStore(app, "store-b", "Baba Bar", "baba_bar", "mama@duka.co");
    signUp(app, page, "mama@duka.co");
  }

  // Gives an empty string when nothing is remembered or the value is not a string, so tests can
  // compare directly with "" for no choice yet.
  std::string preferredStore() {
    auto value = page.store.deviceGet("preferred-store");
    return value && value->is_string() ? value->get<std::string>() : "";
  }

  AppFixture app;
  StoreDialogsPage& page = openStoreDialogs(app);
};

// The positions in the html show the order: the stores as they were added, then the card for a new
// one. Sorted by name, "Baba Bar" would come first.
TEST_F(SelectStore, ListsTheAccountsStoresAndTheNewStoreCard) {
  ASSERT_TRUE(page.store.isSelectStoreModalOpen);
  const std::string html = app.session.html();
  EXPECT_TRUE(contains(html, "Select Store to Continue"));
  EXPECT_TRUE(contains(html, "mama@duka.co"));
  EXPECT_TRUE(contains(html, "<span>Logout</span>"));
  const std::size_t first = html.find("Mama Duka");
  const std::size_t second = html.find("Baba Bar");
  const std::size_t create = html.find("Create New");
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, create);
  EXPECT_TRUE(contains(html, "@mama_duka"));
  EXPECT_TRUE(contains(html, "Add new business"));
  EXPECT_TRUE(contains(html, "data-arg=\"store-b\""));
}

// A first choice takes effect in place: the dialog closes and the store operates. Choosing while a
// store already operates remembers the new one and reloads the page a second later.
TEST_F(SelectStore, ChoosingRemembersTheStoreAndAnotherChoiceReloadsASecondLater) {
  // An id that is not in the account's list is ignored: the dialog stays open and nothing is
  // remembered.
  app.session.fireOn(kSelectStoreId, "selectStore", runtime::Event{"nowhere", "", "", false});
  EXPECT_TRUE(page.store.isSelectStoreModalOpen);
  EXPECT_EQ(preferredStore(), "");

  app.session.fireOn(kSelectStoreId, "selectStore", runtime::Event{"store-b", "", "", false});
  app.settle();
  EXPECT_FALSE(page.store.isSelectStoreModalOpen);
  EXPECT_EQ(preferredStore(), "store-b");
  ASSERT_TRUE(page.store.hasOperatingStore());
  EXPECT_EQ(page.store.storeId(), "store-b");

  // The menu's "CHANGE STORE" opens the choice again while a store operates.
  page.store.isSelectStoreModalOpen = true;
  app.session.fireOn(kSelectStoreId, "selectStore", runtime::Event{"store-a", "", "", false});
  app.settle();
  // The new choice is remembered before the reload, so the reloaded page can start from it.
  EXPECT_EQ(preferredStore(), "store-a");
  // Adds up the comparisons, each worth 0 or 1, over the list of commands; `value` supplies "" for
  // a command without a name.
  auto reloads = [&] {
    int n = 0;
    for (const auto& command : app.session.commands()) n += command.value("cmd", "") == "reload";
    return n;
  };
  // Checks both sides of the delay: nothing after 999 ms, and exactly one reload once the next
  // millisecond makes 1000.
  app.advance(999);
  EXPECT_EQ(reloads(), 0);
  app.advance(1);
  EXPECT_EQ(reloads(), 1);
}

// The two dialogs take turns: opening one lowers the flag of the other, and closing the new store
// dialog brings the choice back, so the user is not left without either.
TEST_F(SelectStore, CreateNewOpensTheNewStoreDialogWhichCanCloseBackToTheChoice) {
  app.session.fireOn(kSelectStoreId, "registerNewStore", {});
  EXPECT_FALSE(page.store.isSelectStoreModalOpen);
  ASSERT_TRUE(page.store.isNewStoreModalOpen);
  EXPECT_TRUE(contains(app.session.html(), "aria-label=\"Close\""));

  app.session.fire("close");
  EXPECT_FALSE(page.store.isNewStoreModalOpen);
  EXPECT_TRUE(page.store.isSelectStoreModalOpen);
}

// Logging out goes through an alert, and signing out follows its "Ok" button. Afterwards the store
// selection is closed and the login dialog is open again, as there is no longer an account whose
// stores could be listed.
TEST_F(SelectStore, LogoutAsksFirstAndSignsOut) {
  app.session.fireOn(kSelectStoreId, "logout", {});
  ASSERT_EQ(app.session.overlays().alerts().size(), 1u);
  EXPECT_EQ(app.session.overlays().alerts().back().options.header, "Logout");
  app.session.overlays().pressAlertButton("Ok");
  app.settle();
  EXPECT_FALSE(page.store.signedInUser);
  EXPECT_TRUE(page.store.isLoginModalOpen);
  EXPECT_FALSE(page.store.isSelectStoreModalOpen);
}

}  // namespace
}  // namespace vendrika::testing
