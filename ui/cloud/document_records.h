#pragma once
// Records from documents, as the live lists hold them: the document's fields with `id` set to
// the document id, unless the document holds an `id` of its own.
#include "ui/cloud/document_store.h"

#include <vector>

namespace vendrika::cloud {

// `room`: fields the caller will add, made room for at once.
Json recordOf(const Document& doc, std::size_t room = 0);
Json recordsOf(const std::vector<Document>& docs);

}  // namespace vendrika::cloud
