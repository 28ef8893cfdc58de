#pragma once
// Shows an alert a rule asked for (the rule gives the texts; the page presents them).
#include "ui/catalogue/alert_text.h"
#include "ui/common/app_util_service.h"

#include <string>

namespace vendrika::kit {

int presentAlertText(AppUtilService& corvane, const AlertText& alert);
// One input of an alert: its name (the key of its value), type, placeholder and starting value.
runtime::AlertInput alertInput(std::string name, std::string type, std::string placeholder, std::string value = "");

// An alert of one message and one button.
int presentMessage(AppUtilService& corvane, std::string message, std::string button = "okay");

}  // namespace vendrika::kit
