/*
 * Checks the life of a signed identity token: issue puts the claims into three dot-separated
 * parts, and verify returns them only while the signature matches and the time is before expiry.
 * The signing secret lives in a file named by the constructor, so separate IdTokens objects accept
 * one another's tokens only when they share that file. Time is passed in by the caller, so expiry
 * is tested without waiting.
 */
#include "ui/cloud/id_token.h"

#include "ui/cloud/crypto.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace vendrika::cloud {
namespace {

namespace fs = std::filesystem;

class IdTokensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vendrika-idtoken-" + randomToken(6));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path dir;
  const int64_t now = 1'700'000'000'000;
};

TEST_F(IdTokensTest, IssuedTokenVerifiesWithItsClaimsUntilItExpires) {
  IdTokens tokens(dir / "secret");
  std::string token = tokens.issue("uid-1", "ann@shop.ke", now);

  auto claims = tokens.verify(token, now + kIdTokenLifetimeMs - 1);
  ASSERT_TRUE(claims);
  EXPECT_EQ(claims->uid, "uid-1");
  EXPECT_EQ(claims->email, "ann@shop.ke");
  EXPECT_EQ(claims->issuedAt, now);
  EXPECT_EQ(claims->expiresAt, now + kIdTokenLifetimeMs);

  // Expiry is exclusive: the last valid millisecond is one before expiresAt.
  EXPECT_FALSE(tokens.verify(token, now + kIdTokenLifetimeMs));
}

TEST_F(IdTokensTest, SecretIsMadeOwnerOnlyAndKeptAcrossRestarts) {
  // This temporary object is gone after the statement, so the verify below can succeed only
  // through the secret saved on disk.
  std::string token = IdTokens(dir / "secret").issue("uid-1", "ann@shop.ke", now);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "secret").c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds, leaving the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(fs::file_size(dir / "secret"), 32u);

  EXPECT_TRUE(IdTokens(dir / "secret").verify(token, now));
}

TEST_F(IdTokensTest, TokenOfAnotherSecretIsRefused) {
  std::string token = IdTokens(dir / "one").issue("uid-1", "ann@shop.ke", now);
  EXPECT_FALSE(IdTokens(dir / "two").verify(token, now));
}

TEST_F(IdTokensTest, ForgedAndMalformedTokensAreRefused) {
  IdTokens tokens(dir / "secret");
  std::string token = tokens.issue("uid-1", "ann@shop.ke", now);
  auto firstDot = token.find('.');
  auto lastDot = token.rfind('.');
  std::string header = token.substr(0, firstDot);
  std::string signature = token.substr(lastDot + 1);
  // This payload expires 3,600,000 ms after now, so age is no reason to refuse it; the borrowed
  // signature was made over other claims.
  std::string otherPayload = base64UrlEncode(
      R"({"uid":"uid-2","email":"eve@shop.ke","issuedAt":1700000000000,"expiresAt":1700003600000})");
  std::string flipped = token;
  flipped.back() = flipped.back() == 'A' ? 'B' : 'A';

  // Each case spoils one token or its shape. The 20-character signature is a true prefix of the
  // real one, so a comparison that stopped at the shorter length would wrongly accept it.
  const std::string cases[] = {
      "",
      "abc",
      "a.b",
      "a.b.c",
      header + "." + otherPayload + "." + signature,                       // payload swapped
      flipped,                                                             // signature changed
      token.substr(0, lastDot) + ".",                                      // signature missing
      base64UrlEncode(R"({"alg":"none","typ":"JWT"})") + token.substr(firstDot),  // other algorithm
      token + ".x",
      token.substr(0, lastDot + 1) + signature.substr(0, 20),              // short signature
  };
  for (const auto& forged : cases) EXPECT_FALSE(tokens.verify(forged, now)) << forged;
}

TEST_F(IdTokensTest, DamagedSecretFileStopsStart) {
  // The temporary stream closes at the end of the statement, so the 5 bytes are written before the
  // constructor reads them. A secret of the wrong size throws and is not silently replaced.
  std::ofstream(dir / "secret") << "short";
  EXPECT_THROW(IdTokens(dir / "secret"), std::runtime_error);
}

}  // namespace
}  // namespace vendrika::cloud
