#include "ui/context/pin_attempts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vendrika::pin_attempts {
namespace {

constexpr int64_t kStart = 1'700'000'000'000;
constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;

Json deviceUser() { return Json{{"id", "m1"}, {"pin", "$argon2id$..."}, {"tempPin", "$argon2id$..."}}; }

// One PIN typed by a member, in seconds after the first.
struct Attempt {
  int64_t atSecond;
  bool right;               // the PIN typed was right (only tried when the gate allows)
  std::string expectGate;   // "" allowed, else the refusal text
  bool expectLockoutStart;  // a wrong PIN that locks the member out
};

// A wrong PIN typed at `now` and checked at once.
PinFailure wrongPin(const Json& member, int64_t now, bool temporaryPin = false) {
  return attemptFailed(countAttempt(member, now), now, temporaryPin);
}

// Runs the attempts as the lock screen would: check, count, then record the outcome of a
// verification.
void play(const std::vector<Attempt>& attempts) {
  Json member = deviceUser();
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    const Attempt& a = attempts[i];
    const int64_t now = kStart + a.atSecond * kSecond;
    SCOPED_TRACE("attempt " + std::to_string(i + 1) + " at second " + std::to_string(a.atSecond));
    const PinGate gate = check(member, now);
    EXPECT_EQ(gate.allowed ? "" : gate.refusal(), a.expectGate);
    if (!gate.allowed) continue;
    if (a.right) {
      member = recordSuccess(countAttempt(member, now));
      continue;
    }
    PinFailure failure = wrongPin(member, now);
    EXPECT_EQ(failure.lockoutStarted, a.expectLockoutStart);
    member = std::move(failure.member);
  }
}

TEST(PinAttempts, FiveQuickFailuresLockForTheWindow) {
  play({{0, false, "", false},
        {6, false, "", false},
        {12, false, "", false},
        {18, false, "", false},
        {24, false, "", true},
        {24, false, "try again in 15 min", false},
        {84, true, "try again in 14 min", false},
        {85, true, "try again in 14 min", false},   // 13 min 59 s left shows 14
        {918, false, "try again in 1 min", false},  // 6 s left still shows a whole minute
        {924, false, "", false},                    // the window has passed: a fresh count
        {925, false, "", false}});
}

TEST(PinAttempts, OnlyFailuresWithinTheWindowCount) {
  // Failures spread over more than 15 minutes reach five only once five fall within 15 minutes.
  play({{0, false, "", false},
        {5 * 60, false, "", false},
        {10 * 60, false, "", false},
        {14 * 60, false, "", false},
        {15 * 60, false, "", false},  // the first has just left the window
        {20 * 60, false, "", false},  // and now the second
        {21 * 60, false, "", true},
        {22 * 60, false, "try again in 14 min", false}});
}

TEST(PinAttempts, ARightPinForgivesEarlierFailures) {
  play({{0, false, "", false},
        {1, false, "", false},
        {2, false, "", false},
        {3, false, "", false},
        {4, true, "", false},
        {5, false, "", false},
        {6, false, "", false},
        {7, false, "", false},
        {8, false, "", false},
        {9, false, "", true}});
}

TEST(PinAttempts, TemporaryPinIsVoidedOnlyWhenTheLockoutStarts) {
  Json member = deviceUser();
  for (int i = 1; i <= 4; ++i) {
    member = wrongPin(member, kStart + i, true).member;
    EXPECT_TRUE(member["tempPin"].is_string()) << "after failure " << i;
  }
  const PinFailure fifth = wrongPin(member, kStart + 5, true);
  EXPECT_TRUE(fifth.lockoutStarted);
  EXPECT_TRUE(fifth.member["tempPin"].is_null());
  EXPECT_EQ(fifth.member["pin"], "$argon2id$...");
}

TEST(PinAttempts, AFailureWithoutTemporaryPinKeepsIt) {
  // The PIN asked before removing a user is the account's own PIN: its temporary PIN stays.
  Json member = deviceUser();
  for (int i = 1; i <= 5; ++i) member = wrongPin(member, kStart + i).member;
  EXPECT_FALSE(check(member, kStart + 5).allowed);
  EXPECT_EQ(member["tempPin"], "$argon2id$...");
}

TEST(PinAttempts, LimitSurvivesBeingStoredAsJson) {
  Json member = deviceUser();
  for (int i = 1; i <= 5; ++i) member = Json::parse(wrongPin(member, kStart + i).member.dump());
  EXPECT_EQ(check(member, kStart + 6).refusal(), "try again in 15 min");
  // A success clears what the limit kept, so nothing of it is written back.
  const Json cleared = recordSuccess(Json::parse(wrongPin(deviceUser(), kStart).member.dump()));
  EXPECT_EQ(cleared, deviceUser());
}

