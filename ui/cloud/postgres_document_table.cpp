#include "ui/cloud/postgres_document_table.h"

namespace vendrika::cloud {

namespace {
// Every process creates the schema at start; the lock keeps two from racing on it.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7261032715)";
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS documents(collection text NOT NULL, id text NOT NULL, data json NOT NULL, "
    "PRIMARY KEY (collection, id))";
constexpr const char* kCreateIndex =
    "CREATE INDEX IF NOT EXISTS documents_data ON documents USING gin ((data::jsonb) jsonb_path_ops)";

constexpr const char* kRead = "SELECT data FROM documents WHERE collection = $1::text AND id = $2::text";
constexpr const char* kReadForUpdate =
    "SELECT data FROM documents WHERE collection = $1::text AND id = $2::text FOR UPDATE";
constexpr const char* kScan = "SELECT id, data FROM documents WHERE collection = $1::text";
constexpr const char* kScanContaining =
    "SELECT id, data FROM documents WHERE collection = $1::text AND data::jsonb @> $2::text::jsonb";

// Each write is one statement ($1 collection, $2 id, $3 channel, $4 text) whose notification
// goes out, on commit, only when the write touched a row.
const std::string kNotifyChanged =
    " SELECT pg_notify($3::text, json_build_object('collection', $1::text, 'id', $2::text)::text) FROM "
    "changed";
const std::string kInsert =
    "WITH changed AS (INSERT INTO documents(collection, id, data) VALUES ($1::text, $2::text, "
    "$4::text::json) "
    "ON CONFLICT DO NOTHING RETURNING 1)" +
    kNotifyChanged;
const std::string kWrite =
    "WITH changed AS (INSERT INTO documents(collection, id, data) VALUES ($1::text, $2::text, "
    "$4::text::json) "
    "ON CONFLICT (collection, id) DO UPDATE SET data = excluded.data RETURNING 1)" +
    kNotifyChanged;
const std::string kReplace =
    "WITH changed AS (UPDATE documents SET data = $4::text::json WHERE collection = $1::text AND id = "
    "$2::text "
    "RETURNING 1)" +
    kNotifyChanged;
const std::string kErase =
    "WITH changed AS (DELETE FROM documents WHERE collection = $1::text AND id = $2::text RETURNING 1)" +
    kNotifyChanged;

// {"a":{"b":value}} for the path "a.b": what a document with that value contains.
Json containmentOf(std::string_view path, const Json& value) {
  auto dot = path.find('.');
  Json inner = dot == std::string_view::npos ? value : containmentOf(path.substr(dot + 1), value);
  Json outer = Json::object();
  outer[std::string(path.substr(0, dot))] = std::move(inner);
  return outer;
}

class PostgresDocumentTable final : public DocumentTable {
 public:
  explicit PostgresDocumentTable(std::shared_ptr<PostgresConnection> connection)
      : connection_(std::move(connection)) {
    inTransaction([&] {
      connection_->execute(kSchemaLock);
      connection_->execute(kCreateTable);
      connection_->execute(kCreateIndex);
    });
  }

  std::optional<std::string> read(const std::string& collection, const std::string& id) override {
    auto result = db().execute(kRead, {collection, id});
    if (result.rows() == 0) return std::nullopt;
    return std::string(result.value(0, 0));
  }

  void scan(const std::string& collection, const Condition* narrowing,
            const std::function<void(const std::string& id, std::string_view text)>& row) override {
    auto result = narrowing
                      ? db().execute(kScanContaining,
                                     {collection, containmentOf(narrowing->field, narrowing->value).dump()})
                      : db().execute(kScan, {collection});
    for (int i = 0; i < result.rows(); ++i) row(std::string(result.value(i, 0)), result.value(i, 1));
  }

  bool insert(const std::string& collection, const std::string& id, std::string_view text) override {
    return db().execute(kInsert.c_str(), {collection, id, kDocumentChangesChannel, text}).rows() == 1;
  }

  void write(const std::string& collection, const std::string& id, std::string_view text) override {
    db().execute(kWrite.c_str(), {collection, id, kDocumentChangesChannel, text});
  }

  void erase(const std::string& collection, const std::string& id) override {
    db().execute(kErase.c_str(), {collection, id, kDocumentChangesChannel});
  }

  std::optional<std::string> modify(const std::string& collection, const std::string& id,
                                    const std::function<std::string(std::string_view)>& change) override {
    std::optional<std::string> changed;
    inTransaction([&] {
      auto current = connection_->execute(kReadForUpdate, {collection, id});
      if (current.rows() == 0) return;
      changed = change(current.value(0, 0));
      connection_->execute(kReplace.c_str(), {collection, id, kDocumentChangesChannel, *changed});
    });
    return changed;
  }

 private:
  template <class Body>
  void inTransaction(Body body) {
    db().execute("BEGIN");
    try {
      body();
      connection_->execute("COMMIT");
    } catch (...) {
      PQclear(PQexec(connection_->native(), "ROLLBACK"));
      throw;
    }
  }

  // The connection for a new statement or transaction, opened again when it broke.
  PostgresConnection& db() {
    connection_->reopenIfBroken();
    return *connection_;
  }

  std::shared_ptr<PostgresConnection> connection_;
};
}  // namespace

std::unique_ptr<DocumentTable> makePostgresDocumentTable(std::shared_ptr<PostgresConnection> connection) {
  return std::make_unique<PostgresDocumentTable>(std::move(connection));
}

}  // namespace vendrika::cloud
