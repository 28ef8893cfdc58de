/*
 * Runs the sign-in form: keeps the typed address and passwords, draws one of three views from them
 * and hands the account work to StoreContext. Events reach the handlers registered in the
 * constructor, which change the state that render() reads, and submit() checks that state before
 * it calls the store. Sign-in and registration end in a callback that may come later, so busy_
 * bars a second submit and alive_ guards against a dialog already destroyed. A password reset is a
 * plain call that either returns or throws. The strength and address tests serve both the checks
 * and the drawing.
 */
#include "ui/context/login_dialog.h"

#include <algorithm>
#include <exception>

#include "ui/cloud/accounts.h"
#include "ui/context/dialog_parts.h"
#include "ui/context/store_context.h"
#include "ui/runtime/session.h"

namespace vendrika {

using runtime::Attr;
using runtime::Attrs;
using runtime::Event;
using runtime::Html;

namespace {

// A character missing from this set, such as a space or a tilde, earns no punctuation point but
// still counts towards the length.
constexpr std::string_view kPunctuation = "\"!#$%^&*()_+-=[]{};':\\|,.<>/?@";
constexpr std::size_t kMaxEmailLength = 254;
constexpr std::size_t kMaxPasswordLength = 1024;
constexpr int kAccountWaitMs = 120000;

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The length a browser gives the text: UTF-16 code units, so a character beyond the basic
// plane counts twice.
std::size_t browserLength(std::string_view text) {
  // Only lead bytes count. An ASCII letter, a two-byte letter and a four-byte emoji take 7 bytes
  // and give 1 + 1 + 2 = 4.
  std::size_t length = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    length += c >= 0xF0 ? 2 : 1;
  }
  return length;
}

// Empty text fails here, although std::all_of accepts an empty range; validateEmail() needs this
// to refuse an address with nothing before the at sign.
template <typename Test>
bool allOf(std::string_view text, Test test) {
  return !text.empty() && std::all_of(text.begin(), text.end(), test);
}

}  // namespace

// Eight lower-case letters score 2 + 1 = 3, Medium; with one of them in upper case and one
// replaced by a digit they score 2 + 3 = 5, Strong. An empty password has no strength word at all,
// which keeps the label plain before typing starts.
std::string checkPasswordStrength(std::string_view password) {
  if (password.empty()) return "";
  const std::size_t length = browserLength(password);
  int points = length < 8 ? 1 : length < 12 ? 2 : 3;
  auto has = [&](auto test) { return std::any_of(password.begin(), password.end(), test); };
  points += has([](char c) { return c >= 'A' && c <= 'Z'; });
  points += has([](char c) { return c >= 'a' && c <= 'z'; });
  points += has(isAsciiDigit);
  points += has([](char c) { return kPunctuation.find(c) != std::string_view::npos; });
  return points < 3 ? "Weak" : points < 5 ? "Medium" : "Strong";
}

// The domain mail.example.com has its last dot at index 12, which leaves mail.example to be tested
// as the name and com as the ending. The size is in bytes, which equals characters for whatever
// passes, since the tests below admit ASCII alone.
bool validateEmail(std::string_view email) {
  if (email.size() > kMaxEmailLength) return false;
  const std::size_t at = email.find('@');
  if (at == std::string_view::npos) return false;
  const std::string_view local = email.substr(0, at);
  const std::string_view domain = email.substr(at + 1);
  // Neither part may hold an at sign, so splitting at the first one is the only way to match;
  // the ending must be the letters after the domain's last dot.
  const std::size_t dot = domain.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ending = domain.substr(dot + 1);
  return allOf(local,
               [](char c) {
                 return isAsciiLetter(c) || isAsciiDigit(c) ||
                        std::string_view("._%+-").find(c) != std::string_view::npos;
               }) &&
         allOf(domain.substr(0, dot),
               [](char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '-'; }) &&
         ending.size() >= 2 && allOf(ending, isAsciiLetter);
}

std::string newPasswordLabel(std::string_view password0) {
  return checkPasswordStrength(password0) + " Password ";
}

// An empty confirmation is not called a mismatch in the label, but submit() still refuses it,
// because by then the new password cannot be empty.
std::string confirmPasswordLabel(std::string_view password0, std::string_view password1) {
  if (password1.empty() || password1 == password0) return "Confirm Password ";
  return " Password Mismatch";
}

// The names registered here have to match those that the render methods give to runtime::on and
// runtime::binding.
LoginDialog::LoginDialog(runtime::Session& session, StoreContext& store)
    : Component(session), store_(store) {
  handle("submit", [this](const Event&) { submit(); });
  // The last branch in submit() and in render() takes whatever is neither Login nor Register for a
  // password reset, so an unknown name from an event must not reach view_.
  handle("showView", [this](const Event& e) {
    if (e.arg == "Login" || e.arg == "Register" || e.arg == "Reset Password") view_ = e.arg;
  });
  handle("touchEmail", [this](const Event&) { emailTouched_ = true; });
  handle("revealEye", [this](const Event& e) {
    if (PasswordField* field = passwordField(e.arg)) field->eye = true;
  });
  handle("toggleEye", [this](const Event& e) {
    if (PasswordField* field = passwordField(e.arg)) field->eyeActive = !field->eyeActive;
  });
  bindField("email", email_);
  bindField("password", password_.value);
  bindField("password0", password0_.value);
  bindField("password1", password1_.value);
  followSignInLink();
}

