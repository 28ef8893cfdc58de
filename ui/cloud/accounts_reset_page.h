#pragma once
// The page behind the link of the password-reset e-mail: GET shows a form for the new password,
// POST sets it and answers once it is set (the password is hashed on the worker pool meanwhile).
// Expired, used and unknown links say so.
#include "src/http/http_types.h"
#include "ui/cloud/accounts.h"

namespace vendrika::cloud {

// Serves the page at kPasswordResetPath.
void mountPasswordResetPage(Accounts& accounts, http::HttpRouter& router);

}  // namespace vendrika::cloud
