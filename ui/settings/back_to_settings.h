#pragma once
// The back arrow of a settings tab's header: to the settings list.
#include "ui/runtime/html.h"

namespace vendrika {

void backToSettings(runtime::Html& html);

}  // namespace vendrika
