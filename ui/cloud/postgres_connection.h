#pragma once
// One connection to PostgreSQL. Statements take every value as a bound parameter, sent as raw
// bytes (binary format), so no value is ever parsed as SQL or cut at a NUL byte.
#include <libpq-fe.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/cloud/document_store.h"

namespace vendrika::cloud {

// A statement the database refused, with the SQLSTATE code it gave ("40P01" for a deadlock).
class PostgresError : public StoreError {
 public:
  PostgresError(const std::string& message, std::string sqlState)
      : StoreError(message), sqlState_(std::move(sqlState)) {}
  const std::string& sqlState() const { return sqlState_; }

 private:
  std::string sqlState_;
};

class PostgresResult {
 public:
  explicit PostgresResult(PGresult* result) : result_(result) {}
  int rows() const { return PQntuples(result_.get()); }
  std::string_view value(int row, int column) const {
    return {PQgetvalue(result_.get(), row, column),
            static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
  }
  PGresult* native() const { return result_.get(); }

 private:
  struct Clear {
    void operator()(PGresult* result) const { PQclear(result); }
  };
  std::unique_ptr<PGresult, Clear> result_;
};

class PostgresConnection {
 public:
  // Opens the connection now, waiting a few seconds at most. Throws StoreUnavailable when the
  // database cannot be reached.
  explicit PostgresConnection(const std::string& url);
  // Takes over a connection opened without waiting (openPostgresWithoutWaiting).
  explicit PostgresConnection(PGconn* opened);
  ~PostgresConnection();
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  // Told each time this connection finds the database unreachable: a statement failed for want
  // of the connection, or opening it again failed. Called in the middle of a statement, so it
  // only arranges what is to follow.
  void whenUnreachable(std::function<void()> handler) { onUnreachable_ = std::move(handler); }
  // Opens a broken connection again; called only between transactions. A connection the server
  // closed (at its shutdown, say) is noticed here, from what is waiting on the socket, before a
  // statement goes out on it. Once an attempt to open it again has failed, no more are made
  // until allowReopening(): the owner calls it when the database answers again, so that the
  // statements meanwhile fail at once rather than each waiting for a connect that cannot
  // succeed. Throws StoreUnavailable while the connection stays broken.
  void reopenIfBroken();
  void allowReopening() { reopening_ = true; }
  // Runs one statement whose parameters ($1, $2, ...) are texts. Throws PostgresError when the
  // database refuses it, StoreUnavailable when the connection failed.
  PostgresResult execute(const char* sql, std::initializer_list<std::string_view> parameters = {});
  PostgresResult execute(const char* sql, const std::vector<std::string>& parameters);
  // The server process serving this connection: notifications name it as their sender.
  int backendPid() const { return PQbackendPID(connection_); }
  int socket() const { return PQsocket(connection_); }
  PGconn* native() const { return connection_; }

 private:
  template <class Iterator>
  PostgresResult run(const char* sql, Iterator first, Iterator last);
  void noticeClosed();
  [[noreturn]] void unreachable(const std::string& reason);

  PGconn* connection_;
  std::function<void()> onUnreachable_;
  bool reopening_ = true;
};

// Starts opening the connection `url` names without waiting for it (PQconnectStartParams).
// What the URL leaves out gets this system's defaults: a connect attempt gives up after a few
// seconds, and TCP keepalives notice an idle connection to a host that is gone.
PGconn* startPostgresConnection(const std::string& url);
// The driver's account of a connection's last failure, for the console.
std::string postgresFailure(PGconn* connection);

}  // namespace vendrika::cloud
