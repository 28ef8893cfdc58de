/*
 * Checks when an idle device locks and how it keeps its users. Lock times are worked out from the
 * idle setting and the last activity, and LockHolds puts the lock off while a hold lasts; the
 * current time is passed in, so no test waits. The device user tests cover merging a fresh record
 * into a stored user, listing members not yet on the device, and the life of a temporary PIN.
 */
#include "ui/context/device_users.h"
#include "ui/context/idle_lock.h"

#include <gtest/gtest.h>

namespace vendrika {
namespace {

TEST(IdleLock, CountsDownAndLocksHalfASecondAfterTheIdleTime) {
  // The time left is rounded to the nearest second, halves upward: after 501 ms, 29.499 s shows
  // 29, while 29.5 s still shows 30. After 30500 ms, -0.5 rounds to 0, and one millisecond later
  // the result is -1, which means locked.
  const struct {
    int idle;
    std::int64_t elapsedMs;
    int left;
  } cases[] = {
      {30, 0, 30},     {30, 500, 30},      {30, 501, 29},   {30, 30000, 0},
      {30, 30500, 0},  {30, 30501, -1},    {30, 31000, -1}, {5, 5000, 0},
      {5, 6000, -1},   {200, 190000, 10},
  };
  const std::int64_t last = 1'700'000'000'000;
  for (const auto& c : cases) {
    EXPECT_EQ(secondsBeforeLock(c.idle, last, last + c.elapsedMs), c.left) << c.idle << "s after " << c.elapsedMs;
  }
  // lockFallsAt must name the very first millisecond with a negative count, or a timer set by it
  // would fire too early or late.
  for (int idle : {5, 30, 100}) {
    const std::int64_t falls = lockFallsAt(idle, last);
    EXPECT_GE(secondsBeforeLock(idle, last, falls - 1), 0) << idle;
    EXPECT_LT(secondsBeforeLock(idle, last, falls), 0) << idle;
  }
}

TEST(IdleLock, IdleSettingDefaultsToThirtySeconds) {
  EXPECT_EQ(idleSeconds(Json::object()), 30);
  // A stored 0 counts as not set, so it does not lock the device at once.
  EXPECT_EQ(idleSeconds(Json{{"idleTimeSeconds", 0}}), 30);
  EXPECT_EQ(idleSeconds(Json{{"idleTimeSeconds", 5}}), 5);
  EXPECT_EQ(idleSeconds(Json{{"idleTimeSeconds", 200}}), 200);
}

TEST(IdleLock, HoldsAreCountedAndExpire) {
  LockHolds holds;
  const std::int64_t t = 1'000'000;
  EXPECT_FALSE(holds.held(t));
  auto camera = holds.hold(t);
  auto upload = holds.hold(t + 10);
  EXPECT_TRUE(holds.held(t + 20));
  // Letting go of one hold leaves the other in force.
  camera.reset();
  EXPECT_TRUE(holds.held(t + 30)) << "the upload still holds";
  upload.reset();
  EXPECT_FALSE(holds.held(t + 40));
  // A hold nobody lets go of ends by itself.
  auto forgotten = holds.hold(t);
  // The limit itself is outside the hold: it lasts up to one millisecond before. The variable is
  // still in scope, so time alone ends it.
  EXPECT_TRUE(holds.held(t + kMaxLockHoldMs - 1));
  EXPECT_FALSE(holds.held(t + kMaxLockHoldMs));
}

TEST(DeviceUsers, RefreshKeepsWhatOnlyTheDeviceKnows) {
  const Json previous = {{"id", 2},
                         {"details", {{"displayName", "Old"}}},
                         {"pin", "$argon2id$x"},
                         {"tempPin", nullptr},
                         {"offlineData", {{"page", "/sale"}}},
                         {"pinFailures", Json::array({1, 2})}};
  const Json record = {{"id", 2}, {"details", {{"displayName", "New"}}}, {"roles", {{"sale", true}}}};
  // Fields in the fresh record win, as with displayName; those it lacks, such as pin and
  // pinFailures, come from the previous user, who would otherwise lose the PIN at each refresh.
  const Json user = refreshedDeviceUser(record, previous);
  EXPECT_EQ(user["details"]["displayName"], "New");
  EXPECT_EQ(user["roles"]["sale"], true);
  EXPECT_EQ(user["pin"], "$argon2id$x");
  EXPECT_EQ(user["offlineData"]["page"], "/sale");
  EXPECT_EQ(user["pinFailures"].size(), 2u);
}

TEST(DeviceUsers, NewUserCandidatesLeaveOutEveryDeviceUser) {
  const Json members = Json::array({{{"id", 1}}, {{"id", 2}}, {{"id", 3}}});
  Json settings = Json::object();
  // Settings without a list of users mean that nobody is on the device yet.
  EXPECT_EQ(membersNotOnDevice(members, settings).size(), 3u);
  putDeviceUser(settings, Json{{"id", 1}});
  putDeviceUser(settings, Json{{"id", 3}});
  putDeviceUser(settings, Json{{"id", 3}, {"pin", "h"}});  // replaced, not added
  const auto candidates = membersNotOnDevice(members, settings);
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0]["id"], 2);
  EXPECT_EQ(settings["admins"].size(), 2u);
  // The second entry put for id 3 carries the PIN, so finding it shows that the later one took the
  // place of the first.
  EXPECT_EQ(deviceUser(settings, Json(3))->at("pin"), "h");
}

TEST(DeviceUsers, TemporaryPinLastsThreeHours) {
  const std::int64_t issued = 1'700'000'000'000;
  // The last millisecond of the life still counts as valid; expiry starts one later.
  EXPECT_FALSE(temporaryPinExpired(Json(issued), issued + kTemporaryPinLifeMs));
  EXPECT_TRUE(temporaryPinExpired(Json(issued), issued + kTemporaryPinLifeMs + 1));
  EXPECT_TRUE(temporaryPinExpired(Json(), issued)) << "a temporary PIN without its issue time is no good";
}

}  // namespace
}  // namespace vendrika
