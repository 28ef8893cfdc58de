/*
 * Draws the store's activity log as a list of cards, reading it from the store context at every
 * render and keeping no copy of its own.
 */
#include "ui/backoffice/activities_page.h"

#include "ui/backoffice/short_date_time.h"
#include "ui/kit/page_header.h"

#include <cmath>

namespace vendrika {

namespace {
// Log status codes above this are warnings.
constexpr double kWarningAbove = 4;

// Takes the inner "theLog" record, not the list entry around it. The time is read as a
// floating-point number, so it is rounded to the nearest whole one before it is formatted.
void renderEntry(runtime::Html& html, const Json& theLog) {
  html.el("div", {{"class", "activity-card"}}, [&] {
    html.el("div", {{"class", "activity-meta"}}, [&] {
      html.el("span", {{"class", "activity-time"}}, shortDateTime(static_cast<std::int64_t>(std::llround(num(theLog, "time")))));
      html.el("span", {{"class", "activity-admin"}}, text(theLog, "admin"));
    });
    // The comparison is strict: code 4 is still drawn in the ordinary colour, 5 in the danger
    // colour.
    const bool warning = num(theLog, "logStatusCode") > kWarningAbove;
    html.el("p", {{"class", warning ? "activity-text color-danger" : "activity-text color-secondary"}},
            text(theLog, "action") + " - " + text(theLog, "details"));
  });
}
}  // namespace

ActivitiesPage::ActivitiesPage(runtime::Session& session, StoreContext& store)
    : Component(session), store_(store) {}

void ActivitiesPage::render(runtime::Html& html) {
  html.el("app-activities", {{"class", "page"}}, [&] {
    kit::pageHeader(html, store_, "NOTIFICATION");
    html.el("div", {{"class", "page-content activity-list"}}, [&] {
      // The live list arrives newest first, at most the store context's log limit.
      const RecordList logs = store_.allLogs();
      // The note stands in for the cards: with an empty list the loop below draws nothing.
      if (logs.empty()) html.el("p", {{"class", "empty-note"}}, "No activity has been recorded in this store yet.");
      for (const auto& log : logs) renderEntry(html, field(log, "theLog"));
    });
  });
}

}  // namespace vendrika
