#include "ui/cloud/postgres_connection.h"

#include <vector>

namespace vendrika::cloud {

namespace {
std::string errorOf(PGconn* connection) {
  std::string message = PQerrorMessage(connection);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return "Database error: " + message;
}
}  // namespace

PostgresConnection::PostgresConnection(const std::string& url) : connection_(PQconnectdb(url.c_str())) {
  if (PQstatus(connection_) != CONNECTION_OK) {
    std::string message = errorOf(connection_);
    PQfinish(connection_);
    throw StoreError(message);
  }
  // Notices (such as "relation already exists, skipping") are not for the user.
  PQsetNoticeProcessor(
      connection_, [](void*, const char*) {}, nullptr);
}

PostgresConnection::~PostgresConnection() { PQfinish(connection_); }

void PostgresConnection::reopenIfBroken() {
  if (PQstatus(connection_) == CONNECTION_OK) return;
  PQreset(connection_);
  if (PQstatus(connection_) != CONNECTION_OK) throw StoreError(errorOf(connection_));
}

PostgresResult PostgresConnection::execute(const char* sql,
                                           std::initializer_list<std::string_view> parameters) {
  return run(sql, parameters.begin(), parameters.end());
}

PostgresResult PostgresConnection::execute(const char* sql, const std::vector<std::string>& parameters) {
  return run(sql, parameters.begin(), parameters.end());
}

template <class Iterator>
PostgresResult PostgresConnection::run(const char* sql, Iterator first, Iterator last) {
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (; first != last; ++first) {
    const std::string_view parameter = *first;
    values.push_back(parameter.data());
    lengths.push_back(static_cast<int>(parameter.size()));
    formats.push_back(1);
  }
  PostgresResult result(PQexecParams(connection_, sql, static_cast<int>(values.size()), nullptr,
                                     values.data(), lengths.data(), formats.data(), 0));
  auto status = PQresultStatus(result.native());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    const char* state = PQresultErrorField(result.native(), PG_DIAG_SQLSTATE);
    throw PostgresError(errorOf(connection_), state ? state : "");
  }
  return result;
}

}  // namespace vendrika::cloud
