#include "ui/cloud/sqlite_document_table.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>

#include "ui/cloud/wal_sync.h"

namespace vendrika::cloud {

namespace {
struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Leaves a cached statement ready for its next use however the current one ends.
class Use {
 public:
  explicit Use(const Statement& statement) : statement_(statement.get()) {}
  ~Use() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  sqlite3_stmt* operator*() const { return statement_; }

 private:
  sqlite3_stmt* statement_;
};

// Rows are kept in the order of (collection, store, id), where `store` is the document's
// storeID: one store's documents of a collection lie together in the file, so reading them
// reads no page of another store, however many stores share the database. Ids stay unique
// within a collection.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS documents(collection TEXT NOT NULL, store NOT NULL, id TEXT NOT NULL, "
    "data TEXT NOT NULL, PRIMARY KEY(collection, store, id), UNIQUE(collection, id)) WITHOUT ROWID";

// The store of a document's text; '' when it has no storeID.
std::string storeOf(const std::string& text) {
  return "coalesce(json_extract(" + text + ", '$.storeID'), '')";
}

// The SQLite JSON path of a field path; every segment is quoted, and a valid field path holds
// no quote, so the path names exactly the field.
std::string jsonPathOf(std::string_view fieldPath) {
  std::string path = "$";
  while (true) {
    auto dot = fieldPath.find('.');
    path += ".\"";
    path += fieldPath.substr(0, dot);
    path += '"';
    if (dot == std::string_view::npos) return path;
    fieldPath.remove_prefix(dot + 1);
  }
}

// A database in memory is one of SQLite's memory files under a name of its own: every
// connection to the name reaches the same database, which lives while one is open. Its locks are
// a file's locks, so the busy timeout covers a writer waiting for a reader and the other way
// round (a shared-cache database would instead lock tables, failing the event thread's writes
// at once while a worker reads), and each read sees committed documents only.
std::string newMemoryDatabaseName() {
  static std::atomic<std::uint64_t> made{0};
  return "file:/vendrika-mem-" + std::to_string(++made) + "?vfs=memdb";
}

// Throws StoreError when the database cannot be opened.
sqlite3* openConnection(const std::string& name, int flags) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw StoreError("Cannot open the database " + name + ": " + message);
  }
  return db;
}

enum class Access { Write, Read };

// The log is folded back into the database file once it holds this many pages (SQLite's own
// default), by the sync thread rather than by the committing one.
constexpr int kCheckpointPages = 1000;

class SqliteDocumentTable final : public DocumentTable {
 public:
  // A table to read opens the database read-only and leaves its layout to the writer's table.
  // A table to write a file commits without waiting for the disk: its log is synced for
  // groups of commits by a thread of its own (see WalSync).
  SqliteDocumentTable(const std::string& name, int uriFlag, Access access)
      : name_(name),
        uriFlag_(uriFlag),
        db_(openConnection(name,
                           uriFlag | (access == Access::Write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                                              : SQLITE_OPEN_READONLY))) {
    try {
      sqlite3_busy_timeout(db_, 5000);
      if (access == Access::Write) {
        execute("PRAGMA journal_mode=WAL");
        if (!(uriFlag & SQLITE_OPEN_URI)) groupCommits();
        execute("BEGIN IMMEDIATE");
        try {
          keepEarlierDocuments();
          execute(kCreateTable);
          execute("COMMIT");
        } catch (...) {
          sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
          throw;
        }
      }
      read_ = prepare("SELECT data FROM documents WHERE collection = ?1 AND id = ?2");
      scan_ = prepare("SELECT id, data FROM documents WHERE collection = ?1");
      scanWhere_ =
          prepare("SELECT id, data FROM documents WHERE collection = ?1 AND json_extract(data, ?2) = ?3");
      scanStore_ = prepare("SELECT id, data FROM documents WHERE collection = ?1 AND store = ?4");
      scanStoreWhere_ = prepare(
          "SELECT id, data FROM documents WHERE collection = ?1 AND store = ?4 AND json_extract(data, ?2) = "
          "?3");
      insert_ = prepare("INSERT INTO documents(collection, store, id, data) VALUES(?1, " + storeOf("?3") +
                        ", ?2, ?3) ON CONFLICT DO NOTHING");
      write_ = prepare("INSERT INTO documents(collection, store, id, data) VALUES(?1, " + storeOf("?3") +
                       ", ?2, ?3) ON CONFLICT(collection, id) DO UPDATE SET store = excluded.store, data = "
                       "excluded.data");
      erase_ = prepare("DELETE FROM documents WHERE collection = ?1 AND id = ?2");
    } catch (...) {
      close();
      throw;
    }
  }

