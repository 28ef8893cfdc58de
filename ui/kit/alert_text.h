#pragma once
// Shows an alert a rule asked for (the rule gives the texts; the page presents them).
#include "ui/catalogue/alert_text.h"
#include "ui/common/app_util_service.h"

#include <string>

namespace vendrika::kit {

int presentAlertText(AppUtilService& corvane, const AlertText& alert);
// An alert of one message and one button.
int presentMessage(AppUtilService& corvane, std::string message, std::string button = "okay");

}  // namespace vendrika::kit
