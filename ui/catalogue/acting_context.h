#pragma once
// Who acts, for which store, in which mode and when: every record a stock or bill operation
// builds is attributed, scoped and timed from this, so the rules stay free of global state and
// tests can fix the clock.
#include "ui/common/record.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vendrika {

struct ActingContext {
  std::string storeId;
  bool isTrainingMode = false;
  Json admin = Json::object();   // the acting admin record: `id`, `details.email`, `details.displayName`
  Json device;                   // this installation's device record; null when the store context has none
  std::function<std::int64_t()> clock;  // milliseconds since the epoch

  std::int64_t now() const { return clock(); }
  std::string adminEmail() const;
  std::string adminName() const;
  // Rights of the acting admin, read from its `roles` and `owner`.
  bool isSupervisor() const;
  bool isOwner() const;
  // Whether the acting admin holds the right of `roles` named `right`; the owner holds them all.
  bool holds(std::string_view right) const;
  // The one rule of who handles a bill (opens it, takes its payments, combines or splits it): a
  // supervisor, the owner of the store, or the member who serves it (`tableOwner`).
  bool handlesBill(const Json& bill) const;
  // The collection of the current mode: training mode works on the "training-" twins.
  std::string collection(std::string_view name) const;
};

}  // namespace vendrika
