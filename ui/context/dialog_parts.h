#pragma once
// Pieces the sign-in and store dialogs share: small outline icons drawn as inline SVG (the page
// needs no icon font), the product icon, and the sign-out control.
#include <string_view>

#include "ui/runtime/html.h"

namespace vendrika {

// Names: "eye", "eye-off", "log-out", "close", "storefront", "person". An unknown name draws
// nothing.
void outlineIcon(runtime::Html& html, std::string_view name);

// The product icon, at the size the CSS class gives it.
void productIcon(runtime::Html& html, std::string_view cssClass);

// A "Logout" button with its icon, sending the enclosing dialog's `logout`.
void logoutControl(runtime::Html& html);

// What an account whose address stores invited, but which has not verified it, must do: follow
// the link mailed to `email`; with a button sending the enclosing dialog's
// `sendVerificationAgain`.
void verificationNotice(runtime::Html& html, std::string_view email);

}  // namespace vendrika
