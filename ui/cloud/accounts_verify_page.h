#pragma once
// The page behind the link of the verification e-mail: GET shows a button that confirms the
// address, POST confirms it. The change waits for the button because mail filters open links
// on their own, and an address must not be confirmed by a filter reading a stranger's mail.
#include "src/http/http_types.h"
#include "ui/cloud/accounts.h"

namespace vendrika::cloud {

// Serves the page at kEmailVerificationPath.
void mountEmailVerificationPage(Accounts& accounts, http::HttpRouter& router);

}  // namespace vendrika::cloud
