#include "ui/cloud/table_query.h"

#include "ui/cloud/query_eval.h"

namespace vendrika::cloud {

namespace {
bool isPlainValue(const Json& value) { return value.is_string() || value.is_number() || value.is_boolean(); }

// The equalities the table may use to skip rows early: the tenant key first, as it is indexed,
// and the first other equality on a plain value.
Narrowing narrowingOf(const Query& query) {
  Narrowing narrowing;
  for (const auto& condition : query.conditions) {
    if (condition.op != Op::Equal || !isPlainValue(condition.value)) continue;
    if (condition.field == kStoreIdField && !narrowing.storeId)
      narrowing.storeId = &condition.value;
    else if (!narrowing.other)
      narrowing.other = &condition;
  }
  return narrowing;
}
}  // namespace

std::vector<Document> queryTable(DocumentTable& table, const Query& query, const ParseRow& parse) {
  checkQuery(query);
  std::vector<Document> result;
  table.scan(query.collection, narrowingOf(query), [&](const std::string& id, std::string_view text) {
    DocumentData fields = parse(id, text);
    if (matches(query, *fields)) result.push_back(Document{id, std::move(fields), true});
  });
  arrange(query, result);
  return result;
}

}  // namespace vendrika::cloud
