#pragma once
// The dashboard's figures of a report window: per business day and per item, folder, employee
// and payment account, what was sold (value and count), with totals, cost of goods, discounts,
// other income and expenses and the profit that follows, for one viewer. A viewer who may read
// reports sees the whole store; any other viewer only the bills they own (`tableOwner`).
//
// Pure computation over the records of the window: it runs on the worker pool, takes its
// records as shared immutable documents and keeps no reference to them afterwards.
#include "ui/cloud/document_store.h"
#include "ui/common/record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vendrika::report {

enum class Grouping { items, folders, employees, accounts };
// "items", "folders", "employees", "accounts"; anything else is items.
Grouping groupingFrom(std::string_view name);

struct ReportViewer {
  std::string email;         // the acting admin's e-mail
  bool readsReports = false; // holds `readReports` (the owner holds every right)
};

struct ReportInput {
  std::vector<cloud::DocumentData> closedBills;  // settled bills created in the window
  std::vector<cloud::DocumentData> openBills;    // open bills created in the window
  std::vector<cloud::DocumentData> expenses;     // expense records dated in the window
  std::vector<cloud::DocumentData> incomes;      // extra-income records dated in the window
  std::int64_t fromMs = 0;
  std::int64_t toMs = 0;
  std::string storeOpens;  // "HH:MM" when business days start then; "" for calendar days
  ReportViewer viewer;
};

// What one series sold on one business day.
struct DayFigure {
  double value = 0;
  double count = 0;
};

struct Series {
  std::string key;     // item id, folder name, e-mail, or "name: number" of an account
  std::string label;   // what the chart and the table show
  std::string folder;  // items: the item's folder path ("/Drinks/Sodas"), else ""
  double cost = 0;     // items: the weighted average buying price
  std::string colour;  // "#rrggbb", distinct within a grouping and stable for a key
  std::vector<DayFigure> days;  // one per business day of the window, in order
  double count() const;
  double value() const;
};

struct ReportFigures {
  std::vector<std::string> days;  // business-day labels ("Mon May 06"), in order
  std::vector<Series> items, folders, employees, accounts;
  // Per business day: the number of chart bills and their sales value (tooltip footers of the
  // employees and accounts groupings).
  std::vector<DayFigure> billsPerDay;

  double totalSalesCountKsh = 0;   // quantity sold
  double totalSalesVolumeKsh = 0;  // Σ quantity × selling price
  double costOfGoodsSold = 0;
  int totalAdminsClientCount = 0;  // bill rows (a combined bill's sub-bills count one each)
  int totalAccountsCount = 0;      // payments and debits
  double discountTotal = 0;
  int discountCount = 0;
  // Income and expenses are the store's: a viewer who may not read reports gets 0 here, as
  // they get no cost of goods and no item costs.
  double totalOtherIncomes = 0;
  int otherIncomeCount = 0;
  double totalOtherExpenses = 0;
  int otherExpenseCount = 0;
  int openBillsCount = 0;          // open bills in the viewer's scope
  double openBillsTotalKsh = 0;
  // The settled bills of the viewer's scope the figures come from (a reader: every closed bill
  // as it is; another viewer: their own bill rows): the spreadsheet and the printed report list
  // these.
  std::vector<cloud::DocumentData> chartBills;

  double grossProfit() const { return totalSalesVolumeKsh - costOfGoodsSold; }
  double netProfit() const {
    return totalSalesVolumeKsh - discountTotal - costOfGoodsSold - totalOtherExpenses + totalOtherIncomes;
  }
  const std::vector<Series>& series(Grouping grouping) const;
};

ReportFigures computeReport(const ReportInput& input);

// The label of the business day of `ms` ("Mon May 06"): before the opening time it is the day
// before.
std::string businessDayLabel(std::int64_t ms, const std::string& storeOpens);
// The business days of the window, in order, without repeats.
std::vector<std::string> businessDays(std::int64_t fromMs, std::int64_t toMs, const std::string& storeOpens);

}  // namespace vendrika::report
