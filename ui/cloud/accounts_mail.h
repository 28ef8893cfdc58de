#pragma once
// The messages accounts send: the password-reset link and the link that verifies an address.
// Each has a plain-text body and an HTML alternative written with the escaping HTML writer.
#include "ui/cloud/mail.h"

#include <string>

namespace vendrika::cloud {

MailMessage passwordResetMail(const std::string& address, const std::string& link);
MailMessage emailVerificationMail(const std::string& address, const std::string& link);

}  // namespace vendrika::cloud
