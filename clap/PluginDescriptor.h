// The one plug-in this library describes.
#pragma once

#include "ClapAbi.h"

namespace velmora
{

inline constexpr const char* pluginId = "audio.velmora.santoor";

extern const char* const pluginFeatures[];
extern const clap_plugin_descriptor pluginDescriptor;

} // namespace velmora
