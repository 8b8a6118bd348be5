#pragma once
#include <string>

// Asks the top-level `window` on `display` to close the way a window manager
// does when the user clicks its close box: a WM_DELETE_WINDOW client message.
// Throws when the display cannot be opened or the window does not take part
// in that protocol.
void RequestWindowClose(const std::string& display, unsigned long window);
