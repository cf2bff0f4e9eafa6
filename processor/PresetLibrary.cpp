#include "PresetLibrary.h"

#include "BinaryData.h"

#include <algorithm>
#include <exception>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
 #include <cerrno>
#endif

namespace velmora
{
namespace
{
constexpr const char* presetFileExtension = ".santoorpreset";

// Reads a whole regular file of at most maxBytes into out. Anything else (a folder, a FIFO, a
// device or a link to one, a larger file, a read error) gives false without blocking.
bool readRegularFile (const juce::File& file, std::size_t maxBytes, std::string& out)
{
#if JUCE_WINDOWS
    if (! file.existsAsFile() || file.getSize() < 0 || static_cast<std::uint64_t> (file.getSize()) > maxBytes)
        return false;
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return false;
    juce::MemoryBlock block;
    in.readIntoMemoryBlock (block, static_cast<juce::ssize_t> (maxBytes + 1));
    if (block.getSize() > maxBytes)
        return false;
    out.assign (static_cast<const char*> (block.getData()), block.getSize());
    return true;
#else
    const auto path = file.getFullPathName();
    struct stat info {};
    // Look before opening: opening a FIFO or a device can block or have effects of its own.
    if (::stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;

    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode)
              && static_cast<std::uint64_t> (info.st_size) <= maxBytes;
    if (ok)
    {
        out.assign (maxBytes + 1, '\0');
        std::size_t total = 0;
        while (total < out.size())
        {
            const auto n = ::read (fd, out.data() + total, out.size() - total);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            total += static_cast<std::size_t> (n);
        }
        ok = ok && total <= maxBytes;   // a file that grew past the cap while being read
        out.resize (ok ? total : 0);
    }
    ::close (fd);
    return ok;
#endif
}
} // namespace

void PresetLibrary::loadFactoryPresets()
{
    factoryPresets.clear();
    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (BinaryData::factory_json, BinaryData::factory_jsonSize));
    if (const auto* presets = parsed.getProperty ("presets", {}).getArray())
        for (const auto& item : *presets)
            if (auto preset = parsePresetJson (item))
                factoryPresets.push_back (std::move (*preset));
}

void PresetLibrary::scanUserPresets()
{
    userPresets.clear();
    try
    {
        const auto folder = root.getChildFile ("Presets");
        if (! folder.isDirectory())
            return;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + juce::String (presetFileExtension)))
        {
            // The directory listing matches without regard to case; the file system may not.
            if (juce::File::areFileNamesCaseSensitive() && ! file.getFileName().endsWith (presetFileExtension))
                continue;

            // One bad file never keeps the others out.
            try
            {
                std::string bytes;
                if (! readRegularFile (file, maxPresetTextBytes, bytes))
                    continue;
                if (auto preset = parsePresetText (bytes.data(), bytes.size()))
                {
                    preset->isUser = true;
                    userPresets.push_back (std::move (*preset));
                }
            }
            catch (const std::exception&)
            {
            }
        }
    }
    catch (const std::exception&)
    {
    }
    std::sort (userPresets.begin(), userPresets.end(), presetNameLess);
}
} // namespace velmora
