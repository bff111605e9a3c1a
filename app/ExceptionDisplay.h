// The program's one place that catches: an action that fails shows its message in one modal
// error box, and the program goes on. Qt does not let exceptions cross its event loop, so every
// event that runs program logic goes through RunShowingExceptions.
#pragma once

#include "rangefile/RangeLine.h"

#include <exception>
#include <string>

// A message whose last character sorts after "." (as an unsigned byte, so any non-ASCII
// character in UTF-8 does) gets a full stop; one that ends in "." or below is left as it is.
std::string WithFullStop(std::string message);

// Shows the error box: error icon, one OK button, no caption text; modal for the whole program.
void ShowExceptionMessage(const std::string& message);

template <class Action> void RunShowingExceptions(Action&& action) {
    try {
        action();
    } catch (const rangefile::Exception& error) {
        ShowExceptionMessage(error.Message());
    } catch (const std::exception& error) {
        ShowExceptionMessage(error.what());
    }
}
