#pragma once
// What the bill panel's dialogs (combine, split, captain order) draw alike: the modal with its
// title and close icon, the bill's heading, the rows of its lines and its total.
#include "ui/common/record.h"
#include "ui/runtime/html.h"

#include <functional>
#include <string_view>

namespace vendrika {

// The dialog as one element: a backdrop and the modal over it, both sending `onClose` when
// tapped (backdrop) or pressed (close icon); `body` draws the content under the title.
void billDialog(runtime::Html& html, std::string_view cssClass, std::string_view title, std::string_view onClose,
                const std::function<void()>& body);

// "Invoice No.:" with the bill's number, then "Name:" and "Table:" when the bill has them.
void billDialogHeading(runtime::Html& html, const Json& bill);

// The header row "QTY", "Item", "Amount " after a cell for the row's control (tick box or
// quantity), left empty when `withControl` is false.
void billDialogHead(runtime::Html& html, bool withControl);

// One line: `control` (may be empty) draws the first cell, then the quantity, the name with
// brand and comment, and the line amount in two decimals.
void billDialogLine(runtime::Html& html, const Json& line, const std::function<void()>& control,
                    std::string_view extraClass = "");

// "Total:" "ksh." and the amount in two decimals with grouping.
void billDialogTotal(runtime::Html& html, double amount);

// The buttons at the foot of a dialog: a plain one and the main one, each sending its handler.
void billDialogButtons(runtime::Html& html, std::string_view cancelText, std::string_view onCancel,
                       std::string_view confirmText, std::string_view onConfirm);

}  // namespace vendrika
