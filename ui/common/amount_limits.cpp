#include "ui/common/amount_limits.h"

#include "ui/common/number_format.h"
#include "ui/common/plain_text.h"

#include <cmath>
#include <optional>

namespace vendrika::util {

bool withinLimit(const Json& typed, const AmountLimit& limit) {
  std::optional<double> value;
  if (typed.is_number()) value = typed.get<double>();
  // Number() reads empty text as 0: an empty field is no figure at all.
  else if (typed.is_string() && !trim(typed.get<std::string>()).empty()) value = numberFromText(typed.get<std::string>());
  return value && std::isfinite(*value) && *value >= 0 && *value <= limit.most;
}

std::string limitMessage(const AmountLimit& limit) {
  return "Enter " + std::string(limit.what) + " of at most " + formatNumberWithCommas(limit.most) + std::string(limit.unit);
}

}  // namespace vendrika::util
