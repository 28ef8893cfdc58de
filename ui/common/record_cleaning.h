#pragma once
// Records are cleaned before every document write, so that empty fields are never stored and an
// update never clears a field to empty text.
#include "ui/common/record.h"

namespace vendrika::util {

// A copy of the record without its empty-text fields; nested records are cleaned the same way,
// lists are kept as they are, and null, 0 and false stay. A value that is not a record is
// returned unchanged.
Json removeEmptyInObj(const Json& record);

}  // namespace vendrika::util
