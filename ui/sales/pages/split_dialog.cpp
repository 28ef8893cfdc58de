/*
 * Splits one bill in two, or a combined bill back into the bills it was made from. The constructor
 * copies the host's bill and either refuses it, loads its source bills, or starts a list of
 * quantities to move. Events change those quantities, `splitBills` turns them into a preview, and
 * `confirmSplit` carries the split out through the store's documents. Whether `splittedBills_` is
 * empty decides which of the two screens is drawn. Closing goes through the host, which destroys
 * the dialog.
 */
#include "ui/sales/pages/split_dialog.h"

#include "ui/catalogue/item.h"
#include "ui/common/bill_lines.h"
#include "ui/kit/alert_text.h"
#include "ui/sales/bill_merging.h"
#include "ui/sales/pages/bill_dialog_parts.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

namespace vendrika {

using runtime::Event;
using runtime::Html;

namespace {
constexpr int kSplittingNoteMs = 120'000;
const char* const kSplitError = "Error Splitting Bills \xF0\x9F\x98\x9E";

// The line the event names, or none.
std::optional<std::size_t> lineIndex(const Event& e, std::size_t lines) {
  // With three lines, "2" gives 2, while "3", "-1" and "1.5" give none. Callers pass the size of
  // `moves_`, so a refused or combined bill, which leaves that list empty, accepts no index.
  const std::optional<double> index = numberFromText(e.arg);
  if (!index || *index < 0 || *index >= static_cast<double>(lines) || *index != std::floor(*index)) return std::nullopt;
  return static_cast<std::size_t>(*index);
}
}  // namespace

SplitDialog::SplitDialog(runtime::Session& session, StoreContext& store, Host host)
    : Component(session), store_(store), host_(std::move(host)) {
  if (const Json* shown = host_.bill()) bill_ = *shown;
  std::optional<AlertText> refusal =
      bill_.is_object() ? genSplitBIll(bill_) : std::optional<AlertText>(AlertText{kSplitError, "", "The bill is no longer open", {"okay"}});
  if (refusal) {
    refused_ = true;
    kit::presentAlertText(store_.corvane, *refusal);
    // Not from here: the host is still making this dialog.
    closing_ = session.setTimeout(0, [this] { close(); });
  } else if (flag(bill_, "isCombined")) {
    // The source bills are already known, so the preview shows at once and `moves_` stays empty.
    for (const Json& source : listField(bill_, "combinedBills")) splittedBills_.push_back(source);
  } else {
    // One entry per cart line, in cart order: the handlers use the same index for both lists.
    moves_.assign(listField(bill_, "cart").size(), 0);
  }

  handle("tickMove", [this](const Event& e) {
    // A tick moves the line's whole quantity, even a fraction such as 0.5; clearing it moves
    // nothing.
    if (auto index = lineIndex(e, moves_.size()))
      setMove(*index, e.checked ? num(listField(bill_, "cart")[*index], "orderQuantity") : 0);
  });
  handle("setMove", [this](const Event& e) {
    // Text that is not a number counts as 0.
    if (auto index = lineIndex(e, moves_.size())) setMove(*index, numberFromText(e.value).value_or(0));
  });
  // The steppers move whole units, within the line.
  handle("moveLess", [this](const Event& e) {
    // Rounding up first brings a fraction to the whole number below it: 2.5 becomes 2, 0.5 becomes
    // 0, and 0 stays 0.
    if (auto index = lineIndex(e, moves_.size())) setMove(*index, std::max(0.0, std::ceil(moves_[*index]) - 1));
  });
  handle("moveMore", [this](const Event& e) {
    // From 1.5 this goes to 2; on a line of 2.5, a step from 2 stops at 2.5.
    if (auto index = lineIndex(e, moves_.size()))
      setMove(*index, std::min(num(listField(bill_, "cart")[*index], "orderQuantity"), std::floor(moves_[*index]) + 1));
  });
  handle("splitBills", [this](const Event&) { splitBills(); });
  handle("confirmSplit", [this](const Event&) { confirmSplit(); });
  handle("closeSplitBill", [this](const Event&) { close(); });
}

void SplitDialog::setMove(std::size_t index, double quantity) {
  if (index < moves_.size()) moves_[index] = quantity;
}

void SplitDialog::splitBills() {
  // The namespace is needed because the member of the same name hides the free function.
  SplitPreview preview = vendrika::splitBills(store_.actingContext(), bill_, moves_);
  // `splittedBills_` is left as it was, so the choosing screen stays up after the alert.
  if (preview.refusal) {
    kit::presentAlertText(store_.corvane, *preview.refusal);
    return;
  }
  splittedBills_ = {std::move(preview.remaining), std::move(preview.newBill)};
}

void SplitDialog::confirmSplit() {
  const int note = store_.corvane.presentLoading({"Splitting Bill: Please wait....", kSplittingNoteMs, "corvane-loading"});
  try {
    // Works from the bill and the quantities again, not from the previewed bills. A refusal or an
    // exception leaves the dialog open.
    SplitResult result = vendrika::confirmSplit(store_.documents(), store_.actingContext(), bill_, moves_);
    store_.corvane.dismissLoading(note);
    if (result.refusal) {
      kit::presentAlertText(store_.corvane, *result.refusal);
      return;
    }
  } catch (const std::exception& e) {
    store_.corvane.dismissLoading(note);
    kit::presentAlertText(store_.corvane, {kSplitError, "", e.what(), {"okay"}});
    return;
  }
  // A copy: closing drops this dialog.
  auto billClosed = host_.billClosed;
  // The dialog may be gone after this call, so what follows may use locals but no members.
  close();
  if (billClosed) billClosed();
}

void SplitDialog::close() {
  // A copy: the host destroys this dialog, and with it the member, while the call runs.
  auto closed = host_.closed;
  if (closed) closed();
}

void SplitDialog::render(Html& html) {
  // A refused bill has no entries in `moves_`, which the choosing screen would index.
  if (refused_) {
    html.el("div", {{"class", "bill-dialog"}});  // closing: only the refusal shows
    return;
  }
  billDialog(html, "split-dialog", "Split Bills ", "closeSplitBill", [&] {
    if (splittedBills_.empty()) renderChoosing(html);
    else renderPreview(html);
  });
}

void SplitDialog::renderMoveControl(Html& html, std::size_t index, const Json& line) {
  const std::string arg = std::to_string(index);
  const double held = num(line, "orderQuantity");
  const double moved = moves_[index];
  // A line of one or less is moved whole or not at all.
  if (held <= 1) {
    runtime::Attrs tick{{"type", "checkbox"}, {"aria-label", "split"}, runtime::on("change", "tickMove"), runtime::arg(arg)};
    // In HTML the mere presence of `checked` ticks the box, whatever its value.
    if (moved > 0) tick.push_back({"checked", ""});
    html.el("input", tick);
    return;
  }
  html.el("span", {{"class", "bill-dialog-stepper"}}, [&] {
    html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "less"}, runtime::on("click", "moveLess"),
                       runtime::arg(arg)},
            "\xE2\x88\x92");
    html.el("input", {{"type", "number"}, {"inputmode", "decimal"}, {"min", "0"}, {"max", jsNumber(held)}, {"step", "any"},
                      {"aria-label", "quantity to split"}, {"value", jsNumber(moved)}, runtime::keyFilter("decimal"),
                      runtime::on("change", "setMove"), runtime::arg(arg)});
    html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "more"}, runtime::on("click", "moveMore"),
                       runtime::arg(arg)},
            "+");
  });
}

