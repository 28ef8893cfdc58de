/*
 * Edits a document's JSON in place from a list of field changes. Every change checks its path and
 * the shape of its value before it walks to its target, so a refused change itself touches
 * nothing. Changes run in order on the same object: a later one sees what earlier ones wrote, and
 * when it throws, those earlier edits remain in the caller's JSON.
 */
#include "ui/cloud/field_changes.h"

#include "ui/cloud/value_order.h"

#include <algorithm>
#include <string_view>

namespace vendrika::cloud {

namespace {
// The field at a dotted path, created (as null) with every object on the way.
Json& fieldFor(Json& data, std::string_view path) {
  Json* current = &data;
  while (true) {
    auto dot = path.find('.');
    if (!current->is_object()) *current = Json::object();
    // Indexing by a missing key inserts null, so "a.b" on an empty object gives {"a":{"b":null}}
    // before the change writes its value.
    current = &(*current)[std::string(path.substr(0, dot))];
    if (dot == std::string_view::npos) return *current;
    path.remove_prefix(dot + 1);
  }
}

bool containsValue(const Json& array, const Json& value) {
  return std::any_of(array.begin(), array.end(),
                     [&](const Json& element) { return equalValues(element, value); });
}

void applyChange(Json& data, const FieldChange& change) {
  if (!isValidFieldPath(change.path)) throw StoreError("Invalid field path: \"" + change.path + "\"");
  if (change.kind != FieldChange::Kind::Set && !change.value.is_array())
    throw StoreError("Array elements must be given as a list: \"" + change.path + "\"");
  Json& target = fieldFor(data, change.path);
  switch (change.kind) {
    case FieldChange::Kind::Set:
      target = change.value;
      break;
    case FieldChange::Kind::ArrayUnion:
      if (!target.is_array()) target = Json::array();
      // Elements are tested against the growing target, so repeats within the change are dropped
      // too: [1] with [2, 2] becomes [1, 2].
      for (const auto& element : change.value)
        if (!containsValue(target, element)) target.push_back(element);
      break;
    case FieldChange::Kind::ArrayRemove: {
      if (!target.is_array()) {
        target = Json::array();
        break;
      }
      Json kept = Json::array();
      for (auto& element : target)
        if (!containsValue(change.value, element)) kept.push_back(std::move(element));
      target = std::move(kept);
      break;
    }
  }
}
}  // namespace

void applyChanges(Json& data, const std::vector<FieldChange>& changes) {
  for (const auto& change : changes) applyChange(data, change);
}

}  // namespace vendrika::cloud
