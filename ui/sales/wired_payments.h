#pragma once
// Wired M-Pesa payments as the cashier sees them: the card text, the list offered for a bill,
// and the question asked before one is applied.
#include "ui/common/record.h"
#include "ui/common/record_list.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vendrika {

inline constexpr std::size_t kWiredPaysShown = 50;

// "QK1, 174379 has received ksh 1000 from Otieno 254712345678 at 2026/12/03 09:15".
std::string wiredPaymentText(const Json& pay);

// The payments offered for the bill `invoiceNumber`: those matching every blank-separated word
// of `search` in the payer's phone or name, the amount or the transaction code (case ignored),
// the newest `kWiredPaysShown` by transaction time, with a payment whose `BillRefNumber` is the
// invoice number (the customer typed it as the account) before the others.
std::vector<const Json*> wiredPaysToShow(const RecordList& wiredPays, const std::string& invoiceNumber,
                                         const std::string& search);

// The message of "Use this Bill?": the card text with the transaction time written out in full.
std::string useThisBillMessage(const Json& pay);

}  // namespace vendrika
