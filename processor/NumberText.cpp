#include "NumberText.h"

#include <limits>

namespace velmora
{
namespace
{
constexpr int maxExponentDigits = 9;

bool isDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

// True when an 'e' or 'E' anywhere in the text is followed (after an optional sign) by more
// significant digits than the reader's int can take. Looking everywhere, not only where the
// reader would stop, keeps this check independent of the reader's own rules for what comes first.
bool hasOverlongExponent (const juce::String& text) noexcept
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c != 'e' && c != 'E')
            continue;

        auto q = p;
        if (*q == '+' || *q == '-')
            ++q;

        int significant = 0;
        for (; isDigit (*q); ++q)
            if (significant > 0 || *q != '0')
                if (++significant > maxExponentDigits)
                    return true;
    }
    return false;
}
} // namespace

double readNumber (const juce::String& text) noexcept
{
    if (hasOverlongExponent (text))
        return std::numeric_limits<double>::quiet_NaN();
    return text.getDoubleValue();
}

double readNumber (const juce::var& value) noexcept
{
    if (value.isString())
        return readNumber (value.toString());
    return static_cast<double> (value);
}

} // namespace velmora