TEST(PinAttempts, FailuresWhileLockedOutDoNotExtendIt) {
  Json member = deviceUser();
  for (int i = 1; i <= 5; ++i) member = wrongPin(member, kStart).member;
  EXPECT_EQ(countAttempt(member, kStart + 10 * kMinute), member);
  const PinFailure late = attemptFailed(member, kStart + 10 * kMinute, false);
  EXPECT_FALSE(late.lockoutStarted);
  EXPECT_EQ(late.member, member);
  EXPECT_TRUE(check(member, kStart + 15 * kMinute).allowed);
}

TEST(PinAttempts, DamagedFieldsCountAsNoFailures) {
  Json member = deviceUser();
  member["pinFailures"] = "many";
  member["pinLockedUntil"] = "soon";
  EXPECT_TRUE(check(member, kStart).allowed);
  const PinFailure failure = wrongPin(member, kStart);
  EXPECT_FALSE(failure.lockoutStarted);
  EXPECT_EQ(failure.member["pinFailures"], Json::array({kStart}));
}

// Several pages of one device type PINs at once: each attempt counts from the moment it is made,
// so no more than the limit are ever checked, whatever order their checks end in.
TEST(PinAttempts, AttemptsBeingCheckedCountAgainstTheLimit) {
  const struct {
    const char* name;
    std::size_t pages;      // PINs typed at once, before any check ends
    std::size_t rightOne;   // the page (from 1) that typed the right PIN; 0: none did
    std::size_t expectChecked;
    bool expectOpen;
  } cases[] = {
      {"twelve guesses", 12, 0, kMaxPinFailures, false},
      {"a hundred guesses", 100, 0, kMaxPinFailures, false},
      {"the right PIN among the first five", 12, 3, kMaxPinFailures, true},
      {"the right PIN after the limit", 12, 7, kMaxPinFailures, false},
      {"fewer pages than the limit", 3, 0, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json member = deviceUser();
    std::vector<std::size_t> checked;
    for (std::size_t page = 1; page <= c.pages; ++page) {
      if (!check(member, kStart).allowed) continue;
      member = countAttempt(member, kStart);
      checked.push_back(page);
    }
    EXPECT_EQ(checked.size(), c.expectChecked);
    EXPECT_LE(field(member, "pinFailures").size(), kMaxPinFailures) << "bounded, however many pages";
    // The checks end, the last first.
    bool open = false;
    std::size_t lockouts = 0;
    for (auto page = checked.rbegin(); page != checked.rend(); ++page) {
      if (*page == c.rightOne) {
        member = recordSuccess(member);
        open = true;
        continue;
      }
      PinFailure failure = attemptFailed(member, kStart + kSecond, false);
      lockouts += failure.lockoutStarted;
      member = std::move(failure.member);
    }
    EXPECT_EQ(open, c.expectOpen);
    if (!c.expectOpen && c.expectChecked == kMaxPinFailures) {
      EXPECT_EQ(lockouts, 1u);
      EXPECT_EQ(check(member, kStart + kSecond).refusal(), "try again in 15 min");
    }
  }
}

TEST(PinAttempts, AFullAllowanceRefusesUntilItsOldestAttemptLeavesTheWindow) {
  Json member = deviceUser();
  for (int i = 0; i < 5; ++i) member = countAttempt(member, kStart + i * kMinute);
  // Five are being checked: the sixth waits, for as long as the first of them counts.
  EXPECT_EQ(check(member, kStart + 5 * kMinute).refusal(), "try again in 10 min");
  EXPECT_EQ(countAttempt(member, kStart + 5 * kMinute), member);
  EXPECT_TRUE(check(member, kStart + 15 * kMinute).allowed);
  // Damaged settings holding many times keep only the newest few.
  Json flooded = deviceUser();
  flooded["pinFailures"] = Json::array();
  for (int i = 0; i < 1000; ++i) flooded["pinFailures"].push_back(kStart - i);
  EXPECT_EQ(field(attemptFailed(flooded, kStart, false).member, "pinLockedUntil"), kStart + kPinWindowMs);
  EXPECT_EQ(field(countAttempt(deviceUser(), kStart), "pinFailures").size(), 1u);
}

}  // namespace
}  // namespace vendrika::pin_attempts
