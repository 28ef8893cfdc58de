#pragma once
// The search of settled bills (`searchSales`): the term is split at blanks and, word by word in
// order, every bill of the list (in list order) whose JSON text holds the word, without regard
// to the case of ASCII letters, joins the results unless it is there already. A word that is a
// field name ("cart") finds every bill that has the field.
//
// Every keystroke searches every listed bill, so the lower-cased text of a bill is made once per
// version of its record and kept by bill id: a keystroke then costs substring tests only.
#include "ui/common/record.h"
#include "ui/common/record_list.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vendrika {

// The lower-cased texts of the bills of one list, kept while their records stay the same.
class BillTexts {
 public:
  // The list's records may have changed (a delivery, another list): each kept text is checked
  // once against its bill at its next use. Until this is called, a bill at the address its text
  // was checked for is taken as unchanged.
  void listChanged() { ++generation_; }
  // The bill's lower-cased JSON text.
  const std::string& textOf(const Json& bill);
  // Lets go of the texts of bills no longer listed.
  void keepOnly(const RecordList& bills);

 private:
  struct Kept {
    const Json* record = nullptr;  // where the bill was when its text was last checked
    std::uint64_t checkedIn = 0;   // the generation of that check
    Json copy;                     // what the text was made of
    std::string text;
  };
  std::unordered_map<std::string, Kept> kept_;
  std::uint64_t generation_ = 1;
};

// The bills of `bills` found for `term`, in the order found; none for a term without words.
std::vector<const Json*> searchSales(std::string_view term, const RecordList& bills, BillTexts& texts);

}  // namespace vendrika
