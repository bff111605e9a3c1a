// The program's one place that catches: an action that fails shows its message in one modal
// error box, and the program goes on. A window procedure is called by the system, so no
// exception may leave it: every event that runs program logic goes through
// RunShowingExceptions.
#pragma once

#include "WindowRules.h"

#include <string>
#include <windows.h>

// Shows the error box owned by `owner`: error icon, one OK button, no caption text. The owner and
// every other window of the program are disabled while it shows; the owner is active again, with
// its focus, when it closes.
void ShowExceptionMessage(HWND owner, const std::string& message);

template <class Action> void RunShowingExceptions(HWND owner, Action&& action) {
    shell::RunShowingExceptions(
        action, [owner](const std::string& message) { ShowExceptionMessage(owner, message); });
}
