/*
 * Turns plain texts into the runtime's alert options and hands them to the service, whose int
 * result goes back to the caller unchanged.
 */
#include "ui/kit/alert_text.h"

namespace vendrika::kit {

int presentAlertText(AppUtilService& corvane, const AlertText& alert) {
  runtime::AlertOptions options;
  options.header = alert.header;
  options.subHeader = alert.subHeader;
  options.message = alert.message;
  // Buttons keep the order of the alert's list. Each carries just its text; the other two fields
  // are left empty and null.
  for (const auto& button : alert.buttons) options.buttons.push_back({button, "", nullptr});
  return corvane.presentAlert(std::move(options));
}

runtime::AlertInput alertInput(std::string name, std::string type, std::string placeholder, std::string value) {
  runtime::AlertInput input;
  input.name = std::move(name);
  input.type = std::move(type);
  input.placeholder = std::move(placeholder);
  input.value = std::move(value);
  return input;
}

int presentMessage(AppUtilService& corvane, std::string message, std::string button) {
  runtime::AlertOptions options;
  options.message = std::move(message);
  options.buttons.push_back({std::move(button), "", nullptr});
  return corvane.presentAlert(std::move(options));
}

}  // namespace vendrika::kit
