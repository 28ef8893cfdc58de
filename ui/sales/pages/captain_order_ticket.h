#pragma once
// The kitchen ticket of a captain order as the page prints it through the print dialog: the
// invoice number, client and table, and the chosen lines with their quantities and comments.
#include "ui/common/record.h"

#include <string>

namespace vendrika {

std::string captainOrderHtml(const Json& bill, const Json& lines);

}  // namespace vendrika
