#pragma once
// The bytes of a file of tests/fixtures (photos, logos).
#include <fstream>
#include <sstream>
#include <string>

namespace vendrika::testing {

inline std::string fixture(const std::string& name) {
  std::ifstream in(std::string(VENDRIKA_TEST_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace vendrika::testing
