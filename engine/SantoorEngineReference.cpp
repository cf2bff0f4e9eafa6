#include "SantoorEngine.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
void SantoorEngine::tickStrings (float& left, float& right, float resonanceDrive) noexcept
{
    const int count = stringSet.count;

    // Pass 1: what every course puts on the bridge, and the coupled sum it shares.
    float bridgeSum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        StringCourse& c = courses[static_cast<std::size_t> (i)];
        if (! c.active)
            continue;

        const int m = c.struck ? kUnisonStrings : 1;
        float sum = 0.0f;
        for (int k = 0; k < m; ++k)
        {
            const float b = c.strings[static_cast<std::size_t> (k)].lines[2].read();
            c.bridgeSample[static_cast<std::size_t> (k)] = b;
            sum += b;
        }
        c.bridgeMean = sum / static_cast<float> (m);
        c.bridgeForce = static_cast<float> (c.impedance) * (c.bridgeMean * static_cast<float> (m));
        c.couplingWeight = std::clamp ((c.reflection - c.dampedReflection) / (1.0f - c.dampedReflection), 0.0f, 1.0f);
        bridgeSum += c.couplingWeight * c.bridgeForce;
    }
    bridgeSum *= bridgeCoupling;

    // Pass 2: hammers, strings and the auxiliary lines.
    for (int i = 0; i < count; ++i)
    {
        StringCourse& c = courses[static_cast<std::size_t> (i)];
        if (! c.active)
            continue;

        const int m = c.struck ? kUnisonStrings : 1;
        c.reflection += (c.reflectionTarget - c.reflection) * kReflectionGlide;

        float fromNut[kUnisonStrings];
        float fromBridge[kUnisonStrings];
        for (int k = 0; k < m; ++k)
        {
            const StringWaveguide& s = c.strings[static_cast<std::size_t> (k)];
            fromNut[k] = s.lines[1].read();
            fromBridge[k] = s.lines[3].read();
        }
        float excitation[kUnisonStrings];
        const float injection = c.strikeStep (m, fromNut, fromBridge, excitation);
        const float coupled = c.couplingWeight * bridgeSum;

        for (int k = 0; k < m; ++k)
        {
            const auto sk = static_cast<std::size_t> (k);
            const float bridgeInput = c.bridgeSample[sk] - c.bridgeLoss * c.bridgeMean - coupled;
            c.strings[sk].tick (excitation[k], bridgeInput, c.reflection);
        }

        float out = c.bridgeForce;
        if (c.struck)
        {
            const float Z = static_cast<float> (c.impedance);
            const float o = c.resonanceLine.lines[2].read();
            tickResonanceLine (c.resonanceLine, o, resonanceDrive, c.bridgeMean, coupled, c.reflection);
            const float p = c.polarisationLine.lines[2].read();
            tickPolarisationLine (c.polarisationLine, p, injection, c.reflection);
            out = c.bridgeForce + Z * o + kPolarisationOutput * Z * p;
        }

        out *= c.gain;
        c.peak = std::max (c.peak, std::abs (out));
        left += c.pan * out;
        right += (1.0f - c.pan) * out;
    }
}
} // namespace velmora
