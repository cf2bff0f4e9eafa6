// The built "Velmora Santoor.clap" and the command-line host, as the black-box tests reach them: the
// paths, a shell runner, and an instance of the plug-in loaded into the test host.
#pragma once

#include "PluginInstance.h"
#include "PluginModule.h"
#include "TestHost.h"

#include <gtest/gtest.h>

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
