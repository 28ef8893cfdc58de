#pragma once
// The printed documents of a bill: the RECEIPT of a settled bill, the INVOICE of an open one
// (with the store's payment options and, while it is current, the M-Pesa QR code) and the
// CAPTAIN ORDER of lines for the kitchen or counter. Each has two renderings: HTML for the
// print dialog and ESC/POS bytes for a thermal printer of a given width. User texts (item names,
// comments, store texts) are escaped in HTML and stripped of control characters in ESC/POS.
#include "ui/common/record.h"

#include <cstdint>
#include <string>

namespace vendrika::printing {

enum class BillDocumentKind { receipt, invoice };
// "RECEIPT" or "INVOICE".
std::string documentTitle(BillDocumentKind kind);

struct PrintedBill {
  BillDocumentKind kind = BillDocumentKind::receipt;
  Json bill;           // the bill, with the lines to print in `cart` (pending ones included)
  Json store;          // the operating store
  double total = 0;    // what the bill comes to
  double totalPay = 0; // what was paid on it
  std::string printedBy;     // the acting admin's display name
  std::string storePageUrl;  // the store's public page; empty leaves the line out
  // The bill's M-Pesa QR code: `decodedText`, `total` (the balance it was made for) and
  // `qrBody` (the picture as a data URL). Printed on invoices while its total is the balance.
  Json mpesaQr;
};

struct PrintedCaptainOrder {
  Json bill;
  Json store;
  Json lines;  // the lines on the ticket
  std::string printedBy;
  std::int64_t orderTime = 0;  // when it was printed
};

std::string billHtml(const PrintedBill& document);
std::string billEscPos(const PrintedBill& document, int columns);
std::string captainOrderHtml(const PrintedCaptainOrder& order);
std::string captainOrderEscPos(const PrintedCaptainOrder& order, int columns);

// Whether the invoice carries the QR code: one was made, and for the balance still owed.
bool qrIsCurrent(const PrintedBill& document);

}  // namespace vendrika::printing