void LoginDialog::followSignInLink() {
  const runtime::QueryParams& query = session().router().current().query;
  const auto email = query.find(cloud::kSignInEmailParam);
  const auto view = query.find(cloud::kSignInViewParam);
  // With neither parameter present there is nothing to remove, so an ordinary opening causes no
  // navigation.
  if (email == query.end() && view == query.end()) return;
  // Only what the form could hold itself: a crafted link fills in nothing else.
  if (email != query.end() && validateEmail(email->second)) email_ = email->second;
  // kRegisterView has to spell the view exactly as the literal "Register" that submit() and
  // render() compare with.
  if (view != query.end() && view->second == cloud::kRegisterView) view_ = cloud::kRegisterView;
  // The address has done its work; the pages keep their own parameters in it.
  session().router().navigate({{cloud::kSignInEmailParam, ""}, {cloud::kSignInViewParam, ""}},
                              {.replace = true, .mergeQuery = true, .keepPath = true});
}

// The eye handlers pass a name taken from the event, so they test for null. renderPasswordField()
// dereferences the result directly and must be given one of these three names.
LoginDialog::PasswordField* LoginDialog::passwordField(const std::string& name) {
  if (name == "password") return &password_;
  if (name == "password0") return &password0_;
  if (name == "password1") return &password1_;
  return nullptr;
}

void LoginDialog::formCheck(const std::string& message) {
  store_.corvane.presentToast({message, "", "middle", 3000, "danger"});
}

// For operations that finish before they return. An exception derived from std::exception becomes
// a toast and false, so the caller can skip what should follow a success.
template <typename Operation>
bool LoginDialog::attempt(Operation operation) {
  try {
    operation();
    return true;
  } catch (const std::exception& e) {
    store_.corvane.presentToast({e.what(), "", "top", 3000, "danger"});
    return false;
  }
}

template <typename Start>
void LoginDialog::awaitAccount(Start start) {
  // Set before start() runs, because finish may be called before start() returns and its reset has
  // to come last.
  busy_ = true;
  const int loading = store_.corvane.presentLoading({"Please wait. Login in...", kAccountWaitMs, "corvane-loading"});
  std::weak_ptr<bool> alive = alive_;
  auto finish = [this, alive, loading](const std::optional<std::string>& failure) {
    // alive_ is the owner that this weak pointer watches, so the lock fails once the dialog is
    // destroyed. The test must stay ahead of the lines below, which all go through `this`.
    if (!alive.lock()) return;
    busy_ = false;
    store_.corvane.dismissLoading(loading);
    if (failure) store_.corvane.presentToast({*failure, "", "top", 3000, "danger"});
  };
  // An exception means that the operation never got going, so finish is called here to lift busy_
  // and the indicator. Without that, each later submit would return at once.
  try {
    start(finish);
  } catch (const std::exception& e) {
    finish(std::string(e.what()));
  }
}

// The address is checked first because all three views need it, and then the passwords of the
// current view. Each failed check shows one message and stops, so the store is called only with
// input that passed them all.
void LoginDialog::submit() {
  if (busy_) return;
  if (email_.empty()) return formCheck("Missing email");
  if (!validateEmail(email_)) return formCheck("invalid email");
  const std::string tooLong = "Password should be at most " + std::to_string(kMaxPasswordLength) + " characters";

  if (view_ == "Login") {
    if (password_.value.empty()) return formCheck("Missing Password");
    // Measured in the same units as the field's maxlength, so a text the browser lets in is not
    // refused here for its length.
    if (browserLength(password_.value) > kMaxPasswordLength) return formCheck(tooLong);
    // The lambda may capture by reference because awaitAccount() calls it before returning; what
    // outlives this call is the done callback, which is moved into the store.
    awaitAccount([&](cloud::AuthSession::Done done) { store_.signIn(email_, password_.value, std::move(done)); });
  } else if (view_ == "Register") {
    if (password0_.value.empty()) return formCheck("Missing Password");
    if (browserLength(password0_.value) > kMaxPasswordLength) return formCheck(tooLong);
    // Strong takes 5 points: all four kinds of character under a length of 8, three kinds from 8
    // to 11, or two kinds from 12 on.
    const std::string strength = checkPasswordStrength(password0_.value);
    if (strength != "Strong") return formCheck("The Password Selected is " + strength);
    if (password1_.value != password0_.value) return formCheck("Password Mismatch");
    awaitAccount(
        [&](cloud::AuthSession::Done done) { store_.createAccount(email_, password0_.value, std::move(done)); });
  } else if (attempt([&] { store_.sendPasswordReset(email_); })) {
    // Reached only when the reset request did not throw; after a failure the reset view stays open
    // for another try.
    view_ = "Login";
  }
}

