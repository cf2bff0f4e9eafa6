/*
 * Converts between juce::String and the fixed-size UTF-8 char fields of CLAP records.
 */
#include "ClapText.h"

#include <cstring>

namespace velmora
{

void copyText (const juce::String& text, char* destination, std::size_t capacity) noexcept
{
    const char* bytes = text.toRawUTF8();
    std::size_t length = std::strlen (bytes);

    if (length > capacity - 1)
    {
        length = capacity - 1;

        // Bytes of form 10xxxxxx continue a character, so backing over them cuts before its lead
        // byte: capacity 4 and "ab€" (5 bytes) give "ab".
        while (length > 0 && (static_cast<unsigned char> (bytes[length]) & 0xc0) == 0x80)
            --length;
    }

    std::memcpy (destination, bytes, length);
    destination[length] = '\0';
}

juce::String textOfField (const char* field, std::size_t capacity)
{
    const auto* end = static_cast<const char*> (std::memchr (field, 0, capacity));
    const auto length = end != nullptr ? static_cast<std::size_t> (end - field) : capacity;
    return juce::String::fromUTF8 (field, static_cast<int> (length));
}

} // namespace velmora
