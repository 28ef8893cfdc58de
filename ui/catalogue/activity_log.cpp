#include "ui/catalogue/activity_log.h"

namespace vendrika {

Json logEntry(std::string action, std::string details, std::int64_t time, std::string adminEmail, int logStatusCode) {
  return {{"action", std::move(action)},
          {"details", std::move(details)},
          {"time", time},
          {"admin", std::move(adminEmail)},
          {"logStatusCode", logStatusCode}};
}

}  // namespace vendrika
