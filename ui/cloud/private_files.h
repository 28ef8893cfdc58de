#pragma once
// The data folder holds secrets (the ID-token key, the database with account hashes, outgoing
// mail): it and the database file are readable by the server's own user only.
#include <filesystem>

namespace vendrika::cloud {

// Makes `dir` (and missing parents) when absent and leaves it open to its owner alone (0700).
// Throws std::runtime_error with a message fit for the user.
void makePrivateFolder(const std::filesystem::path& dir);

// Creates `file` empty when absent and leaves it readable and writable by its owner alone
// (0600), before a library such as SQLite opens it with the process's default mode.
void makePrivateFile(const std::filesystem::path& file);

}  // namespace vendrika::cloud
