/*
 * Loads a plug-in library with dlopen, finds its exported entry record and initialises it, then
 * reaches the plug-in factory through that record. Plug-ins are created with the test host's
 * record. The destructor reverses the constructor: deinit runs before dlclose, so the entry's code
 * is still mapped while it runs.
 */
#include "PluginModule.h"
#include "TestHost.h"

#include <dlfcn.h>

#include <stdexcept>

namespace velmora::testhost
{

PluginModule::PluginModule (const std::string& path)
{
    // RTLD_NOW resolves every symbol at load time, so an unresolved symbol fails here and not in
    // the middle of a later call.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        throw std::runtime_error ("cannot load " + path + ": " + dlerror());

    entryRecord = static_cast<const clap_plugin_entry*> (dlsym (handle, "clap_entry"));

    if (entryRecord == nullptr)
    {
        // The constructor throws, so the destructor never runs, and the library must be closed
        // here.
        dlclose (handle);
        throw std::runtime_error (path + " exports no clap_entry");
    }

    if (! entryRecord->init (path.c_str()))
    {
        dlclose (handle);
        throw std::runtime_error ("clap_entry.init failed for " + path);
    }
}

PluginModule::~PluginModule()
{
    entryRecord->deinit();
    dlclose (handle);
}

const clap_plugin_factory* PluginModule::factory() const noexcept
{
    return static_cast<const clap_plugin_factory*> (entryRecord->get_factory (CLAP_PLUGIN_FACTORY_ID));
}

const clap_plugin_descriptor* PluginModule::descriptor() const noexcept
{
    const auto* f = factory();
    return f != nullptr && f->get_plugin_count (f) > 0 ? f->get_plugin_descriptor (f, 0) : nullptr;
}

const clap_plugin* PluginModule::create (const TestHost& host, const char* pluginId) const
{
    const auto* f = factory();
    return f != nullptr ? f->create_plugin (f, host.clapHost(), pluginId) : nullptr;
}

const clap_plugin* PluginModule::create (const TestHost& host) const
{
    const auto* desc = descriptor();
    return desc != nullptr ? create (host, desc->id) : nullptr;
}

} // namespace velmora::testhost
