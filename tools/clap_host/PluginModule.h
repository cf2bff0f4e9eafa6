// A .clap library loaded into the process: its entry record and factory.
#pragma once

#include "ClapAbi.h"

#include <string>

namespace velmora::testhost
{

class TestHost;

class PluginModule
{
public:
    // Loads the library and calls its entry's init; throws std::runtime_error when either fails.
    explicit PluginModule (const std::string& path);
    ~PluginModule(); // the entry's deinit, then the library is unloaded

    PluginModule (const PluginModule&) = delete;
    PluginModule& operator= (const PluginModule&) = delete;

    const clap_plugin_entry& entry() const noexcept { return *entryRecord; }
    const clap_plugin_factory* factory() const noexcept; // the plug-in factory, or null

    // The first plug-in the factory describes.
    const clap_plugin_descriptor* descriptor() const noexcept;
    const clap_plugin* create (const TestHost& host, const char* pluginId) const;
    const clap_plugin* create (const TestHost& host) const; // the first described plug-in

private:
    void* handle = nullptr;
    const clap_plugin_entry* entryRecord = nullptr;
};

} // namespace velmora::testhost
