/*
 * Draws each input inside its label element, so a click on the label text reaches the input
 * without a matching id. The number field is the text field with extra attributes, while the check
 * box is built apart.
 */
#include "ui/kit/form_fields.h"

namespace vendrika::kit {

void formField(runtime::Html& html, std::string_view bindName, std::string_view label, std::string_view value,
               std::string_view id, runtime::Attrs more) {
  html.el("label", {{"class", "form-field"}}, [&] {
    if (!label.empty()) html.el("span", {}, label);
    runtime::Attrs attrs = runtime::binding(bindName, value);
    if (!id.empty()) attrs.push_back({"id", id});
    // The caller's attributes follow the binding and the id, so those of numberField land on the
    // same input.
    attrs.insert(attrs.end(), more.begin(), more.end());
    html.el("input", attrs);
  });
}

void numberField(runtime::Html& html, std::string_view bindName, std::string_view label, const Json& value,
                 std::string_view placeholder, std::string_view id) {
  runtime::Attrs attrs = runtime::digitsOnly();
  attrs.push_back({"placeholder", placeholder});
  formField(html, bindName, label, value.is_null() ? "" : text(value), id, std::move(attrs));
}

void checkField(runtime::Html& html, std::string_view bindName, std::string_view label, bool checked) {
  html.el("label", {{"class", "check-field"}}, [&] {
    runtime::Attrs attrs{{"type", "checkbox"}, {"data-bind", bindName}};
    // The presence of this attribute alone ticks the box, whatever its value, so an unticked box
    // must leave it out.
    if (checked) attrs.push_back({"checked", ""});
    html.el("input", attrs);
    html.el("span", {}, label);
  });
}

}  // namespace vendrika::kit
