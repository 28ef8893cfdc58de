#pragma once
// Evaluation of queries over parsed documents. Both backends evaluate conditions here, so they
// agree on every typing rule, and no name or value of a query ever becomes SQL text.
#include "ui/cloud/document_store.h"

#include <string_view>
#include <vector>

namespace vendrika::cloud {

// The value at a dotted path, or nullptr when a segment is missing.
const Json* valueAt(const Json& data, std::string_view path);

// Throws StoreError when the collection name or a field path is invalid.
void checkQuery(const Query& query);

// Whether a document belongs to the query's result (before the limit): every condition holds
// and, for an ordered query, the ordered field is present.
bool matches(const Query& query, const Json& data);

// Whether `a` comes before `b` in the query's result: by the ordered field (then by id), or by
// id alone; a descending order reverses both.
bool precedes(const Query& query, const Document& a, const Document& b);

// Whether two queries always have the same result.
bool sameQuery(const Query& a, const Query& b);

// Sorts matching documents into result order and cuts them to the limit.
void arrange(const Query& query, std::vector<Document>& documents);

}  // namespace vendrika::cloud
