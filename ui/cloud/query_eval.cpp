/*
 * Decides which documents a query returns and in what order. checkQuery throws on malformed names
 * and paths, matches tests one document at a time, and arrange sorts the documents with precedes
 * and cuts them to the limit. Conditions and ordering both fetch fields through valueAt, so they
 * read a path the same way.
 */
#include "ui/cloud/query_eval.h"

#include "ui/cloud/value_order.h"

#include <algorithm>

namespace vendrika::cloud {

namespace {
bool holds(const Condition& condition, const Json& data) {
  const Json* value = valueAt(data, condition.field);
  if (!value) return false;
  switch (condition.op) {
    case Op::Equal:
      return equalValues(*value, condition.value);
    case Op::ArrayContains:
      return value->is_array() && std::any_of(value->begin(), value->end(), [&](const Json& element) {
               return equalValues(element, condition.value);
             });
    case Op::GreaterOrEqual:
      // The type check comes first, so compareValues decides a range only between values that
      // sameType accepts.
      return sameType(*value, condition.value) && compareValues(*value, condition.value) >= 0;
    case Op::LessOrEqual:
      return sameType(*value, condition.value) && compareValues(*value, condition.value) <= 0;
  }
  return false;
}

void checkFieldPath(const std::string& path) {
  if (!isValidFieldPath(path)) throw StoreError("Invalid field path: \"" + path + "\"");
}
}  // namespace

// For "a.b" the first pass steps into a; the second finds b and, with no dot left, returns it. An
// array or text midway gives null. The result points into `data`, so it must not outlive it.
const Json* valueAt(const Json& data, std::string_view path) {
  const Json* current = &data;
  while (true) {
    auto dot = path.find('.');
    auto segment = path.substr(0, dot);
    if (!current->is_object()) return nullptr;
    auto it = current->find(segment);
    if (it == current->end()) return nullptr;
    current = &*it;
    if (dot == std::string_view::npos) return current;
    path.remove_prefix(dot + 1);
  }
}

void checkQuery(const Query& query) {
  if (!isValidCollectionName(query.collection))
    throw StoreError("Invalid collection name: \"" + query.collection + "\"");
  for (const auto& condition : query.conditions) checkFieldPath(condition.field);
  if (query.orderBy) checkFieldPath(*query.orderBy);
}

bool matches(const Query& query, const Json& data) {
  // A field holding null counts as present; only a missing one excludes the document.
  if (query.orderBy && !valueAt(data, *query.orderBy)) return false;
  return std::all_of(query.conditions.begin(), query.conditions.end(),
                     [&](const Condition& condition) { return holds(condition, data); });
}

bool precedes(const Query& query, const Document& a, const Document& b) {
  int order = 0;
  if (query.orderBy) {
    static const Json kMissing;
    const Json* va = valueAt(a.data(), *query.orderBy);
    const Json* vb = valueAt(b.data(), *query.orderBy);
    order = compareValues(va ? *va : kMissing, vb ? *vb : kMissing);
  }
  // Ids break ties, so the cut at the limit does not depend on input order: with equal fields "a1"
  // precedes "a2", or follows it when descending.
  if (order == 0) order = a.id.compare(b.id);
  return query.descending ? order > 0 : order < 0;
}

// Conditions are compared by position, so the same ones in another order count as different.
bool sameQuery(const Query& a, const Query& b) {
  return a.collection == b.collection && a.orderBy == b.orderBy && a.descending == b.descending &&
         a.limit == b.limit &&
         std::equal(a.conditions.begin(), a.conditions.end(), b.conditions.begin(), b.conditions.end(),
                    [](const Condition& x, const Condition& y) {
                      return x.field == y.field && x.op == y.op && equalValues(x.value, y.value);
                    });
}

void arrange(const Query& query, std::vector<Document>& documents) {
  auto before = [&](const Document& a, const Document& b) { return precedes(query, a, b); };
  if (query.limit && *query.limit < documents.size()) {
    // With a limit of 10 over 1000 documents, only the first 10 places are sorted; the rest are
    // cut off unordered.
    std::partial_sort(documents.begin(), documents.begin() + static_cast<std::ptrdiff_t>(*query.limit),
                      documents.end(), before);
    documents.resize(*query.limit);
  } else {
    std::sort(documents.begin(), documents.end(), before);
  }
}

}  // namespace vendrika::cloud
