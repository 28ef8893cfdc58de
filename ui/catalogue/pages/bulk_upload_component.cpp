/*
 * Takes an upload through the stages Idle, Reading and Writing, and back to Idle. uploadFile hands
 * the bytes to a worker, onPlan takes the parsed plan back, and scheduleBatch and writeNextBatch
 * take turns until handled_ reaches the end of the plan. outcome_ gathers refusals and results on
 * the way, and finish shows them.
 */
#include "ui/catalogue/pages/bulk_upload_component.h"

#include "ui/catalogue/live_items.h"

#include "ui/common/csv_reader.h"
#include "ui/kit/alert_text.h"

#include <algorithm>
#include <exception>
#include <span>
#include <utility>

namespace vendrika {

using runtime::Event;
using runtime::Html;

namespace {
// What the file chooser offers; the rows are checked whatever the file is called.
constexpr const char* kCsvFiles = "text/csv,.csv,text/plain";
// A batch's items (each added, then given its stock entry: one change) reach the live item list
// in one delivery, which should move them into place, not sort every item again.
static_assert(kUploadBatchRows <= kMaxChangesMovedInPlace);
}  // namespace

BulkUploadComponent::BulkUploadComponent(runtime::Session& session, StoreContext& store, std::string folder)
    : Component(session), store_(store), folder_(std::move(folder)) {
  handle("handleFileSelect", [this](const Event&) { handleFileSelect(); });
}

BulkUploadComponent::~BulkUploadComponent() {
  *alive_ = false;
  // Which message is due depends on the stage: while reading there is no plan to count rows from.
  if (stage_ == Stage::Reading) {
    kit::presentAlertText(store_.corvane, {"Files Uploaded", "", "Nothing was saved: the upload was closed before the file was read", {"OK"}});
  } else if (stage_ == Stage::Writing) {
    // This must come before finish, which shows outcome_ and then clears the plan.
    giveUpRest("the upload was closed before they were saved");
    finish();
  }
}

void BulkUploadComponent::giveUpRest(const std::string& why) {
  if (handled_ >= plan_.items.size()) return;
  // With 120 items and handled_ at 100, the entry runs from the line of the 101st item to that of
  // the last and counts 20. The count comes from the items, not from the line numbers.
  outcome_.unsaved.push_back({plan_.items[handled_].line, plan_.items.back().line, plan_.items.size() - handled_, why});
  handled_ = plan_.items.size();
}

void BulkUploadComponent::handleFileSelect() {
  if (uploading()) return;
  // alive_ goes with the component, so a failed lock tells the callback that `this` must not be
  // touched.
  std::weak_ptr<bool> alive = alive_;
  session().chooseFile(kCsvFiles, false, [this, alive](std::string bytes, std::string) {
    if (alive.lock()) uploadFile(std::move(bytes));
  });
}

void BulkUploadComponent::uploadFile(std::string bytes) {
  // Asked again here because another upload may have started while the chooser was open.
  if (uploading()) return;
  if (!store_.hasOperatingStore()) {
    store_.corvane.presentToast({"no store selected", "", "top", 2000, "danger"});
    return;
  }
  UploadSettings settings{folder_, flag(store_.operatingStore, "negotiatePrice")};
  // The rows are read on a worker: every new item is created at the time the file was chosen.
  ActingContext context = store_.actingContext();
  context.clock = [now = store_.now()] { return now; };
  stage_ = Stage::Reading;
  std::weak_ptr<bool> alive = alive_;
  // The job owns its bytes, settings and context and captures no `this`, so the view can close
  // while it runs.
  store_.services().cloud.workers->run<UploadPlan>(
      store_.workOwner(), runtime::WorkKind::Long,
      [bytes = std::move(bytes), settings = std::move(settings), context = std::move(context)] {
        return parseCSV(bytes, settings, context);
      },
      [this, alive](runtime::WorkResult<UploadPlan> result) {
        if (!alive.lock()) return;
        // The try covers both taking the result and onPlan; without the return to Idle the view
        // would refuse further files.
        try {
          onPlan(std::move(result.value()));
        } catch (const std::exception& e) {
          stage_ = Stage::Idle;
          kit::presentAlertText(store_.corvane, {"The file could not be read", "", e.what(), {"OK"}});
        }
        session().invalidate();
      });
}

void BulkUploadComponent::onPlan(UploadPlan plan) {
  if (plan.refusal) {
    stage_ = Stage::Idle;
    store_.corvane.presentToast({*plan.refusal, "", "top", 2000, "danger"});
    return;
  }
  plan_ = std::move(plan);
  // The outcome starts with the rows refused in parsing; saveBatch adds to it batch by batch.
  outcome_ = UploadOutcome{};
  outcome_.refused = plan_.refused;
  outcome_.columnsNotTaken = plan_.columnsNotTaken;
  handled_ = 0;
  // With nothing to write, the summary still tells which rows were refused.
  if (plan_.items.empty()) return finish();
  stage_ = Stage::Writing;
  scheduleBatch();
}

void BulkUploadComponent::scheduleBatch() {
  // The page shows the progress, and the event thread serves everyone else, before each batch.
  nextBatch_ = session().setTimeout(0, [this] { writeNextBatch(); });
}

void BulkUploadComponent::writeNextBatch() {
  const std::span<const UploadItem> rest(plan_.items.data() + handled_, plan_.items.size() - handled_);
  // The size must be at least 1 while items remain, or handled_ would stand still and batches
  // would be scheduled without end.
  const std::size_t count = nextBatchSize(rest);
  const std::span<const UploadItem> batch = rest.first(count);
  // On a refusal handled_ still points at the start of this batch, so giveUpRest counts its rows
  // as unsaved along with the later ones.
  saveBatch(store_.documents(), store_.actingContext(), batch, outcome_);
  // A member whose right was taken away meanwhile makes no more items.
  if (outcome_.refusal) giveUpRest(outcome_.refusal->message);
  else handled_ += count;
  if (handled_ < plan_.items.size()) return scheduleBatch();
  finish();
}

void BulkUploadComponent::finish() {
  stage_ = Stage::Idle;
  kit::presentAlertText(store_.corvane, uploadSummary(outcome_));
  // Cleared only after the summary; outcome_ stays until the next plan replaces it.
  plan_ = UploadPlan{};
  handled_ = 0;
}

void BulkUploadComponent::render(Html& html) {
  html.el("app-bulk-upload", {{"class", "bulk-upload"}}, [&] {
    html.el("p", {{"class", "bulk-upload-hint"}}, " Make Sure you Title March Items key ");
    html.el("div", {{"class", "form-field"}}, [&] {
      html.el("label", {{"for", "bulk-upload-file"}}, "Items:");
      // The disabled button carries no click handler, and handleFileSelect checks uploading() as
      // well.
      if (uploading())
        html.el("button", {{"id", "bulk-upload-file"}, {"class", "file-field"}, {"type", "button"}, {"disabled", ""}},
                "select your items .csv file");
      else
        html.el("button", {{"id", "bulk-upload-file"}, {"class", "file-field"}, {"type", "button"},
                           runtime::on("click", "handleFileSelect")},
                "select your items .csv file");
    });
    if (stage_ == Stage::Reading)
      html.el("p", {{"class", "bulk-upload-progress"}, {"role", "status"}}, "Reading the file...");
    else if (stage_ == Stage::Writing)
      html.el("p", {{"class", "bulk-upload-progress"}, {"role", "status"}},
              "Uploading " + std::to_string(handled_) + "/" + std::to_string(plan_.items.size()));
  });
}

}  // namespace vendrika
