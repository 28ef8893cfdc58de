/*
 * Turns a comma-separated file into new items and writes them to the store. parseCSV reads the
 * rows and passes each through cleanItem, which either builds a complete item or gives the first
 * reason the row fails; neither touches the store. nextBatchSize then tells how many of the
 * waiting items the next write takes, and saveBatch writes them through uploadToFirebase, one by
 * one if the whole batch fails. Counts and failures gather in an UploadOutcome that the caller
 * owns, and uploadSummary puts it into one alert.
 */
#include "ui/catalogue/bulk_upload.h"

#include "ui/catalogue/item.h"
#include "ui/catalogue/member_rights.h"
#include "ui/catalogue/stock_movements.h"
#include "ui/catalogue/stored_batch.h"
#include "ui/common/amount_limits.h"
#include "ui/common/html_sanitizer.h"
#include "ui/common/number_format.h"
#include "ui/common/record_cleaning.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

namespace vendrika {

namespace {

enum class Kind { Text, Flag, Number };

struct Column {
  std::string_view name;
  Kind kind;
};

// The list of what a file may set: a header that is not here never reaches an item. A further
// Number column also needs an entry in kNumberMessages, or cleanItem finds no message for a bad
// value and its sweep does not refuse the row.
constexpr std::array<Column, 21> kColumns = {{
    {"name", Kind::Text},
    {"brand", Kind::Text},
    {"barcode", Kind::Text},
    {"description", Kind::Text},
    {"descriptionHTML", Kind::Text},
    {"priceVary", Kind::Flag},
    {"markedPrice", Kind::Number},
    {"markedPriceFrom", Kind::Number},
    {"markedPriceTo", Kind::Number},
    {"maximumDiscount", Kind::Number},
    {"trackStock", Kind::Flag},
    {"type", Kind::Text},
    {"startingStock", Kind::Number},
    {"buyingPrice", Kind::Number},
    {"split", Kind::Flag},
    {"splitInto", Kind::Number},
    {"splitIntoType", Kind::Text},
    {"childMarkedPrice", Kind::Number},
    {"childMarkedPriceFrom", Kind::Number},
    {"childMarkedPriceTo", Kind::Number},
    {"childMaximumDiscount", Kind::Number},
}};

// Matches the header exactly, letter case included, so "Name" is not taken for "name".
const Column* findColumn(std::string_view name) {
  for (const Column& column : kColumns)
    if (column.name == name) return &column;
  return nullptr;
}

// The editor's messages.
constexpr std::string_view kEnterName = "Enter Item Name!";
constexpr std::string_view kEnterFolder = "Enter Item Folder!";
constexpr std::string_view kEnterFrom = "Enter From price correctly!";
constexpr std::string_view kEnterTo = "Enter To price correctly!";
constexpr std::string_view kFromBelowTo = "To is greater that from in varying price section!";
// kMarkedMissing covers a price that is absent, not a number or 0, and kMarkedNegative one below
// 0; the last digit is part of the text shown.
constexpr std::string_view kMarkedMissing = "Enter Marked price correctly!0";
constexpr std::string_view kMarkedNegative = "Enter Marked price correctly!1";
constexpr std::string_view kEnterMarked = "Enter Marked price correctly!";
constexpr std::string_view kDiscountAndPrice = "enter Maximum Discount and marked price correctly";
constexpr std::string_view kDiscountOverPrice = "Maximum Discount should be less than marked price";
constexpr std::string_view kEnterStartingStock = "Enter starting Stock!";
constexpr std::string_view kSelectType = "Select item type!";
// The editor has no message of its own for the cost, which the upload reads from the file.
constexpr std::string_view kEnterBuyingPrice = "Enter buying price correctly!";

// The message for a number that is below 0 or no number at all, in a column no check of the
// row's kind already read; `reused` when the message names another field.
struct NumberMessage {
  std::string_view column;
  std::string_view reason;
  bool reused;
};
// markedPrice has no entry because its message depends on the value, so cleanItem picks it itself.
constexpr std::array<NumberMessage, 10> kNumberMessages = {{
    {"markedPriceFrom", kEnterFrom, false},
    {"markedPriceTo", kEnterTo, false},
    {"maximumDiscount", kDiscountAndPrice, false},
    {"startingStock", kEnterStartingStock, false},
    {"buyingPrice", kEnterBuyingPrice, false},
    {"splitInto", kEnterName, true},
    {"childMarkedPrice", kEnterMarked, true},
    {"childMarkedPriceFrom", kEnterFrom, true},
    {"childMarkedPriceTo", kEnterTo, true},
    {"childMaximumDiscount", kDiscountAndPrice, true},
}};

std::string upper(std::string_view text) {
  std::string result(text);
  // toupper is undefined for a negative char, which a byte of non-ASCII text can be, hence the
  // cast.
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// Words such as "yes" or "1" give nullopt, so cleanItem refuses the row rather than choose a value
// for it.
std::optional<bool> readFlag(std::string_view cell) {
  const std::string word = upper(cell);
  if (word == "TRUE") return true;
  if (word == "FALSE") return false;
  return std::nullopt;
}

// A finite number, or NaN for text that is none.
double readNumber(std::string_view cell) {
  const std::optional<double> value = numberFromText(cell);
  // Infinity is turned into NaN as well: it would otherwise pass every "greater than 0" check.
  return value && std::isfinite(*value) ? *value : std::numeric_limits<double>::quiet_NaN();
}

// The type of an untracked item in its stored spelling, whatever the letter case of the cell.
std::optional<std::string_view> untrackedType(std::string_view cell) {
  static constexpr std::string_view kTypes[] = {"on demand", kIndividualItemType, "service"};
  const std::string word = upper(cell);
  for (std::string_view type : kTypes)
    if (upper(type) == word) return type;
  return std::nullopt;
}

}  // namespace

// Works in four steps: read the cells by kind, check them in the editor's order, check the
// remaining numbers and the limits, then lay the cells over a new item. The first fault ends the
// work, so a row has one refusal even when several cells are wrong.
std::variant<UploadItem, RowRefusal> cleanItem(const util::CsvRecord& row, const UploadSettings& settings,
                                               const ActingContext& context) {
  // The column stays empty where the message already tells which field is meant; uploadSummary
  // adds it in brackets when it is set.
  auto refuse = [&](std::string_view reason, std::string_view column = {}) {
    return RowRefusal{row.line, std::string(reason), std::string(column)};
  };

  // The cells of the columns taken, read as their kind, in file order.
  Json cells = Json::object();
  std::vector<std::pair<std::string, double>> numbers;  // NaN: not a number
  for (auto it = row.fields.begin(); it != row.fields.end(); ++it) {
    const Column* column = findColumn(it.key());
    if (!column) continue;
    const std::string cell = text(it.value());
    switch (column->kind) {
      case Kind::Text:
        // A rich description is user HTML: it is stored cleaned, not only cleaned when shown.
        cells[it.key()] = it.key() == "descriptionHTML" ? util::sanitizeHtml(cell).str() : cell;
        break;
      case Kind::Flag: {
        const std::optional<bool> value = readFlag(cell);
        // Flags are refused while the cells are being read, so a row with a bad flag and no name
        // reports the flag.
        if (!value) return refuse(it.key() + " must be TRUE or FALSE");
        cells[it.key()] = *value;
        break;
      }
      case Kind::Number: {
        const double value = readNumber(cell);
        // A value that is not a number is kept here but left out of `cells`. That way has() still
        // sees the column and a later check can refuse it, where skipping it would make the cell
        // look absent.
        numbers.emplace_back(it.key(), value);
        if (!std::isnan(value)) cells[it.key()] = number(value);
        break;
      }
    }
  }
  auto find = [&](std::string_view name) {
    return std::find_if(numbers.begin(), numbers.end(), [&](const auto& read) { return read.first == name; });
  };
  auto has = [&](std::string_view name) { return find(name) != numbers.end(); };
  // NaN when absent or not a number, so that every comparison with it fails.
  auto value = [&](std::string_view name) {
    auto it = find(name);
    return it == numbers.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
  };
  // False when absent, not a number, 0 or below.
  auto positive = [&](std::string_view name) { return value(name) > 0; };
  // An absent cell is neither true nor false, so without their cells priceVary and split come out
  // off and trackStock comes out on.
  const bool priceVary = field(cells, "priceVary") == Json(true);
  const bool tracked = field(cells, "trackStock") != Json(false);  // a new item is tracked unless told
  const bool split = field(cells, "split") == Json(true);

  if (text(cells, "name").empty()) return refuse(kEnterName);
  // The folder is the same for the whole file, so an empty one refuses every row that gets this
  // far.
  if (settings.folder.empty()) return refuse(kEnterFolder);
  if (priceVary) {
    if (!positive("markedPriceFrom")) return refuse(kEnterFrom);
    if (!positive("markedPriceTo")) return refuse(kEnterTo);
    // Both prices are known to be above 0 here. Equal prices fail too: 100 to 100 is refused, 100
    // to 120 passes.
    if (!(value("markedPriceFrom") < value("markedPriceTo"))) return refuse(kFromBelowTo);
  } else {
    const double marked = value("markedPrice");
    if (std::isnan(marked) || marked == 0) return refuse(kMarkedMissing);
    if (marked < 0) return refuse(kMarkedNegative);
    // With negotiatePrice on, the discount must be present and above 0. With it off the column may
    // be absent or 0, but a value that is given must still pass the two checks below.
    if (settings.negotiatePrice && !positive("maximumDiscount")) return refuse(kDiscountAndPrice);
    if (has("maximumDiscount")) {
      // Written as "not at least 0" so that NaN is caught together with negative values; "below 0"
      // would let it through.
      if (!(value("maximumDiscount") >= 0)) return refuse(kDiscountAndPrice);
      if (marked < value("maximumDiscount")) return refuse(kDiscountOverPrice);
    }
  }
  double startingQuantity = 1;  // an untracked item records its cost with one unit
  if (tracked) {
    if (!positive("startingStock")) return refuse(kEnterStartingStock);
    startingQuantity = value("startingStock");
    // Replaces whatever the row's own type cell held, so that cell counts only for an untracked
    // item.
    cells["type"] = kTrackStockType;
  } else {
    const auto type = untrackedType(text(cells, "type"));
    if (!type) return refuse(kSelectType);
    cells["type"] = *type;
  }
  if (split) {
    if (!positive("splitInto")) return refuse(kEnterName, "splitInto");
    if (text(cells, "splitIntoType").empty()) return refuse(kEnterName, "splitIntoType");
    if (priceVary) {
      if (!positive("childMarkedPriceFrom")) return refuse(kEnterFrom, "childMarkedPriceFrom");
      if (!positive("childMarkedPriceTo")) return refuse(kEnterTo, "childMarkedPriceTo");
      if (!(value("childMarkedPriceFrom") < value("childMarkedPriceTo")))
        return refuse(kFromBelowTo, "childMarkedPriceFrom");
    } else {
      if (!positive("childMarkedPrice")) return refuse(kEnterMarked, "childMarkedPrice");
      // For the sub-unit a discount above 0 is required whatever negotiatePrice says.
      if (!positive("childMaximumDiscount")) return refuse(kDiscountAndPrice, "childMaximumDiscount");
      if (value("childMarkedPrice") < value("childMaximumDiscount"))
        return refuse(kDiscountOverPrice, "childMaximumDiscount");
    }
  }
  // Numbers that no check of the row's kind read are stored too: they are never text or below 0.
  for (const auto& [name, read] : numbers) {
    // NaN fails this test too, so text goes on to a refusal. For example, a row with priceVary
    // TRUE and markedPrice -5 passes the price checks above, which read only the From and To
    // columns, and is refused here with kMarkedNegative.
    if (read >= 0) continue;
    if (name == "markedPrice") return refuse(std::isnan(read) ? kMarkedMissing : kMarkedNegative);
    for (const NumberMessage& message : kNumberMessages)
      if (message.column == name) return refuse(message.reason, message.reused ? message.column : std::string_view());
  }

  for (const auto& [name, read] : numbers) {
    // After the loop above the values are 0 or more, so only the upper bound is left to check. The
    // two counts are held to the quantity limit and the rest to the amount limit; several columns
    // share one message, so the column's name goes with it.
    const util::AmountLimit& limit = name == "startingStock" || name == "splitInto" ? util::kQuantityLimit : util::kAmountLimit;
    if (!util::withinLimit(read, limit)) return refuse(util::limitMessage(limit), name);
  }

  // A buying price that is present has passed the checks by now, so this is never NaN; an absent
  // one counts as 0.
  UploadItem upload{row.line, newItem(settings.folder, context), startingQuantity,
                    has("buyingPrice") ? value("buyingPrice") : 0};
  // Counts the text as it came in the file, columns not taken included. nextBatchSize uses the sum
  // to judge the size of a batch.
  for (const auto& [name, cell] : row.fields.items()) upload.bytes += text(cell).size();
  // The starting stock becomes the first stock movement, not a field of the item. The cost stays
  // on the item as well: a line sold once that first lot no longer fits the stock is costed at it.
  cells.erase("startingStock");
  cells["trackStock"] = tracked;
  // The row's cells win over the defaults of newItem. The folder is not among kColumns, so a row
  // cannot move its item elsewhere.
  for (auto it = cells.begin(); it != cells.end(); ++it) upload.item[it.key()] = it.value();
  upload.item["bulkUpload"] = true;
  upload.item = util::removeEmptyInObj(upload.item);
  return upload;
}

std::string tooManyRowsMessage() {
  return "Upload at most " + util::formatNumberWithCommas(static_cast<double>(kMaxUploadRows)) + " items per file!";
}

UploadPlan parseCSV(std::string_view file, const UploadSettings& settings, const ActingContext& context) {
  // The header and the rows allowed, and one row more to tell a file that holds more.
  const std::vector<util::CsvRow> rows = util::readCsv(file, kMaxUploadRows + 2);
  UploadPlan plan;
  // The header is a row as well: 5,000 items make 5,001 rows and pass, while a 5,002nd row refuses
  // the file before any row is cleaned.
  if (rows.size() > kMaxUploadRows + 1) {
    plan.refusal = tooManyRowsMessage();
    return plan;
  }
  const util::CsvTable table = util::csvRecords(rows);
  for (const std::string& column : table.columns)
    if (!findColumn(column)) plan.columnsNotTaken.push_back(column);
  // Each row lands in exactly one of the two lists, and both keep the order of the file.
  for (const util::CsvRecord& row : table.records) {
    auto cleaned = cleanItem(row, settings, context);
    if (auto* item = std::get_if<UploadItem>(&cleaned)) plan.items.push_back(std::move(*item));
    else plan.refused.push_back(std::get<RowRefusal>(std::move(cleaned)));
  }
  return plan;
}

// The size is tested before a row is added, so the last row may carry a batch past the limit. With
// a limit of 256 KB, rows of 200 KB go two at a time: 200 is below the limit, 400 ends the loop. A
// row of 300 KB at the front goes alone. Gives 0 only when `rows` is empty.
std::size_t nextBatchSize(std::span<const UploadItem> rows) {
  std::size_t count = 0;
  std::size_t bytes = 0;
  while (count < rows.size() && count < kUploadBatchRows && (count == 0 || bytes < kUploadBatchBytes))
    bytes += rows[count++].bytes;
  return count;
}

UploadedItems uploadToFirebase(cloud::DocumentStore& store, const ActingContext& context,
                               std::span<const UploadItem> items) {
  const std::string collection = context.collection("items");
  UploadedItems uploaded;
  uploaded.refusal = commitWithRight(store, context, right::manageItems, "store",
                                     [&](StoredBatch& stored) -> std::optional<AlertText> {
    // Starting from an empty list keeps the ids matched to the items even if this callback is run
    // more than once.
    uploaded.ids.clear();
    for (const UploadItem& upload : items) {
      // The item goes in first because its stock entry needs the new id; both join the same batch,
      // so neither is stored without the other.
      uploaded.ids.push_back(stored.batch.add(collection, upload.item));
      newItemStock(stored.batch, context, uploaded.ids.back(), upload.startingQuantity, upload.buyingPrice);
    }
    return std::nullopt;
  });
  // Ids may have been handed out before the refusal, and they belong to items that were not
  // written.
  if (uploaded.refusal) uploaded.ids.clear();
  return uploaded;
}

// Trying the items again relies on a failed batch having written nothing; otherwise they would be
// created twice. If one of 50 rows is bad, the batch throws, then 50 single writes add 49 to
// `created` and one entry to `unsaved`.
void saveBatch(cloud::DocumentStore& store, const ActingContext& context, std::span<const UploadItem> items,
               UploadOutcome& outcome) {
  // True when the rows were written or refused: trying them one by one would change nothing.
  auto write = [&](std::span<const UploadItem> batch) {
    try {
      const UploadedItems uploaded = uploadToFirebase(store, context, batch);
      if (uploaded.refusal) outcome.refusal = uploaded.refusal;
      else outcome.created += batch.size();
      return true;
    } catch (const std::exception& e) {
      // A larger batch that fails records nothing here, since its rows are about to be tried alone
      // and would be counted twice.
      if (batch.size() == 1) outcome.unsaved.push_back({batch[0].line, batch[0].line, 1, e.what()});
      return false;
    }
  };
  // A single item that failed is already in `unsaved`, so it is not tried again.
  if (items.empty() || write(items) || items.size() == 1) return;
  // Stops at the first refusal, because the member's right is checked on every write and may be
  // lost between two of them.
  for (std::size_t i = 0; i < items.size() && !outcome.refusal; ++i) write(items.subspan(i, 1));
}

AlertText uploadSummary(const UploadOutcome& outcome) {
  // Names the first entries of a list, then "…" for the rest.
  auto list = [](std::size_t size, auto entry) {
    std::string names;
    // Calls `entry` only for what is shown: of 12 refused rows, 10 are named and "…" stands for
    // the other two.
    for (std::size_t i = 0; i < std::min(size, kSummaryEntries); ++i) names += (i ? ", " : "") + entry(i);
    if (size > kSummaryEntries) names += ", …";
    return names;
  };
  std::string message = std::to_string(outcome.created) + " created, " + std::to_string(outcome.refused.size()) + " refused";
  if (!outcome.refused.empty())
    message += ": " + list(outcome.refused.size(), [&](std::size_t i) {
      const RowRefusal& refusal = outcome.refused[i];
      return "line " + std::to_string(refusal.line) + " " + refusal.reason +
             (refusal.column.empty() ? "" : " (" + refusal.column + ")");
    });
  if (!outcome.unsaved.empty()) {
    std::size_t rows = 0;
    // One entry can cover several rows, so the rows are summed rather than the entries counted.
    for (const UnsavedRows& unsaved : outcome.unsaved) rows += unsaved.rows;
    message += ". " + std::to_string(rows) + " not saved: " + list(outcome.unsaved.size(), [&](std::size_t i) {
      const UnsavedRows& unsaved = outcome.unsaved[i];
      const std::string lines = unsaved.firstLine == unsaved.lastLine
                                    ? "line " + std::to_string(unsaved.firstLine)
                                    : "lines " + std::to_string(unsaved.firstLine) + " to " + std::to_string(unsaved.lastLine);
      return lines + " (" + unsaved.error + ")";
    });
  }
  if (!outcome.columnsNotTaken.empty())
    message += ". Columns not taken: " +
               list(outcome.columnsNotTaken.size(), [&](std::size_t i) { return outcome.columnsNotTaken[i]; });
  return {"Files Uploaded", "", message, {"OK"}};
}

}  // namespace vendrika
