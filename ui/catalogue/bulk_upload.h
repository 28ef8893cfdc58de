#pragma once
// The bulk upload's rules, free of the page: a comma-separated file whose header names item
// fields becomes new items of one folder. Every row is completed and checked as the item editor
// checks an item, in the editor's order and with its messages; a refused row keeps its line and
// reason for the summary. The rows that pass are written in batches, each item together with its
// starting stock.
//
// The starting stock becomes the item's first stock movement at the row's buying price, which the
// item keeps as its own `buyingPrice` too. Only the columns below are taken; any other header (an `id`, a `folder`, a misspelt name) is
// never stored and is named in the summary. Every row goes to the open folder.
//   text:    name, brand, barcode, description, descriptionHTML, type, splitIntoType
//   TRUE or FALSE (any letter case; an empty cell is the item's default):
//            priceVary, trackStock, split
//   number (0 or more, and at most the quantity limit for startingStock and splitInto and the
//   amount limit for the others (amount_limits.h); text that is not a number is refused):
//            markedPrice, markedPriceFrom, markedPriceTo, maximumDiscount, startingStock,
//            buyingPrice, splitInto, childMarkedPrice, childMarkedPriceFrom, childMarkedPriceTo,
//            childMaximumDiscount
// A row without a `trackStock` cell is tracked, as a new item is, so it needs a starting stock;
// an untracked row needs its type ("on demand", "individual item" or "service").
#include "ui/catalogue/acting_context.h"
#include "ui/catalogue/alert_text.h"
#include "ui/cloud/document_store.h"
#include "ui/common/csv_reader.h"
#include "ui/common/record.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vendrika {

// What one batch writes: at most this many rows, and no more rows once their cells hold this
// much text. A batch is a turn of the event thread (every item with its stock), and the delivery
// of its items to the live lists and pages another: fifty rows of a few hundred bytes, or fewer
// long ones, keep each turn within a few tens of milliseconds in a store of thousands of items,
// so the other devices are served between batches. Fifty new items are also few enough for the
// live item list to move each into place rather than sort the whole catalogue again
// (kMaxChangesMovedInPlace).
inline constexpr std::size_t kUploadBatchRows = 50;
inline constexpr std::size_t kUploadBatchBytes = 256 * 1024;

// The most rows one file may hold. An upload is read and checked whole before anything is
// written, so its rows are held in memory until the last batch is written; a few thousand keep
// that small, and the upload done within a minute or so. A longer file is refused whole: the
// shop splits it into files of this size.
inline constexpr std::size_t kMaxUploadRows = 5'000;

// The refusal of a longer file: "Upload at most 5,000 items per file!".
std::string tooManyRowsMessage();

struct UploadSettings {
  std::string folder;           // path of the folder open on the items page
  bool negotiatePrice = false;  // the store setting: a fixed price then needs a maximum discount
};

// A row that passed: the item to add, cleaned for writing, and its starting stock.
struct UploadItem {
  std::size_t line = 0;
  Json item;
  double startingQuantity = 0;
  double buyingPrice = 0;
  std::size_t bytes = 0;  // the text of the row's cells
};

// How many of `rows` (the rows not yet written, in order) the next batch writes: kUploadBatchRows,
// fewer when their text reaches kUploadBatchBytes, and always one at least.
std::size_t nextBatchSize(std::span<const UploadItem> rows);

// A refused row with the message the editor shows for the same fault. The checks of a divisible
// item's sub-unit reuse the item's own messages, so for them `column` names the column at fault.
struct RowRefusal {
  std::size_t line = 0;
  std::string reason;
  std::string column;

  bool operator==(const RowRefusal&) const = default;
};

// The new item a row makes (`newItem` of the folder, overlaid by the row's cells), or why the row
// is refused. `context` gives the store, the creator, the device and the creation time.
std::variant<UploadItem, RowRefusal> cleanItem(const util::CsvRecord& row, const UploadSettings& settings,
                                               const ActingContext& context);

struct UploadPlan {
  std::optional<std::string> refusal;  // the file is refused whole (tooManyRowsMessage): no rows
  std::vector<UploadItem> items;
  std::vector<RowRefusal> refused;
  std::vector<std::string> columnsNotTaken;  // header names never stored, in header order
};

// Every row of the file, cleaned. Blank lines are not rows. A file of more than kMaxUploadRows
// rows is refused with no rows, and is not read past the row after the last one allowed. Throws
// util::CsvError for text that cannot be read (not UTF-8, a quote never closed). Takes no store:
// it may run on a worker.
UploadPlan parseCSV(std::string_view file, const UploadSettings& settings, const ActingContext& context);

struct UploadedItems {
  std::optional<AlertText> refusal;  // the acting member may not make items: nothing written
  std::vector<std::string> ids;      // the new ids, in order
};

// Writes the items in one batch, all or none, while the acting member holds "Manage Items" as
// the store holds its members now: each item and, when its starting quantity is above 0, its
// starting stock (`newItemStock`) at the row's buying price. Throws cloud::StoreError when the
// store refuses the batch.
UploadedItems uploadToFirebase(cloud::DocumentStore& store, const ActingContext& context,
                               std::span<const UploadItem> items);

// Rows of the file that were not saved.
struct UnsavedRows {
  std::size_t firstLine = 0;
  std::size_t lastLine = 0;
  std::size_t rows = 0;
  std::string error;
};

struct UploadOutcome {
  std::optional<AlertText> refusal;  // why the upload stopped, when the member may not make items
  std::size_t created = 0;
  std::vector<RowRefusal> refused;
  std::vector<UnsavedRows> unsaved;
  std::vector<std::string> columnsNotTaken;
};

// Writes the items as one batch (uploadToFirebase) and counts them in the outcome. When the store
// refuses the batch, each item is tried alone, so that one bad row costs only itself; an item
// still refused is counted unsaved with the store's error. When the member may not make items,
// nothing is written and the outcome keeps the refusal; the rows are then the caller's to count.
void saveBatch(cloud::DocumentStore& store, const ActingContext& context, std::span<const UploadItem> items,
               UploadOutcome& outcome);

// Entries of each list the summary names before it cuts the list with "…".
inline constexpr std::size_t kSummaryEntries = 10;

// The one alert that ends an upload: "k created, m refused: line 4 Enter Item Name!, …", then the
// rows not saved with the store's error, then the columns not taken.
AlertText uploadSummary(const UploadOutcome& outcome);

}  // namespace vendrika
