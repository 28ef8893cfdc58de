#pragma once
// The users of a shared device: the `admins` list of the device settings, each a copy of a
// member's admin record plus what only this device keeps of the member (the PIN hash, a
// temporary PIN's hash and issue time, the wrong-PIN count, the page left at the last lock).
#include "ui/common/record.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace vendrika {

// A temporary PIN opens the device within this long of its issue.
inline constexpr std::int64_t kTemporaryPinLifeMs = 3 * 60 * 60 * 1000;

// The device user with this member id, or nullptr.
Json* deviceUser(Json& deviceSettings, const Json& memberId);
const Json* deviceUser(const Json& deviceSettings, const Json& memberId);
// The device user with this e-mail (any case), or nullptr.
const Json* deviceUserByEmail(const Json& deviceSettings, std::string_view email);

// The device user made from a member's current admin record, keeping what the device holds of
// `previous` (the PIN, the temporary PIN, the wrong-PIN count and the saved page).
Json refreshedDeviceUser(const Json& adminRecord, const Json& previous);

// Puts `user` in place of the device user with its id, or appends it; the list is made when the
// settings have none.
void putDeviceUser(Json& deviceSettings, Json user);

// The members of the store who are not users of the device yet, in the store's order.
std::vector<Json> membersNotOnDevice(const Json& adminsDetails, const Json& deviceSettings);

// Whether a temporary PIN issued at `issuedAt` may no longer be used at `now`.
bool temporaryPinExpired(const Json& issuedAt, std::int64_t now);

}  // namespace vendrika
