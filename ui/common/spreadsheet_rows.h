#pragma once
// Turns a list of records into the rows of cells a spreadsheet is written from.
#include "ui/common/record.h"

namespace vendrika::util {

// A list of rows (each a list of cells). The first row holds the field names of all the records
// in the order they are first met: the first record's in its order, then each name a later record
// adds. Empty fields are never stored, so one record's field set does not describe the others.
// Every record then gives one row with the value of each of those fields. A name with dots
// ("details.email") is followed through nested records; a missing field or step gives an empty
// text cell. An empty list (or no list) gives one empty row.
Json flattenArrayOfJson(const Json& records);

}  // namespace vendrika::util
