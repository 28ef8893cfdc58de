/*
 * Holds the parts of the document store that need no database: building queries, collecting the
 * writes of a batch, checking names and making ids. Query and WriteBatch only record what is
 * asked, in call order, and most of their methods return the object itself so that calls can be
 * chained. Nothing here runs a query or applies a write.
 */
#include "ui/cloud/document_store.h"

#include <sodium.h>

#include <algorithm>

namespace vendrika::cloud {

namespace {
bool isLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Long enough for any id the store makes or a page derives; a notification carrying it stays
// far below the database's payload limit.
constexpr std::size_t kMaxDocumentIdBytes = 1500;
constexpr std::size_t kMaxCollectionNameLength = 100;
constexpr std::size_t kMaxFieldPathLength = 1500;
constexpr std::size_t kDocumentIdLength = 20;
}  // namespace

const Json& Document::data() const {
  // Static, so the reference returned for a document without fields stays valid. Otherwise the
  // reference lasts only as long as something holds `fields`.
  static const Json kEmpty = Json::object();
  return fields ? *fields : kEmpty;
}

// Conditions add up over repeated calls, whereas `order` and `take` replace what an earlier call
// set. An unknown operator throws before anything is added, leaving the query as it was.
Query& Query::where(std::string field, std::string_view op, Json value) {
  Op parsed;
  if (op == "==")
    parsed = Op::Equal;
  else if (op == "array-contains")
    parsed = Op::ArrayContains;
  else if (op == ">=")
    parsed = Op::GreaterOrEqual;
  else if (op == "<=")
    parsed = Op::LessOrEqual;
  else
    throw StoreError("Unsupported query operator: " + std::string(op));
  conditions.push_back({std::move(field), parsed, std::move(value)});
  return *this;
}

Query& Query::order(std::string field, bool desc) {
  orderBy = std::move(field);
  descending = desc;
  return *this;
}

Query& Query::take(std::size_t n) {
  limit = n;
  return *this;
}

std::shared_ptr<DocumentReader> DocumentStore::workerReader() {
  throw StoreError("This store cannot be read off the event thread");
}

std::string WriteBatch::add(std::string collection, Json data) {
  // The id is made now, not when the batch is applied, so the caller can already refer to the new
  // document in later writes of the same batch.
  std::string id = newDocumentId();
  writes_.push_back({Kind::Add, std::move(collection), id, std::move(data), {}});
  return id;
}

WriteBatch& WriteBatch::create(std::string collection, std::string id, Json data) {
  writes_.push_back({Kind::Create, std::move(collection), std::move(id), std::move(data), {}});
  return *this;
}

WriteBatch& WriteBatch::set(std::string collection, std::string id, Json data) {
  writes_.push_back({Kind::Set, std::move(collection), std::move(id), std::move(data), {}});
  return *this;
}

WriteBatch& WriteBatch::update(std::string collection, std::string id, std::vector<FieldChange> changes) {
  // An update fills the list of changes and leaves the data empty; the other kinds do the reverse
  // or leave both empty.
  writes_.push_back({Kind::Update, std::move(collection), std::move(id), {}, std::move(changes)});
  return *this;
}

WriteBatch& WriteBatch::remove(std::string collection, std::string id) {
  writes_.push_back({Kind::Remove, std::move(collection), std::move(id), {}, {}});
  return *this;
}

WriteBatch& WriteBatch::require(std::string collection, std::string id, Json fields) {
  // Nothing is compared at this point: the expected fields are queued in the slot that other
  // writes use for data.
  writes_.push_back({Kind::Require, std::move(collection), std::move(id), std::move(fields), {}});
  return *this;
}

// Refusing '/' matters beyond tidiness: the document cache joins collection and id with one, and
// the first '/' must mark where the id begins.
bool isValidCollectionName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxCollectionNameLength &&
         std::all_of(name.begin(), name.end(),
                     [](char c) { return isLetterOrDigit(c) || c == '-' || c == '_'; });
}

bool isValidFieldPath(std::string_view path) {
  if (path.empty() || path.size() > kMaxFieldPathLength) return false;
  // True at the start and after each dot, until a character follows. So "a.b_1" passes, while ".a"
  // and "a..b" fail at a dot and "a." fails at the final return.
  bool segmentEmpty = true;
  for (char c : path) {
    if (c == '.') {
      if (segmentEmpty) return false;
      segmentEmpty = true;
    } else if (isLetterOrDigit(c) || c == '_' || c == '$') {
      segmentEmpty = false;
    } else {
      return false;
    }
  }
  return !segmentEmpty;
}

// Limits the length in bytes only; an id may hold any characters, '/' included.
bool isValidDocumentId(std::string_view id) { return !id.empty() && id.size() <= kMaxDocumentIdBytes; }

std::string newDocumentId() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  if (sodium_init() < 0) throw StoreError("The secure random source is unavailable");
  std::string id(kDocumentIdLength, ' ');
  // randombytes_uniform picks each of the 62 characters with equal chance, which a plain remainder
  // of a random byte would not. Twenty of them give about 119 bits, so ids are not checked for
  // collisions here.
  for (char& c : id) c = kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kAlphabet.size()))];
  return id;
}

}  // namespace vendrika::cloud
