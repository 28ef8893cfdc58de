/*
 * Turns nested records into flat rows and readable text for a spreadsheet, and strips cost fields
 * from a value. flattenArrayOfJson walks each record with forEachCell, gives each new name the
 * next column, then lays out the rows once all names are known. readableText and its helpers call
 * one another to write structures at any depth.
 */
#include "ui/common/spreadsheet_rows.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <vector>

namespace vendrika::util {

namespace {

void visitFields(const Json& record, const std::string& prefix,
                 const std::function<void(const std::string& name, const Json& value)>& visit) {
  for (const auto& [name, value] : record.items()) {
    // An empty nested record gives no cell, as there is nothing in it to visit. {"creator": {"by":
    // "A", "at": {"day": 2}}} gives "creator.by" and "creator.at.day".
    if (value.is_object()) visitFields(value, prefix + name + ".", visit);
    else visit(prefix + name, value);
  }
}

std::string scalarText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string entryText(const Json& value, bool inner);

std::string recordText(const Json& record) {
  std::string text;
  for (const auto& [name, value] : record.items()) {
    if (!text.empty()) text += ", ";
    text += name + ": " + entryText(value, true);
  }
  return text;
}

// A value inside a list; `inner`: inside an entry, where a structure is bracketed.
std::string entryText(const Json& value, bool inner) {
  // Brackets mark where an inner structure ends: {"a": {"b": 1, "c": 2}, "d": 3} reads "a: (b: 1,
  // c: 2), d: 3".
  if (value.is_object()) return inner ? "(" + recordText(value) + ")" : recordText(value);
  if (value.is_array()) {
    std::string text;
    for (const Json& entry : value) {
      if (!text.empty()) text += ", ";
      text += entryText(entry, true);
    }
    return "(" + text + ")";
  }
  return scalarText(value);
}

}  // namespace

void forEachCell(const Json& record, const std::function<void(const std::string& name, const Json& value)>& visit) {
  if (record.is_object()) visitFields(record, "", visit);
}

std::string readableText(const Json& value) {
  if (value.is_object()) return recordText(value);
  if (!value.is_array()) return scalarText(value);
  std::string text;
  for (const Json& entry : value) {
    if (!text.empty()) text += '\n';
    text += entryText(entry, false);
  }
  return text;
}

Json flattenArrayOfJson(const Json& records) {
  Json rows = Json::array();
  if (!records.is_array() || records.empty()) {
    rows.push_back(Json::array());
    return rows;
  }
  Json names = Json::array();
  std::unordered_map<std::string, std::size_t> columns;
  std::vector<std::unordered_map<std::size_t, Json>> cells(records.size());
  for (std::size_t r = 0; r < records.size(); ++r) {
    forEachCell(records[r], [&](const std::string& name, const Json& value) {
      // names.size() is the next free column. emplace keeps the index of a name already known, so
      // a name's place in the header row stays equal to its column in cells.
      auto [at, added] = columns.emplace(name, names.size());
      if (added) names.push_back(name);
      cells[r][at->second] = value.is_array() ? Json(readableText(value)) : value;
    });
  }
  rows.push_back(names);
  for (const auto& record : cells) {
    Json row = Json::array();
    for (std::size_t c = 0; c < names.size(); ++c) {
      const auto cell = record.find(c);
      // Rows are padded to the full header width. A field that is present but null stays null;
      // only an absent one becomes empty text.
      row.push_back(cell == record.end() ? Json("") : cell->second);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

bool isCostField(std::string_view name) {
  std::string lower(name);
  // Taking the character as unsigned matters: tolower is undefined for negative values, which
  // bytes past ASCII can be where char is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("buying") != std::string::npos || lower.find("cost") != std::string::npos;
}

// Copies the value without changing the original. A cost field goes with everything inside it:
// {"stock": [{"buyingPrice": 5, "quantity": 2}]} becomes {"stock": [{"quantity": 2}]}.
Json withoutCostFields(const Json& value) {
  if (value.is_object()) {
    Json kept = Json::object();
    for (const auto& [name, inner] : value.items())
      if (!isCostField(name)) kept[name] = withoutCostFields(inner);
    return kept;
  }
  if (value.is_array()) {
    Json kept = Json::array();
    for (const Json& inner : value) kept.push_back(withoutCostFields(inner));
    return kept;
  }
  return value;
}

}  // namespace vendrika::util
