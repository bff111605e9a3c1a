// Accessible names and descriptions through IAccPropServices.
#include "Accessibility.h"

#include "rangefile/Utf16.h"

#include <initguid.h>
#include <objbase.h>
#include <oleacc.h>
#include <string>

bool SetAccessibleText(HWND control, std::string_view name, std::string_view description) {
    // The service is a COM object: the thread joins a single-threaded apartment for the call,
    // unless it already belongs to one. What the service sets stays with the window.
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IAccPropServices* services = nullptr;
    bool set =
        SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IAccPropServices, reinterpret_cast<void**>(&services)));
    if (set) {
        const auto put = [&](const MSAAPROPID& property, std::string_view text) {
            const std::wstring wide = rangefile::Utf8ToUtf16Shown(text);
            return SUCCEEDED(services->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT),
                                                      CHILDID_SELF, property, wide.c_str()));
        };
        set = (name.empty() || put(PROPID_ACC_NAME, name)) &&
              put(PROPID_ACC_DESCRIPTION, description);
        services->Release();
    }
    if (SUCCEEDED(joined))
        CoUninitialize();
    return set;
}
