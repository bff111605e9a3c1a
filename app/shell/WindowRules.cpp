// The toolkit-free rules of the main window.
#include "WindowRules.h"

#include "rangefile/ShownText.h"

#include <algorithm>
#include <vector>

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

int MessageRunWidth(int workAreaWidth) {
    return workAreaWidth * 3 / 4;
}

namespace {

// The marks of the Unicode blocks of combining diacritical marks, which a line never starts with.
bool IsCombiningMark(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE20 && c <= 0xFE2F);
}

// Where a line may break: before each character but a combining mark, and at its end. The text
// is valid UTF-8 (every message quotes input escaped); a stray byte counts as one character.
std::vector<std::size_t> BreakPositions(std::string_view line) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < line.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
        if (i > 0 && !(length > 1 && IsCombiningMark(c)))
            positions.push_back(i);
        i = std::min(line.size(), i + length);
    }
    positions.push_back(line.size());
    return positions;
}

// One run broken as BreakWideRuns breaks each.
void AppendBrokenRun(std::string& out, std::string_view run, int widest,
                     const std::function<int(std::string_view)>& measure) {
    if (run.empty() || measure(run) <= widest) {
        out.append(run);
        return;
    }
    const std::vector<std::size_t> positions = BreakPositions(run);
    std::size_t start = 0;
    // The first position after the start.
    std::size_t first = 0;
    for (;;) {
        const auto fits = [&](std::size_t index) {
            return measure(run.substr(start, positions[index] - start)) <= widest;
        };
        // The last position that fits, found by doubling and halving: a long run costs a few
        // measures of about a line's length for each line, not one for each character.
        std::size_t fit = first;
        if (fits(first)) {
            std::size_t step = 1;
            while (fit + step < positions.size() && fits(fit + step)) {
                fit += step;
                step *= 2;
            }
            for (step /= 2; step > 0; step /= 2)
                if (fit + step < positions.size() && fits(fit + step))
                    fit += step;
        }
        const std::size_t end = positions[fit];
        out.append(run.substr(start, end - start));
        if (end == run.size())
            return;
        out += '\n';
        start = end;
        first = fit + 1;
    }
}

} // namespace

std::string BreakWideRuns(std::string_view message, int widest,
                          const std::function<int(std::string_view)>& measure) {
    std::string out;
    out.reserve(message.size());
    for (std::size_t start = 0; start <= message.size();) {
        const std::size_t end = std::min(message.find_first_of(" \n", start), message.size());
        AppendBrokenRun(out, message.substr(start, end - start), widest, measure);
        if (end < message.size())
            out += message[end];
        start = end + 1;
    }
    return out;
}

} // namespace shell
