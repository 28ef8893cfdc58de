/*
 * Flattens documents into JSON objects that carry their own id, singly or as an array.
 */
#include "ui/cloud/document_records.h"

namespace vendrika::cloud {

Json recordOf(const Document& doc, std::size_t room) {
  const Json& fields = doc.data();
  Json record = Json::object();
  auto& members = record.get_ref<Json::object_t&>();
  // Reserves once for all members: 5 fields with a `room` of 2 reserve 8, the id included.
  members.reserve(fields.size() + 1 + room);
  record["id"] = doc.id;
  // Copied after the id is set, so a field named `id` overwrites it.
  for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
  return record;
}

Json recordsOf(const std::vector<Document>& docs) {
  Json list = Json::array();
  for (const auto& doc : docs) list.push_back(recordOf(doc));
  return list;
}

}  // namespace vendrika::cloud
