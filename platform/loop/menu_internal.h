// The window code's use of the menu model.
#pragma once

#include "platform/types.h"

namespace hl::platform::detail {

HMENU create_system_menu();  // 0 when out of handles or memory
void reset_system_menu(HMENU menu);
void destroy_menu(HMENU menu);

}  // namespace hl::platform::detail
