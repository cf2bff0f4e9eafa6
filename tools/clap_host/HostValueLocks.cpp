/*
 * Finds which locks a plug-in takes while it applies host parameter values, and splits a tally's
 * lock calls into those on such locks and all the others. hostValueLocks saves the state first and
 * loads it back last, so that its two value passes leave the instance as it was found.
 * locksOutside and locksInside then judge later tallies against the set it returns.
 */
#include "HostValueLocks.h"

#include <stdexcept>

namespace velmora::testhost
{

std::set<const void*> hostValueLocks (PluginInstance& instance)
{
    const auto params = listParams (instance);
    std::set<const void*> locks;
    std::vector<uint8_t> state;

    if (! saveState (instance, state))
        throw std::runtime_error ("the state could not be saved");

    // Both passes are watched, but only the locks seen in the 0.75 pass are kept. Since 0.75
    // differs from the 0.25 just applied, the kept pass is always a real change of every
    // parameter.
    for (const double value : { 0.25, 0.75 })
    {
        EventList in;
        OutputEvents out;

        for (const auto& p : params)
            in.paramValue (0, p.info.id, value);

        AudioThreadTally tally;

        {
            const WatchScope watch (tally);
            instance.flush (in, out);
        }

        if (value == 0.75)
            for (size_t i = 0; i < tally.numLocks; ++i)
                locks.insert (tally.lockUses[i].lock);
    }

    if (! loadState (instance, state))
        throw std::runtime_error ("the state could not be loaded");

    return locks;
}

uint64_t locksOutside (const AudioThreadTally& tally, const std::set<const void*>& allowed) noexcept
{
    // The whole of tally.unlistedLocks counts as outside, with nothing checked against the set.
    uint64_t n = tally.unlistedLocks;

    for (size_t i = 0; i < tally.numLocks; ++i)
        if (allowed.count (tally.lockUses[i].lock) == 0)
            n += tally.lockUses[i].taken;

    return n;
}

uint64_t locksInside (const AudioThreadTally& tally, const std::set<const void*>& allowed) noexcept
{
    // Whatever locksOutside did not claim: 10 lock calls with 3 outside leave 7 inside.
    return tally.locks - locksOutside (tally, allowed);
}

} // namespace velmora::testhost
