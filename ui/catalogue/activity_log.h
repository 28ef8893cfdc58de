#pragma once
// The log entry form of the activity log (`theLog` of a log document, and the entries kept in
// the `logs` lists of bills and clients).
#include "ui/common/record.h"

#include <cstdint>
#include <string>

namespace vendrika {

// `action` and `details` texts, when it was done, the acting admin's e-mail and the weight
// (`logStatusCode`; above 4 shows as a warning).
Json logEntry(std::string action, std::string details, std::int64_t time, std::string adminEmail, int logStatusCode);

}  // namespace vendrika
