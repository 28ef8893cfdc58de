#pragma once
// app-dashboard: the store's sales over a period as a bar chart per business day and a table,
// grouped by item, folder, employee or payment account, with totals and, for members who read
// reports, cost of goods and profit. It exports the period as a workbook and prints a report.
//
// The period's records are read and the figures computed on the worker pool; the page shows a
// loading indicator meanwhile and stays responsive. Only the latest refresh's figures are shown:
// one that finishes after a later one is dropped.
#include "ui/backoffice/reports/report_figures.h"
#include "ui/context/store_context.h"
#include "ui/printing/pages/device_printer.h"
#include "ui/runtime/component.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vendrika {

class DashboardPage : public runtime::Component {
 public:
  DashboardPage(runtime::Session& session, StoreContext& store);
  ~DashboardPage() override;
  void render(runtime::Html& html) override;

  // ---- page state (names as the page uses them) ----
  std::string viewType = "folders";
  bool stacked = true;

  // ---- operations ----
  // The period's window (for a period other than "custom"), then the records and the figures.
  void getFromTo();
  void queryArchives();
  void setPeriod(const std::string& typeOfQuery);
  void setGrouping(const std::string& viewType);
  // The stacked switch; pressing it suspends the automatic choice for two minutes.
  void setStacked(bool on);
  // A custom window from the date pickers ("2024-05-06T08:00" local); windows longer than
  // kMaxCustomDays are cut to that length.
  void setFrom(const std::string& localDateTime);
  void setTo(const std::string& localDateTime);
  // "Day starts: " ("08:00"): stored on the store, then the window follows.
  void setStoreOpens(const std::string& hoursMinutes);
  void downloadExcel();
  void printReport();

  static constexpr int kMaxCustomDays = 93;

 private:
  bool readsReports() const;
  report::ReportViewer viewer() const;
  // What figures the page shows, or nullptr before the first refresh finished.
  const report::ReportFigures* figures() const { return figures_.get(); }
  void renderHeader(runtime::Html& html);
  void renderWindow(runtime::Html& html);
  void renderChart(runtime::Html& html);
  void renderTable(runtime::Html& html);
  void renderProfit(runtime::Html& html);
  // Keeps a custom window within kMaxCustomDays; says so when it had to.
  void capCustomWindow(bool movedFrom);
  void endLoading();

  StoreContext& store_;
  printing::DevicePrinter printer_;
  std::shared_ptr<const report::ReportFigures> figures_;
  std::uint64_t latestRequest_ = 0;
  std::optional<int> loading_;
  bool exporting_ = false;
  std::int64_t stackedOverrideUntil_ = 0;
  int permissionAlerts_ = 0;
  // The store, member and mode the figures were asked for: another one (the store opened after
  // the page, a member unlocked, training mode) asks again.
  std::string requestedScope_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vendrika
