#include "ui/common/spreadsheet_rows.h"

#include <string>
#include <unordered_set>

namespace vendrika::util {

namespace {

// The value at a dotted path through nested records, or "" when a step is missing.
Json cellAt(const Json& record, const std::string& path) {
  const Json* at = &record;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = path.find('.', start);
    const std::string step = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!at->is_object() || !at->contains(step)) return "";
    at = &(*at)[step];
    if (dot == std::string::npos) return *at;
    start = dot + 1;
  }
}

}  // namespace

Json flattenArrayOfJson(const Json& records) {
  Json rows = Json::array();
  if (!records.is_array() || records.empty()) {
    rows.push_back(Json::array());
    return rows;
  }
  Json names = Json::array();
  std::unordered_set<std::string> seen;
  for (const Json& record : records) {
    if (!record.is_object()) continue;
    for (const auto& [name, value] : record.items()) {
      if (seen.insert(name).second) names.push_back(name);
    }
  }
  rows.push_back(names);
  for (const Json& record : records) {
    Json row = Json::array();
    for (const Json& name : names) row.push_back(cellAt(record, name.get<std::string>()));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace vendrika::util
