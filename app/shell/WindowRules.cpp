// The toolkit-free rules of the main window.
#include "WindowRules.h"

#include "rangefile/RangeFile.h"
#include "rangefile/RangeText.h"

#include <algorithm>

namespace shell {

int ScaleToTextHeight(int designPixels, int textHeight) {
    return (designPixels * textHeight + DesignTextHeight / 2) / DesignTextHeight;
}

TSize ScaleToTextHeight(TSize design, int textHeight) {
    return {ScaleToTextHeight(design.Width, textHeight),
            ScaleToTextHeight(design.Height, textHeight)};
}

TBounds ScaleToTextHeight(TBounds design, int textHeight) {
    return {ScaleToTextHeight(design.Left, textHeight), ScaleToTextHeight(design.Top, textHeight),
            ScaleToTextHeight(design.Width, textHeight),
            ScaleToTextHeight(design.Height, textHeight)};
}

TPoint DesktopCentre(TSize desktop, TSize window) {
    return {std::max(0, (desktop.Width - window.Width) / 2),
            std::max(0, (desktop.Height - window.Height) / 2)};
}

std::string WithFullStop(std::string message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

std::string WindowMessage(const rangefile::Exception& error) {
    if (const auto* convert = dynamic_cast<const rangefile::EConvertError*>(&error))
        return WithFullStop(
            rangefile::ConvertErrorMessage(rangefile::WindowShownText(convert->Text())));
    return WithFullStop(error.Message());
}

void WriteMemoText(std::string_view text) {
    rangefile::WriteRangeFile(rangefile::SplitLines(text));
}

} // namespace shell
