#pragma once
// The mail a page test's server wrote to its outbox (no mail server is set in tests), read back
// as a person reads it: each message's text parts, decoded.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ui/common/base64.h"

namespace vendrika::testing {

// The messages to `to` in the outbox under `dataDir`, oldest first, each as its decoded text
// and HTML parts one after the other.
inline std::vector<std::string> mailsTo(const std::filesystem::path& dataDir, const std::string& to) {
  std::vector<std::filesystem::path> files;
  const auto dir = dataDir / "outbox";
  if (std::filesystem::exists(dir))
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
  // The file names begin with the time they were written.
  std::sort(files.begin(), files.end());
  static const std::regex part("Content-Transfer-Encoding: base64\r\n\r\n([A-Za-z0-9+/=\r\n]+)");
  std::vector<std::string> mails;
  for (const auto& file : files) {
    std::ifstream in(file);
    std::stringstream raw;
    raw << in.rdbuf();
    const std::string message = raw.str();
    if (message.find("\r\nTo: " + to + "\r\n") == std::string::npos) continue;
    std::string text;
    for (auto it = std::sregex_iterator(message.begin(), message.end(), part); it != std::sregex_iterator(); ++it)
      text += util::decodeBase64((*it)[1].str()).value_or("") + "\n";
    mails.push_back(std::move(text));
  }
  return mails;
}

}  // namespace vendrika::testing
