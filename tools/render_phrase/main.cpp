// Renders the built-in phrase through the sound engine into a WAV file and reports its length and
// peak level.
//   render_phrase [--rate <Hz>] [--format pcm24|float32] [--block <samples>] [output.wav]

#include "EngineDriver.h"
#include "EnginePhrase.h"
#include "PhraseWav.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// Returns exit code 2 for the caller to pass straight out of main.
int usage (const char* message)
{
    std::fprintf (stderr, "render_phrase: %s\n"
                          "usage: render_phrase [--rate <Hz>] [--format pcm24|float32] [--block <samples>] [output.wav]\n",
                  message);
    return 2;
}

bool parseNumber (const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod (text, &end);
    // Succeeds only when the whole text is consumed, so "48k" and "" fail. Leading spaces,
    // exponents such as "1e3", "inf" and "nan" are still accepted here and must be rejected by the
    // callers' range checks.
    return end != text && *end == '\0';
}
} // namespace

int main (int argc, char** argv)
{
    using namespace velmora::phrase;

    double rate = 48000.0;
    double block = 256.0;
    WavFormat format = WavFormat::pcm24;
    std::string path = "out/phrase.wav";

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // An option given last without its value falls through to the unknown-option branch.
        const bool hasValue = i + 1 < argc;
        if (arg == "--rate" && hasValue)
        {
            if (! parseNumber (argv[++i], rate) || ! velmora::isUsableSampleRate (rate))
                return usage ("the rate must be a number of hertz above 0 and at most 768000");
        }
        else if (arg == "--block" && hasValue)
        {
            // A NaN fails the whole-number test and an infinity fails the upper bound. "256.5" is
            // rejected, but "1e3" is accepted as 1000.
            if (! parseNumber (argv[++i], block) || block < 1.0 || block > 65536.0 || block != std::floor (block))
                return usage ("the block size must be a whole number of samples from 1 to 65536");
        }
        else if (arg == "--format" && hasValue)
        {
            const std::string name = argv[++i];
            if (name == "pcm24")
                format = WavFormat::pcm24;
            else if (name == "float32")
                format = WavFormat::float32;
            else
                return usage ("the format is pcm24 or float32");
        }
        else if (! arg.empty() && arg[0] != '-')
        {
            // A later bare argument replaces an earlier path.
            path = arg;
        }
        else
        {
            // The temporary string lives until usage returns, so its c_str stays valid for the
            // print.
            return usage (("unknown option " + arg).c_str());
        }
    }

    // The cast is exact, since block has been checked to be a whole number no larger than 65536.
    const StereoAudio audio = renderPhrase (rate, static_cast<int> (block));
    const std::vector<std::uint8_t> bytes = encodeWav (audio, format);

    const std::filesystem::path folder = std::filesystem::path (path).parent_path();
    std::error_code ignored;
    if (! folder.empty())
        std::filesystem::create_directories (folder, ignored); // a failure shows when the file is written

    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    // Checking the stream after close catches a failed open, write or flush in one test.
    file.close();
    if (! file)
    {
        std::fprintf (stderr, "render_phrase: could not write %s\n", path.c_str());
        return 1;
    }

    const float peak = peakLevel (audio);
    const double frames = static_cast<double> (audio.left.size());
    // When rendering yields no samples, a header-only file is still written and reported as 0 s at
    // a peak of -inf dBFS.
    std::printf ("%s: %.3f s (%zu frames at %g Hz, %s), %zu bytes, peak %.2f dBFS (%.4f)\n", path.c_str(),
                 frames / rate, audio.left.size(), rate, format == WavFormat::pcm24 ? "24-bit PCM" : "32-bit float",
                 bytes.size(), peak > 0.0f ? 20.0 * std::log10 (static_cast<double> (peak)) : -INFINITY,
                 static_cast<double> (peak));
    return 0;
}