  ~SqliteDocumentTable() override {
    sync_.reset();  // every commit made reaches the disk first
    sqlite3_close(checkpointer_);
    close();
  }


  std::optional<std::string> read(const std::string& collection, const std::string& id) override {
    Use use(read_);
    bindKey(*use, collection, id);
    if (!step(*use)) return std::nullopt;
    return columnText(*use, 0);
  }

  void scan(const std::string& collection, const Narrowing& narrowing,
            const std::function<void(const std::string& id, std::string_view text)>& row) override {
    const Statement& statement = narrowing.storeId ? (narrowing.other ? scanStoreWhere_ : scanStore_)
                                                   : (narrowing.other ? scanWhere_ : scan_);
    Use use(statement);
    bindText(*use, 1, collection);
    if (narrowing.other) {
      bindText(*use, 2, jsonPathOf(narrowing.other->field));
      bindValue(*use, 3, narrowing.other->value);
    }
    if (narrowing.storeId) bindValue(*use, 4, *narrowing.storeId);
    while (step(*use)) row(columnText(*use, 0), columnView(*use, 1));
  }

  bool insert(const std::string& collection, const std::string& id, std::string_view text) override {
    run(insert_, collection, id, text);
    const bool inserted = sqlite3_changes(db_) == 1;
    if (inserted) committed();
    return inserted;
  }

  void write(const std::string& collection, const std::string& id, std::string_view text) override {
    run(write_, collection, id, text);
    committed();
  }

  void erase(const std::string& collection, const std::string& id) override {
    {
      Use use(erase_);
      bindKey(*use, collection, id);
      step(*use);
    }
    committed();
  }

