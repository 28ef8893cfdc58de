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
  enum class Layout { Create, Leave };

  PostgresDocumentTable(std::shared_ptr<PostgresConnection> connection, Layout layout)
      : connection_(std::move(connection)) {
    if (layout == Layout::Leave) return;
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

  // Each narrowing keeps every row whose field equals the value by the store's rules (1 equals
  // 1.0), and may keep more. The tenant key goes through its B-tree index when it is a text.
  // Another equality narrows by containment, which the GIN index serves; for a text or boolean
  // it also compares the field's text, which is far cheaper per row than making jsonb of it, so
  // a plan that filters the store's rows one by one stays fast.
  void scan(const std::string& collection, const Narrowing& narrowing,
            const std::function<void(const std::string& id, std::string_view text)>& row) override {
    std::string sql = "SELECT id, data FROM documents WHERE collection = $1::text";
    std::vector<std::string> parameters{collection};
    auto parameter = [&](std::string value) {
      parameters.push_back(std::move(value));
      return "$" + std::to_string(parameters.size()) + "::text";
    };
    const Json* storeId = narrowing.storeId;
    if (storeId && storeId->is_string()) {
      sql += " AND (data->>'storeID') = " + parameter(storeId->get<std::string>());
      storeId = nullptr;
    }
    Json contained = Json::object();
    if (const Condition* other = narrowing.other) {
      contained = containmentOf(other->field, other->value);
      if (other->value.is_string() || other->value.is_boolean()) {
        const std::string path = parameter(other->field);
        sql += " AND (data #>> string_to_array(" + path + ", '.')) = " +
               parameter(other->value.is_string() ? other->value.get<std::string>() : other->value.dump());
      }
    }
    if (storeId) contained[kStoreIdField] = *storeId;
    if (!contained.empty()) sql += " AND data::jsonb @> " + parameter(contained.dump()) + "::jsonb";
    auto result = db().execute(sql.c_str(), parameters);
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
  return std::make_unique<PostgresDocumentTable>(std::move(connection),
                                                 PostgresDocumentTable::Layout::Create);
}

std::unique_ptr<DocumentTable> openPostgresReadingTable(const std::string& url) {
  return std::make_unique<PostgresDocumentTable>(std::make_shared<PostgresConnection>(url),
                                                 PostgresDocumentTable::Layout::Leave);
}

}  // namespace vendrika::cloud
