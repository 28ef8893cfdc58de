#pragma once
// app-bulk-upload: new items of the open folder from a comma-separated file. Choosing the file
// starts the upload: the rows are read and checked on the worker pool, then the items that pass
// are written batch by batch on the event thread, which is free again between two batches while
// the view shows "Uploading k/N". One alert sums up what was created, refused and not saved.
#include "ui/catalogue/bulk_upload.h"
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"

#include <cstddef>
#include <memory>
#include <string>

namespace vendrika {

class BulkUploadComponent : public runtime::Component {
 public:
  BulkUploadComponent(runtime::Session& session, StoreContext& store, std::string folder);
  // Closing the view stops an upload between two batches; its alert then names the rows that
  // were not saved.
  ~BulkUploadComponent() override;
  void render(runtime::Html& html) override;

  // Opens the browser's file chooser; the chosen file is uploaded at once.
  void handleFileSelect();
  // Uploads the file's bytes into the folder.
  void uploadFile(std::string bytes);
  // True from the choice of a file to the summary: the view should stay open meanwhile.
  bool uploading() const { return stage_ != Stage::Idle; }

 private:
  enum class Stage { Idle, Reading, Writing };

  void onPlan(UploadPlan plan);
  void scheduleBatch();
  void writeNextBatch();
  // Counts the rows not yet written as not saved, for `why`.
  void giveUpRest(const std::string& why);
  // Shows the summary and makes the view ready for another file.
  void finish();

  StoreContext& store_;
  std::string folder_;
  Stage stage_ = Stage::Idle;
  UploadPlan plan_;
  UploadOutcome outcome_;
  std::size_t handled_ = 0;  // items of the plan written or given up so far
  runtime::Timer nextBatch_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vendrika
