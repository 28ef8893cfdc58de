#pragma once
// Turns records into the cells a spreadsheet is written from. A cell holds a value, never a
// record written as JSON: a record's fields get columns of their own ("creator.by"), and a list
// is written as readable text.
#include "ui/common/record.h"

#include <functional>
#include <string>
#include <string_view>

namespace vendrika::util {

// The cells a record gives, in its field order: each field under its name, and the fields of a
// field that is itself a record under its name, a dot and theirs ("creator.by"), at any depth.
// A list is handed whole, to be written with readableText.
void forEachCell(const Json& record, const std::function<void(const std::string& name, const Json& value)>& visit);

// A value as one cell reads it: text as it is, a number as JavaScript writes it, true or false,
// nothing for null; a record as its fields ("quantity: 10, time: 1"); a list as its entries,
// one a line. A record or list inside an entry is written the same way, in brackets.
std::string readableText(const Json& value);

// A list of rows (each a list of cells). The first row holds the column names of all the
// records (forEachCell) in the order they are first met: the first record's in its order, then
// each name a later record adds. Empty fields are never stored, so one record's field set does
// not describe the others. Every record then gives one row with its cell for each of those
// columns; a record without one gives an empty text cell. An empty list (or no list) gives one
// empty row.
Json flattenArrayOfJson(const Json& records);

// Buying prices, average costs and the like (a field name that holds "buying" or "cost", in
// any case): a spreadsheet keeps them from members who may not read reports.
bool isCostField(std::string_view name);
// The value without cost fields at any depth (an item's stock entries carry theirs).
Json withoutCostFields(const Json& value);

}  // namespace vendrika::util
