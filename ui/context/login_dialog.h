#pragma once
// app-login: the full-screen sign-in dialog, open while `isLoginModalOpen`. Three views share
// one form: Login (e-mail and password), Register (a new password and its confirmation) and
// Reset Password (e-mail only). Signing in and registering wait for the password's hash under a
// loading indicator; success needs no handling here: the account-state listener of StoreContext
// closes the dialog and loads the account's stores.
#include <memory>
#include <string>
#include <string_view>

#include "ui/runtime/component.h"

namespace vendrika {

class StoreContext;

// "", "Weak", "Medium" or "Strong": points for the length (under 8: 1, 8 to 11: 2, 12 or more:
// 3) plus one for each kind present (upper case, lower case, digit, punctuation); under 3 is
// Weak, 3 or 4 Medium, 5 or more Strong.
std::string checkPasswordStrength(std::string_view password);

// The sign-in dialog's own e-mail test, stricter than the shared one: letters, digits and
// . _ % + - before the at sign; letters, digits, . and - after it, ending in a dot and two or
// more letters; 254 characters at most, the longest address mail can carry.
bool validateEmail(std::string_view email);

// The label of the new password: its strength followed by " Password ".
std::string newPasswordLabel(std::string_view password0);
// The label of the confirmation: "Confirm Password " while it is empty or equal to the new
// password, " Password Mismatch" otherwise.
std::string confirmPasswordLabel(std::string_view password0, std::string_view password1);

class LoginDialog : public runtime::Component {
 public:
  LoginDialog(runtime::Session& session, StoreContext& store);

  void render(runtime::Html& html) override;

  // A password field: its text, whether it offers the show/hide button (from its first focus
  // on), and whether it shows the text in clear.
  struct PasswordField {
    std::string value;
    bool eye = false;
    bool eyeActive = false;
  };

  // "Login", "Register" or "Reset Password".
  const std::string& view() const { return view_; }

 private:
  // The app's address may come from the sign-in link mailed to an invited member: it fills in
  // the address and opens the registration form it names.
  void followSignInLink();
  void submit();
  // Runs one account operation; its failure is shown at the top with the service's message.
  template <typename Operation>
  bool attempt(Operation operation);
  // Starts a sign-in or registration and shows the loading indicator until it ends; a failure
  // is shown as attempt() shows it.
  template <typename Start>
  void awaitAccount(Start start);
  void formCheck(const std::string& message);
  PasswordField* passwordField(const std::string& name);

  void renderPasswordField(runtime::Html& html, const std::string& name, const std::string& label,
                           const std::string& labelClass, const std::string& placeholder);
  void renderLink(runtime::Html& html, const std::string& text, const std::string& view);

  StoreContext& store_;
  std::string email_;
  bool emailTouched_ = false;
  PasswordField password_;
  PasswordField password0_;
  PasswordField password1_;
  std::string view_ = "Login";
  // While a sign-in or registration is being checked, a second submit does nothing.
  bool busy_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vendrika
