// What screen readers read out for a control: its name and description, set through the
// system's accessibility property service (Dynamic Annotation), which the clients of Microsoft
// Active Accessibility and UI Automation both consult.
#pragma once

#include <string_view>
#include <windows.h>

// Sets the control's accessible name and description from UTF-8 texts; an empty name leaves the
// one the system derives (a button's caption). Returns whether the service took them.
bool SetAccessibleText(HWND control, std::string_view name, std::string_view description);
