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
// One store's documents of a collection are found through this index; the scans by store name
// the tenant key by exactly this expression, so the planner can use it.
constexpr const char* kCreateStoreIndex =
    "CREATE INDEX IF NOT EXISTS documents_store ON documents (collection, (data->>'storeID'))";

constexpr const char* kRead = "SELECT data FROM documents WHERE collection = $1::text AND id = $2::text";
constexpr const char* kReadForUpdate =
    "SELECT data FROM documents WHERE collection = $1::text AND id = $2::text FOR UPDATE";
constexpr const char* kScan = "SELECT id, data FROM documents WHERE collection = $1::text";
constexpr const char* kScanContaining =
    "SELECT id, data FROM documents WHERE collection = $1::text AND data::jsonb @> $2::text::jsonb";
constexpr const char* kScanStore =
    "SELECT id, data FROM documents WHERE collection = $1::text AND (data->>'storeID') = $2::text";
constexpr const char* kScanStoreContaining =
    "SELECT id, data FROM documents WHERE collection = $1::text AND (data->>'storeID') = $2::text "
    "AND data::jsonb @> $3::text::jsonb";
// PostgreSQL reports these when concurrent transactions cannot all go on: a deadlock, or a
// serialization failure. Running the transaction again can succeed.
constexpr std::string_view kDeadlockDetected = "40P01", kSerializationFailure = "40001";
constexpr int kTransactionAttempts = 5;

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
    transaction([&] {
      connection_->execute(kSchemaLock);
      connection_->execute(kCreateTable);
      connection_->execute(kCreateIndex);
      connection_->execute(kCreateStoreIndex);
    });
  }

  // Inside a transaction the row is locked as it is read, so it stays as read until the end.
  std::optional<std::string> read(const std::string& collection, const std::string& id) override {
    auto result = db().execute(inTransaction_ ? kReadForUpdate : kRead, {collection, id});
    if (result.rows() == 0) return std::nullopt;
    return std::string(result.value(0, 0));
  }

  void scan(const std::string& collection, const Narrowing& narrowing,
            const std::function<void(const std::string& id, std::string_view text)>& row) override {
    // The index holds the tenant key as text; a key of another type narrows by containment.
    const Json* storeId = narrowing.storeId && narrowing.storeId->is_string() ? narrowing.storeId : nullptr;
    Json contained =
        narrowing.other ? containmentOf(narrowing.other->field, narrowing.other->value) : Json::object();
    if (narrowing.storeId && !storeId) contained[kStoreIdField] = *narrowing.storeId;
    const std::string containing = contained.dump();
    auto result = storeId
                      ? (contained.empty()
                             ? db().execute(kScanStore, {collection, storeId->get_ref<const std::string&>()})
                             : db().execute(kScanStoreContaining,
                                            {collection, storeId->get_ref<const std::string&>(), containing}))
                      : (contained.empty() ? db().execute(kScan, {collection})
                                           : db().execute(kScanContaining, {collection, containing}));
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

  // Read committed, with every row read locked: a writer waits for the rows another holds and
  // then sees them as committed. Writers locking rows in opposite orders deadlock; the database
  // breaks that by refusing one of them, which then runs again.
  void transaction(const std::function<void()>& body) override {
    if (inTransaction_) throw StoreError("Transactions do not nest");
    for (int attempt = 1;; ++attempt) {
      db().execute("BEGIN");
      inTransaction_ = true;
      try {
        body();
        connection_->execute("COMMIT");
        inTransaction_ = false;
        return;
      } catch (const PostgresError& e) {
        rollback();
        const bool conflict = e.sqlState() == kDeadlockDetected || e.sqlState() == kSerializationFailure;
        if (!conflict || attempt == kTransactionAttempts) throw;
      } catch (...) {
        rollback();
        throw;
      }
    }
  }

 private:
  void rollback() {
    inTransaction_ = false;
    PQclear(PQexec(connection_->native(), "ROLLBACK"));
  }

  // The connection for the next statement. Between transactions a broken one is opened again;
  // inside one it is not, as a new connection would not carry the transaction on.
  PostgresConnection& db() {
    if (!inTransaction_) connection_->reopenIfBroken();
    return *connection_;
  }

  std::shared_ptr<PostgresConnection> connection_;
  bool inTransaction_ = false;
};
}  // namespace

std::unique_ptr<DocumentTable> makePostgresDocumentTable(std::shared_ptr<PostgresConnection> connection) {
  return std::make_unique<PostgresDocumentTable>(std::move(connection));
}

}  // namespace vendrika::cloud
