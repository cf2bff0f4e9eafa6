// The built "Velmora Santoor.clap" and the command-line host, as the black-box tests reach them: the
// paths, a shell runner, and an instance of the plug-in loaded into the test host.
#pragma once

#include "PluginInstance.h"
#include "PluginModule.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::test
{

using Messages = std::vector<std::string>;

inline const std::string pluginPath = VELMORA_CLAP_PATH;
inline const std::string hostPath = VELMORA_CLAP_HOST_PATH;

// Standard output of a shell command.
inline std::string run (const std::string& command)
{
    std::string output;
    FILE* pipe = popen (command.c_str(), "r");

    if (pipe == nullptr)
        return output;

    char buffer[4096];
    size_t n = 0;

    while ((n = fread (buffer, 1, sizeof (buffer), pipe)) > 0)
        output.append (buffer, n);

    pclose (pipe);
    return output;
}

inline std::string quoted (const std::string& path)
{
    return "'" + path + "'";
}

inline std::vector<std::string> lines (const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in (text);

    for (std::string line; std::getline (in, line);)
        result.push_back (line);

    return result;
}

using testhost::paramIdOf;

// What blocks of an instance's output held: the largest magnitude and whether every sample was finite.
struct Heard
{
    float peak = 0.0f;
    bool finite = true;
};

// A note-on in the first block; a negative key plays nothing.
struct FirstNote
{
    uint32_t time = 0;
    int16_t key = -1;
    double velocity = 1.0;
};

// Runs `blocks` blocks of 512 frames through the active instance into a stereo output, the first
// with the note, and listens to the first `channels` channels.
inline Heard listen (testhost::PluginInstance& instance, int blocks, FirstNote note = {}, uint32_t channels = 2)
{
    constexpr uint32_t frames = 512;
    Heard heard;
    testhost::EventList in;
    testhost::OutputEvents out;
    testhost::AudioPort output (2, frames);

    for (int block = 0; block < blocks; ++block)
    {
        in.clear();

        if (block == 0 && note.key >= 0)
            in.noteOn (note.time, note.key, note.velocity);

        EXPECT_EQ (instance.process (frames, &output, in, out), CLAP_PROCESS_CONTINUE) << "block " << block;

        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < frames; ++i)
            {
                heard.finite = heard.finite && std::isfinite (output.channel (c)[i]);
                heard.peak = std::max (heard.peak, std::abs (output.channel (c)[i]));
            }
    }

    return heard;
}

// One instance of the plug-in in a host of its own; not yet initialised.
struct Santoor : ::testing::Test
{
    explicit Santoor (testhost::HostOptions options = {}) : host (options), instance (host, module.create (host)) {}

    const clap_plugin_params& params() const { return *instance.params(); }
    const clap_plugin* plugin() const { return instance.plugin(); }
    Messages hostErrors() const { return host.logMessages (CLAP_LOG_HOST_MISBEHAVING); }

    testhost::PluginModule module { pluginPath };
    testhost::TestHost host;
    testhost::PluginInstance instance;
};

} // namespace velmora::test