void SplitDialog::renderChoosing(Html& html) {
  billDialogHeading(html, bill_);
  html.el("p", {{"class", "bill-dialog-note"}}, "Select Items to split");
  billDialogHead(html, true);
  const Json& cart = listField(bill_, "cart");
  for (std::size_t i = 0; i < cart.size(); ++i)
    billDialogLine(html, cart[i], [&] { renderMoveControl(html, i, cart[i]); });
  // The total of the whole bill; it does not follow the quantities chosen.
  billDialogTotal(html, util::total(bill_));
  billDialogButtons(html, " Cancel ", "closeSplitBill", " split ", "splitBills");
}

void SplitDialog::renderPreview(Html& html) {
  for (const Json& bill : splittedBills_) {
    html.el("div", {{"class", "bill-dialog-bill"}}, [&] {
      // Split back, each bill is one that was combined: its number says which.
      if (flag(bill_, "isCombined")) billDialogHeading(html, bill);
      billDialogHead(html, false);
      for (const Json& line : listField(bill, "cart")) billDialogLine(html, line, nullptr);
      billDialogTotal(html, util::total(bill));
    });
  }
  // Cancel closes the whole dialog here too, rather than going back to the choosing.
  billDialogButtons(html, " Cancel ", "closeSplitBill", " Confirm ", "confirmSplit");
}

}  // namespace vendrika