  // The write lock is taken at the start, so every row read in the transaction stays as read;
  // SQLite has one writer at a time, so writers never deadlock and nothing is retried.
  void transaction(const std::function<void()>& body) override {
    execute("BEGIN IMMEDIATE");
    inTransaction_ = true;
    try {
      body();
      inTransaction_ = false;
      execute("COMMIT");
    } catch (...) {
      inTransaction_ = false;
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    committed();
  }

 private:
  // A database made before rows were ordered by store has a documents table without `store`:
  // its documents move into the ordered table, once.
  void keepEarlierDocuments() {
    Statement columns = prepare("SELECT count(*) FROM pragma_table_info('documents') WHERE name = 'store'");
    Statement tables =
        prepare("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'documents'");
    if (!step(tables.get()) || sqlite3_column_int(tables.get(), 0) == 0) return;
    if (!step(columns.get()) || sqlite3_column_int(columns.get(), 0) == 1) return;
    columns.reset();
    tables.reset();
    execute("ALTER TABLE documents RENAME TO earlier_documents");
    execute(kCreateTable);
    execute("INSERT INTO documents(collection, store, id, data) SELECT collection, " + storeOf("data") +
            ", id, data FROM earlier_documents");
    execute("DROP TABLE earlier_documents");
  }

  // In write-ahead-log mode a commit without a sync is safe from corruption and survives a crash
  // of this process; WalSync adds the sync, shared by every commit of one moment, and folds the
  // log into the file when it has grown (on its thread, with a connection of its own).
  void groupCommits() {
    execute("PRAGMA synchronous=NORMAL");
    sqlite3_wal_hook(
        db_,
        [](void* table, sqlite3*, const char*, int pages) {
          if (pages >= kCheckpointPages) static_cast<SqliteDocumentTable*>(table)->checkpointWanted_ = true;
          return SQLITE_OK;
        },
        this);
    sync_ = std::make_unique<WalSync>(name_ + "-wal", [this] { checkpointIfWanted(); });
  }

  // A write outside a transaction commits on its own; inside one, the transaction's commit counts.
  void committed() {
    if (sync_ && !inTransaction_) sync_->committed();
  }

  // On the sync thread only.
  void checkpointIfWanted() {
    if (!checkpointWanted_.exchange(false)) return;
    try {
      if (!checkpointer_) {
        checkpointer_ = openConnection(name_, uriFlag_ | SQLITE_OPEN_READWRITE);
        sqlite3_busy_timeout(checkpointer_, 5000);
      }
      sqlite3_wal_checkpoint_v2(checkpointer_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } catch (const StoreError&) {
      checkpointWanted_ = true;  // tried again after the next sync
    }
  }

  [[noreturn]] void fail() const { throw StoreError(std::string("Database error: ") + sqlite3_errmsg(db_)); }

  void execute(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail();
  }

  Statement prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
      fail();
    return Statement(statement);
  }

  // True while a row is ready; false when the statement is done.
  bool step(sqlite3_stmt* statement) const {
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail();
  }

  void bindText(sqlite3_stmt* statement, int index, std::string_view text) const {
    if (sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
        SQLITE_OK)
      fail();
  }

  void bindKey(sqlite3_stmt* statement, const std::string& collection, const std::string& id) const {
    bindText(statement, 1, collection);
    bindText(statement, 2, id);
  }

  // A JSON text, number or boolean as json_extract gives it back (booleans as 1 and 0).
  void bindValue(sqlite3_stmt* statement, int index, const Json& value) const {
    int rc;
    if (value.is_string()) return bindText(statement, index, value.get_ref<const std::string&>());
    if (value.is_boolean())
      rc = sqlite3_bind_int(statement, index, value.get<bool>() ? 1 : 0);
    else if (value.is_number_integer() && !value.is_number_unsigned())
      rc = sqlite3_bind_int64(statement, index, value.get<std::int64_t>());
    else
      rc = sqlite3_bind_double(statement, index, value.get<double>());
    if (rc != SQLITE_OK) fail();
  }

  // Valid until the statement steps again.
  static std::string_view columnView(sqlite3_stmt* statement, int column) {
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string_view();
  }

  static std::string columnText(sqlite3_stmt* statement, int column) {
    return std::string(columnView(statement, column));
  }

  void run(const Statement& statement, const std::string& collection, const std::string& id,
           std::string_view text) {
    Use use(statement);
    bindKey(*use, collection, id);
    bindText(*use, 3, text);
    step(*use);
  }

  void close() {
    read_.reset();
    scan_.reset();
    scanWhere_.reset();
    scanStore_.reset();
    scanStoreWhere_.reset();
    insert_.reset();
    write_.reset();
    erase_.reset();
    sqlite3_close(db_);
    db_ = nullptr;
  }

  std::string name_;
  int uriFlag_ = 0;
  sqlite3* db_ = nullptr;
  std::unique_ptr<WalSync> sync_;
  std::atomic<bool> checkpointWanted_{false};
  bool inTransaction_ = false;
  sqlite3* checkpointer_ = nullptr;  // the sync thread's connection
  Statement read_, scan_, scanWhere_, scanStore_, scanStoreWhere_, insert_, write_, erase_;
};
}  // namespace

SqliteDocumentDatabase openSqliteDocumentDatabase(const std::string& path) {
  if (path != ":memory:") {
    return {std::make_unique<SqliteDocumentTable>(path, 0, Access::Write),
            [path] { return std::make_unique<SqliteDocumentTable>(path, 0, Access::Read); }};
  }
  const std::string name = newMemoryDatabaseName();
  auto table = std::make_unique<SqliteDocumentTable>(name, SQLITE_OPEN_URI, Access::Write);
  // Held by every copy of the opener, so the database stays for readers that outlive the table.
  std::shared_ptr<sqlite3> keeper(openConnection(name, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI),
                                  sqlite3_close);
  return {std::move(table), [name, keeper] {
            return std::make_unique<SqliteDocumentTable>(name, SQLITE_OPEN_URI, Access::Read);
          }};
}

}  // namespace vendrika::cloud
