/*
 * The CLAP descriptor; the three empty strings fill its url, manual and support fields, and the
 * feature list ends with null.
 */
#include "PluginDescriptor.h"

namespace velmora
{

const char* const pluginFeatures[] = { CLAP_PLUGIN_FEATURE_INSTRUMENT, CLAP_PLUGIN_FEATURE_STEREO, nullptr };

const clap_plugin_descriptor pluginDescriptor = {
    CLAP_VERSION_INIT,
    pluginId,
    "Velmora Santoor",
    "Velmora Audio",
    "",
    "",
    "",
    VELMORA_VERSION,
    "Physically modelled Indian santoor",
    pluginFeatures,
};

} // namespace velmora
