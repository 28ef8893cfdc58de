#pragma once
// The labelled inputs of forms, bound to a binding of the component that draws them. A field's
// id lets a refusal put the cursor in it (Session::focus("#" + id)).
#include "ui/common/record.h"
#include "ui/runtime/html.h"

#include <string_view>

namespace vendrika::kit {

// A text input under its label (no label when empty).
void formField(runtime::Html& html, std::string_view bindName, std::string_view label, std::string_view value,
               std::string_view id = "", runtime::Attrs more = {});

// Prices, quantities and counts: digits only from the keyboard; a null value shows empty.
void numberField(runtime::Html& html, std::string_view bindName, std::string_view label, const Json& value,
                 std::string_view placeholder = "", std::string_view id = "");

// A check box with its label after it.
void checkField(runtime::Html& html, std::string_view bindName, std::string_view label, bool checked);

}  // namespace vendrika::kit
