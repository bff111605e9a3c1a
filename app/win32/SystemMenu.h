// Trimming a window's system menu (its window menu, also the taskbar entry's) to the commands
// that make sense for it.
#pragma once

#include <initializer_list>
#include <windows.h>

// Leaves only the given commands in the window's system menu, with no separator at either end or
// twice in a row. Items are matched by what they do, as some systems add items of their own.
void KeepSystemMenuCommands(HWND window, std::initializer_list<UINT> commands);