void LoginDialog::render(Html& html) {
  if (!store_.isLoginModalOpen) {
    html.el("app-login", {Attr::flag("hidden", true)});
    return;
  }
  html.el("app-login", {{"class", "auth-dialog"}, {"role", "dialog"}, {"aria-modal", "true"}}, [&] {
    html.el("div", {{"class", "auth-card"}}, [&] {
      productIcon(html, "auth-logo");
      html.el("p", {{"class", "auth-lead"}}, "to continue to vendrikaApp please ...");

      html.el("form",
              {{"class", "auth-form"}, runtime::on("submit", "submit"), Attr::flag("novalidate", true)}, [&] {
                html.el("div", {{"class", "auth-field"}}, [&] {
                  html.el("label", {{"class", "auth-label"}, {"for", "login-email"}}, "Email");
                  Attrs input = runtime::binding("email", email_);
                  input.insert(input.end(), {{"id", "login-email"},
                                             {"type", "email"},
                                             {"placeholder", "email"},
                                             {"autocomplete", "email"},
                                             {"maxlength", std::to_string(kMaxEmailLength)}});
                  // The flag never goes back to false, so once it is set the event has nothing
                  // left to change and the handler is no longer attached.
                  if (!emailTouched_) input.push_back(runtime::on("focusout", "touchEmail"));
                  html.el("input", input);
                  if (emailTouched_ && !email_.empty() && !validateEmail(email_))
                    html.el("p", {{"class", "auth-error"}}, "Invalid email");
                });

                if (view_ == "Login") {
                  renderPasswordField(html, "password", "Password", "", "password");
                } else if (view_ == "Register") {
                  // An empty password has an empty strength, so the label carries the "bad" class
                  // from the start.
                  const bool strong = checkPasswordStrength(password0_.value) == "Strong";
                  renderPasswordField(html, "password0", newPasswordLabel(password0_.value),
                                      strong ? "good" : "bad", "");
                  // Two empty passwords count as equal and look good. Once the new password has
                  // text and the confirmation is still empty, the label keeps its neutral wording
                  // but turns to "bad".
                  const bool matches = password1_.value == password0_.value;
                  renderPasswordField(html, "password1",
                                      confirmPasswordLabel(password0_.value, password1_.value),
                                      matches ? "good" : "bad", "");
                }
                html.el("button", {{"class", "auth-submit"}, {"type", "submit"}}, view_);
              });

      html.el("nav", {{"class", "auth-links"}}, [&] {
        if (view_ == "Login") {
          renderLink(html, "Forgot Password", "Reset Password");
          renderLink(html, " Register Email ", "Register");
        } else if (view_ == "Register") {
          renderLink(html, "I have an account", "Login");
        } else {
          renderLink(html, "Login", "Login");
        }
      });
    });
  });
}

void LoginDialog::renderPasswordField(Html& html, const std::string& name, const std::string& label,
                                      const std::string& labelClass, const std::string& placeholder) {
  const PasswordField& field = *passwordField(name);
  const std::string id = "login-" + name;
  html.el("div", {{"class", "auth-field"}}, [&] {
    html.el("label", {{"class", labelClass.empty() ? "auth-label" : "auth-label " + labelClass}, {"for", id}},
            label);
    html.el("div", {{"class", "password-box"}}, [&] {
      // The name ties everything together: it selects the field, names the binding, forms the id
      // that the label points to, and travels as the event argument by which the eye handlers find
      // the field again.
      Attrs input = runtime::binding(name, field.value);
      input.insert(input.end(), {{"id", id},
                                 {"type", field.eyeActive ? "text" : "password"},
                                 {"autocomplete", name == "password" ? "current-password" : "new-password"},
                                 {"maxlength", std::to_string(kMaxPasswordLength)},
                                 runtime::arg(name)});
      if (!placeholder.empty()) input.emplace_back("placeholder", placeholder);
      if (!field.eye) input.push_back(runtime::on("focusin", "revealEye"));
      html.el("input", input);
      // Depends on `eye`, not on focus, so the button stays once the field has been entered, even
      // after the focus moves on.
      if (field.eye) {
        html.el("button",
                {{"class", "eye-toggle"},
                 {"type", "button"},
                 runtime::on("click", "toggleEye"),
                 runtime::arg(name),
                 {"aria-label", field.eyeActive ? "Hide password" : "Show password"}},
                [&] { outlineIcon(html, field.eyeActive ? "eye-off" : "eye"); });
      }
    });
  });
}

// The text is free, but the view must be one of the names that the showView handler accepts, or
// the click does nothing. An anchor without href takes no keyboard focus by itself, hence the
// tabindex.
void LoginDialog::renderLink(Html& html, const std::string& text, const std::string& view) {
  html.el("a",
          {{"class", "auth-link"},
           {"role", "button"},
           {"tabindex", "0"},
           runtime::on("click", "showView"),
           runtime::arg(view)},
          text);
}

}  // namespace vendrika
