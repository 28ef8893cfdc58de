#include "ui/cloud/postgres_connection.h"

#include "ui/runtime/console.h"

#include <poll.h>

#include <string_view>
#include <vector>

namespace vendrika::cloud {

namespace {
// Keywords and values come in pairs; the URL comes last, so that what it says overrides these.
constexpr const char* kKeywords[] = {"connect_timeout", "keepalives_idle", "keepalives_interval",
                                     "keepalives_count", "dbname", nullptr};
constexpr const char* kDefaults[] = {"3", "20", "5", "3"};

template <class Open>
PGconn* openWith(const std::string& url, Open open) {
  const char* values[] = {kDefaults[0], kDefaults[1], kDefaults[2], kDefaults[3], url.c_str(), nullptr};
  return open(kKeywords, values, 1);
}

std::string errorOf(PGconn* connection) { return "Database error: " + postgresFailure(connection); }

// SQLSTATE classes of a lost or refused connection rather than of a refused statement: 08
// (connection exception) and 57P01..57P03 (the server shutting down, crashed or starting up).
bool isConnectionFailure(std::string_view sqlState) {
  return sqlState.starts_with("08") || sqlState == "57P01" || sqlState == "57P02" || sqlState == "57P03";
}

void ignoreNotices(PGconn* connection) {
  // Notices (such as "relation already exists, skipping") are not for the user.
  PQsetNoticeProcessor(
      connection, [](void*, const char*) {}, nullptr);
}
}  // namespace

PGconn* startPostgresConnection(const std::string& url) { return openWith(url, PQconnectStartParams); }

std::string postgresFailure(PGconn* connection) {
  std::string message = connection ? PQerrorMessage(connection) : "out of memory";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

PostgresConnection::PostgresConnection(const std::string& url)
    : connection_(openWith(url, PQconnectdbParams)) {
  if (PQstatus(connection_) != CONNECTION_OK) {
    runtime::consoleLine("database", "cannot connect: " + postgresFailure(connection_));
    PQfinish(connection_);
    throw StoreUnavailable();
  }
  ignoreNotices(connection_);
}

PostgresConnection::PostgresConnection(PGconn* opened) : connection_(opened) { ignoreNotices(connection_); }

PostgresConnection::~PostgresConnection() { PQfinish(connection_); }

// An idle connection has nothing to read: what is there is the server's last word before it
// closed the connection, then the end of the stream. Reading it without waiting turns the
// connection bad here instead of in the middle of the next statement.
void PostgresConnection::noticeClosed() {
  for (int read = 0; read < 4 && PQstatus(connection_) == CONNECTION_OK; ++read) {
    pollfd waiting{PQsocket(connection_), POLLIN, 0};
    if (::poll(&waiting, 1, 0) <= 0) return;
    if (!PQconsumeInput(connection_)) return;
  }
}

void PostgresConnection::reopenIfBroken() {
  noticeClosed();
  if (PQstatus(connection_) == CONNECTION_OK) return;
  if (!reopening_) throw StoreUnavailable();
  PQreset(connection_);
  if (PQstatus(connection_) == CONNECTION_OK) return;
  reopening_ = false;
  unreachable("cannot connect again: " + postgresFailure(connection_));
}

void PostgresConnection::unreachable(const std::string& reason) {
  runtime::consoleLine("database", reason);
  if (onUnreachable_) onUnreachable_();
  throw StoreUnavailable();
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
    const std::string sqlState = state ? state : "";
    if (PQstatus(connection_) != CONNECTION_OK || isConnectionFailure(sqlState))
      unreachable("connection lost: " + postgresFailure(connection_));
    throw PostgresError(errorOf(connection_), sqlState);
  }
  return result;
}

}  // namespace vendrika::cloud
