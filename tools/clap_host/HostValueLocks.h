// The locks a plug-in takes to deliver a host parameter value (for a JUCE processor: each
// parameter's listener locks), told apart from every other lock its audio thread takes.
#pragma once

#include "AudioThreadWatch.h"
#include "PluginInstance.h"

#include <set>

namespace velmora::testhost
{

// Found by applying a new value to every parameter through a flush on the calling (main) thread,
// with that thread watched. The instance must be initialised and inactive; it is left as it was
// found, through its state. A first change of every parameter goes before, unwatched: the first
// change after a preset or state load may also do other work (tell an editor), which is not a
// listener lock and must not be taken for one. Empty when locks are not counted.
std::set<const void*> hostValueLocks (PluginInstance& instance);

// Lock calls of a tally on locks outside, and inside, the given set.
uint64_t locksOutside (const AudioThreadTally& tally, const std::set<const void*>& allowed) noexcept;
uint64_t locksInside (const AudioThreadTally& tally, const std::set<const void*>& allowed) noexcept;

} // namespace velmora::testhost
