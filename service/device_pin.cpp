/*
 * Hands a store member a temporary PIN by mail and the asking device its hash. The checks run
 * before a PIN is drawn: phone form, the caller's membership, the member found by e-mail, the
 * stored phone, then the hourly limit; a failed one throws ServiceError. Hashing then goes to
 * `context.workers`, and its continuation sends the mail and answers through `respond`.
 */
#include "service/device_pin.h"

#include "service/store_access.h"
#include "ui/cloud/crypto.h"
#include "ui/cloud/device_pin.h"
#include "ui/common/phone_number.h"

#include <sodium.h>

#include <cstdio>

namespace vendrika::service {

std::string temporaryPin() {
  cloud::initCrypto();
  char digits[5];
  // The draw is uniform over 0 to 9999, and 42 becomes "0042": four digits plus the terminator
  // fill the five bytes exactly.
  std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(randombytes_uniform(10000)));
  return digits;
}

void addUserToDevice(StoreServiceContext& context, cloud::RateLimit& limit, const ServiceCall& call,
                     http::HttpResponder respond) {
  const auto phone = util::validatePhone(textField(call.body, "phone"));
  if (!phone) throw ServiceError(400, "invalid phone number");
  const std::string& email = textField(call.body, "email");
  const std::string& storeId = textField(call.body, "store");
  const Json storeAdmins = memberStore(context, storeId, call.caller);
  const Json* member = findAdmin(storeAdmins, email);
  if (!member) throw ServiceError(404, "No member of this store has that e-mail");
  const Json& details = field(*member, "details");
  // A stored phone that does not validate gives an empty result, which differs from the checked
  // `phone` and is refused too.
  if (util::validatePhone(text(details, "phone")) != phone) throw ServiceError(403, "phone number mismatch");

  const int64_t now = context.clock();
  const std::string memberKey = storeId + "/" + lowerCase(text(details, "email"));
  if (!limit.allows(memberKey, now))
    throw ServiceError(429, "Too many temporary PINs asked for this member. Please try again in an hour.");
  // Counted before hashing and mailing, so an attempt whose mail fails still uses up one of the
  // member's PINs.
  limit.record(memberKey, now);
  const std::string pin = temporaryPin();
  const std::string to = lowerCase(text(details, "email"));
  const std::string storeName = text(storeAdmins, "name");
  // The continuation runs after this function has returned: it copies the texts it needs, but
  // holds the context by pointer, so the context must outlive the work.
  StoreServiceContext* service = &context;
  context.workers->run<std::string>(
      runtime::WorkOwner{storeId, call.caller.uid}, runtime::WorkKind::Short, [pin] { return cloud::hashPin(pin); },
      [service, respond, pin, to, storeName, now](runtime::WorkResult<std::string> hashed) {
        try {
          const std::string& pinHash = hashed.value();
          // Mail goes first: if sending throws, the device gets an error and not the hash of a PIN
          // nobody received.
          service->mailer.send(cloud::MailMessage{
              to, "Your temporary Vendrika PIN",
              "Your temporary PIN for " + storeName + " is " + pin +
                  ".\n\nEnter it on the lock screen of the device within 3 hours; it then becomes your PIN on that "
                  "device.\n",
              std::nullopt});
          respond(http::HttpResponse::json(200, Json{{"pinHash", pinHash}, {"time", now}}));
        } catch (...) {
          respond(errorAnswer(std::current_exception(), "/sms/add-user-to-device"));
        }
      });
}

}  // namespace vendrika::service
