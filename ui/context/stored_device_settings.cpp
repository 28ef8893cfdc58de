/*
 * Reads the record kept under "store" plus the store id, and answers with an empty object when it
 * is missing, not an object, or reading throws.
 */
#include "ui/context/stored_device_settings.h"

#include "ui/context/store_context.h"
#include "ui/runtime/console.h"

namespace vendrika {

Json storedDeviceSettings(StoreContext& store) {
  try {
    if (auto stored = store.deviceGet("store" + store.storeId()); stored && stored->is_object()) return *stored;
  } catch (const std::exception& e) {
    runtime::consoleLine("store context", std::string("device settings not read: ") + e.what());
  }
  return Json::object();
}

}  // namespace vendrika
