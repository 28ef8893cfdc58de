#pragma once
// How an update changes the fields of an existing document.
#include "ui/cloud/document_store.h"

#include <vector>

namespace vendrika::cloud {

// Applies the changes in order. A dotted path creates the objects on its way (a value that is
// not an object is replaced by one). Array union appends each element not yet present; array
// remove drops every element equal to a given one; both turn a field that is not an array into
// one. Throws StoreError for an invalid path or when the elements are not a list.
void applyChanges(Json& data, const std::vector<FieldChange>& changes);

}  // namespace vendrika::cloud
