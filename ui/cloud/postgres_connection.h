#pragma once
// One connection to PostgreSQL. Statements take every value as a bound parameter, sent as raw
// bytes (binary format), so no value is ever parsed as SQL or cut at a NUL byte.
#include <libpq-fe.h>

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
  // Throws StoreError when the database cannot be reached.
  explicit PostgresConnection(const std::string& url);
  ~PostgresConnection();
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  // Opens a broken connection again; called only between transactions. Throws StoreError when
  // the database cannot be reached.
  void reopenIfBroken();
  // Runs one statement whose parameters ($1, $2, ...) are texts. Throws PostgresError when it
  // fails.
  PostgresResult execute(const char* sql, std::initializer_list<std::string_view> parameters = {});
  PostgresResult execute(const char* sql, const std::vector<std::string>& parameters);
  // The server process serving this connection: notifications name it as their sender.
  int backendPid() const { return PQbackendPID(connection_); }
  int socket() const { return PQsocket(connection_); }
  PGconn* native() const { return connection_; }

 private:
  template <class Iterator>
  PostgresResult run(const char* sql, Iterator first, Iterator last);

  PGconn* connection_;
};

}  // namespace vendrika::cloud
