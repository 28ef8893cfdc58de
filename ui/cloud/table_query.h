#pragma once
// A query run over a document table: the one code path of DocumentStore::query and of reads on
// the worker pool, so both give the same answer to the same query.
#include "ui/cloud/document_table.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrika::cloud {

// The fields of one row as read: parsed, or shared with a version already held.
using ParseRow = std::function<DocumentData(const std::string& id, std::string_view text)>;

// Checks the query (StoreError when it is invalid), scans the table narrowed by the query's
// equalities, keeps the documents that match and puts them in result order, cut to the limit.
std::vector<Document> queryTable(DocumentTable& table, const Query& query, const ParseRow& parse);

}  // namespace vendrika::cloud
