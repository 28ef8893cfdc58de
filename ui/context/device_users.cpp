/*
 * Finds, refreshes and stores the users kept under "admins" in the device settings.
 * refreshedDeviceUser builds a user from the admin record and the previous copy, and putDeviceUser
 * then stores it; storing a bare admin record would lose the device's own fields.
 */
#include "ui/context/device_users.h"

#include "ui/catalogue/item.h"
#include "ui/common/plain_text.h"

#include <algorithm>

namespace vendrika {

namespace {
// What only the device knows of a member.
constexpr const char* kDeviceFields[] = {"pin", "tempPin", "tempPinTime", "offlineData", "pinFailures", "pinLockedUntil"};
}  // namespace

Json* deviceUser(Json& deviceSettings, const Json& memberId) {
  if (!deviceSettings.is_object()) return nullptr;
  // find, unlike operator[], does not add the list to the settings when it is missing.
  auto users = deviceSettings.find("admins");
  if (users == deviceSettings.end() || !users->is_array()) return nullptr;
  for (Json& user : *users)
    if (field(user, "id") == memberId) return &user;
  return nullptr;
}

const Json* deviceUser(const Json& deviceSettings, const Json& memberId) {
  // The cast only shares the search: the other overload changes nothing, and the result is const
  // again.
  return deviceUser(const_cast<Json&>(deviceSettings), memberId);
}

const Json* deviceUserByEmail(const Json& deviceSettings, std::string_view email) {
  const std::string wanted = util::lowerCase(std::string(email));
  for (const Json& user : listField(deviceSettings, "admins"))
    if (util::lowerCase(text(field(user, "details"), "email")) == wanted) return &user;
  return nullptr;
}

Json refreshedDeviceUser(const Json& adminRecord, const Json& previous) {
  Json user = adminRecord;
  for (const char* name : kDeviceFields) {
    // A null or absent earlier value leaves whatever the admin record holds under that name.
    const Json& kept = field(previous, name);
    if (!kept.is_null()) user[name] = kept;
  }
  return user;
}

void putDeviceUser(Json& deviceSettings, Json user) {
  if (Json* existing = deviceUser(deviceSettings, field(user, "id"))) {
    *existing = std::move(user);
    return;
  }
  // operator[] adds a null entry when the list is missing, so this one test covers both a missing
  // list and a value of another type.
  if (!deviceSettings["admins"].is_array()) deviceSettings["admins"] = Json::array();
  deviceSettings["admins"].push_back(std::move(user));
}

std::vector<Json> membersNotOnDevice(const Json& adminsDetails, const Json& deviceSettings) {
  std::vector<Json> candidates;
  for (const Json& member : asList(adminsDetails))
    if (!deviceUser(deviceSettings, field(member, "id"))) candidates.push_back(member);
  return candidates;
}

bool temporaryPinExpired(const Json& issuedAt, std::int64_t now) {
  // An issue time that is not a number counts as expired. At exactly 10,800,000 ms (three hours)
  // the PIN still works; one millisecond later it does not.
  return !issuedAt.is_number() || now - static_cast<std::int64_t>(num(issuedAt)) > kTemporaryPinLifeMs;
}

}  // namespace vendrika
