/*
 * Rebuilds a record field by field in stored order; a nested record whose fields are all dropped
 * stays as an empty record.
 */
#include "ui/common/record_cleaning.h"

namespace vendrika::util {

Json removeEmptyInObj(const Json& record) {
  if (!record.is_object()) return record;
  Json cleaned = Json::object();
  for (const auto& [name, value] : record.items()) {
    if (value.is_string() && value.get_ref<const std::string&>().empty()) continue;
    cleaned[name] = value.is_object() ? removeEmptyInObj(value) : value;
  }
  return cleaned;
}

}  // namespace vendrika::util
