// The program's one place that catches: an action that fails shows its message in one modal
// error box, and the program goes on. Qt does not let exceptions cross its event loop, so every
// event that runs program logic goes through RunShowingExceptions.
#pragma once

#include "WindowRules.h"

#include <string>

// Shows the error box: error icon, one OK button, no caption text; modal for the whole program.
void ShowExceptionMessage(const std::string& message);

template <class Action> void RunShowingExceptions(Action&& action) {
    shell::RunShowingExceptions(action, ShowExceptionMessage);
}
