#pragma once
// app-mini-bill: a bill as a small card (the sale page's open bills, the top of the bill panel on
// narrow screens, the combine dialog): when and by whom it was opened, its reference, client and
// table, its lines and total. The person icon tells the viewer whose bill it is: green for their
// own, yellow for a supervisor looking at another member's, red otherwise.
#include "ui/common/record.h"
#include "ui/runtime/html.h"

#include <string_view>

namespace vendrika {

struct BillViewer {
  std::string email;
  bool supervisor = false;
};

// `onTap` names the page's handler, sent with the bill's invoice number; empty for none.
void miniBill(runtime::Html& html, const Json& bill, const BillViewer& viewer, std::string_view onTap);

// The colour of the person icon on a bill card for this viewer.
std::string billOwnerColor(const Json& bill, const BillViewer& viewer);

}  // namespace vendrika
