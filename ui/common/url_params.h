#pragma once
// Query parameters of an address, as pages read them from their own URL.
#include "ui/common/record.h"

#include <string_view>

namespace vendrika::util {

// A record of the parameters after the first "?": each "&"-separated part is split at its first
// "=" into name and value (empty text when there is no "="), both left undecoded; a later name
// overwrites an earlier one; parts with an empty name are skipped. No "?" gives an empty record.
Json getAllUrlParams(std::string_view url);

}  // namespace vendrika::util
