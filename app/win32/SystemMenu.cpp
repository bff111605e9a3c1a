// The system menu's trimming.
#include "SystemMenu.h"

#include <algorithm>

void KeepSystemMenuCommands(HWND window, std::initializer_list<UINT> commands) {
    const HMENU menu = GetSystemMenu(window, FALSE);
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
        const UINT command = GetMenuItemID(menu, i);
        if (command != 0 && std::find(commands.begin(), commands.end(), command) == commands.end())
            DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
    }
    bool afterSeparator = true;
    for (int i = 0; i < GetMenuItemCount(menu);) {
        const bool separator = GetMenuItemID(menu, i) == 0;
        const bool last = i + 1 == GetMenuItemCount(menu);
        if (separator && (afterSeparator || last)) {
            DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
            continue;
        }
        afterSeparator = separator;
        ++i;
    }
}
