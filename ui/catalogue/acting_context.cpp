#include "ui/catalogue/acting_context.h"

namespace vendrika {

std::string ActingContext::adminEmail() const { return text(field(admin, "details"), "email"); }

std::string ActingContext::adminName() const { return text(field(admin, "details"), "displayName"); }

std::string ActingContext::collection(std::string_view name) const {
  return (isTrainingMode ? "training-" : "") + std::string(name);
}

}  // namespace vendrika
