/*
 * Derives identity, rights and collection names from the context's fields at each call, so a
 * changed admin record or mode counts at once.
 */
#include "ui/catalogue/acting_context.h"

namespace vendrika {

std::string ActingContext::adminEmail() const { return text(field(admin, "details"), "email"); }

std::string ActingContext::adminName() const { return text(field(admin, "details"), "displayName"); }

bool ActingContext::isSupervisor() const { return flag(field(admin, "roles"), "supervisor"); }

bool ActingContext::isOwner() const { return flag(admin, "owner"); }

bool ActingContext::holds(std::string_view right) const { return isOwner() || flag(field(admin, "roles"), right); }

bool ActingContext::handlesBill(const Json& bill) const {
  if (isSupervisor() || isOwner()) return true;
  const std::string email = adminEmail();
  // An admin without an e-mail never matches, not even a bill whose `tableOwner` is empty too.
  return !email.empty() && text(bill, "tableOwner") == email;
}

std::string ActingContext::collection(std::string_view name) const {
  // In training mode "logs" becomes "training-logs".
  return (isTrainingMode ? "training-" : "") + std::string(name);
}

}  // namespace vendrika
