#pragma once
// This device's settings for the operating store as stored now (another tab of the same browser
// may have changed them since this session read them): an empty record when none are stored or
// they cannot be read.
#include "ui/common/record.h"

namespace vendrika {

class StoreContext;

Json storedDeviceSettings(StoreContext& store);

}  // namespace vendrika
