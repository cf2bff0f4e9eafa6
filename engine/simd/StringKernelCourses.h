#pragma once

// The string kernel's course passes (StringKernel.h): what the courses put on the bridge and take
// from it, and what they give the output, a vector of course lanes at a time; the sums over
// courses stay scalar, in course order, several samples' sums side by side.

#include "StringKernelWalk.h"

#include <cstring>

namespace velmora::simd
{
template <class Isa>
struct StringKernelCourses
{
    using Walk = StringKernelWalk<Isa>;
    using F = typename Isa::F;
    static constexpr int W = Isa::kWidth;
    using Rows = const float (*)[kMaxCourseGroups * kGroupLanes];

    // Per sample t of the run and per row set k: the sum of rows[k][t] over the courses, in
    // course order from +0, into sums[k][t]. Each sample's sum is a chain of dependent adds;
    // B samples' chains go side by side, every course added to each of them in turn.
    template <int K>
    static void sumCourses (const StringLanes& s, const Rows (&rows)[K], float* const (&sums)[K], int length) noexcept
    {
        int t = 0;
        for (; t + 8 <= length; t += 8)
            sumBlock<K, 8> (s, rows, sums, t);
        if (t + 4 <= length)
        {
            sumBlock<K, 4> (s, rows, sums, t);
            t += 4;
        }
        if (t + 2 <= length)
        {
            sumBlock<K, 2> (s, rows, sums, t);
            t += 2;
        }
        if (t < length)
            sumBlock<K, 1> (s, rows, sums, t);
    }

    template <int K, int B>
    static void sumBlock (const StringLanes& s, const Rows (&rows)[K], float* const (&sums)[K], int t) noexcept
    {
        float sum[K][B];
        for (int k = 0; k < K; ++k)
            for (int u = 0; u < B; ++u)
                sum[k][u] = 0.0f;
        for (int c = 0; c < s.courseCount; ++c)
        {
            const int lane = s.laneOfCourse[c];
            for (int k = 0; k < K; ++k)
                for (int u = 0; u < B; ++u)
                    sum[k][u] += rows[k][t + u][lane];
        }
        for (int k = 0; k < K; ++k)
            for (int u = 0; u < B; ++u)
                sums[k][t + u] = sum[k][u];
    }

    // What every course puts on the bridge (mean, force, coupling weight and its share of the
    // bridge sum), then the damping glide of its reflection.
    static void bridgePass (StringLanes& s, int length) noexcept
    {
        for (int g = 0; g < s.courseGroups; ++g)
        {
            if (g < s.struckGroups)
                bridgeGroup<true> (s, g, length);
            else
                bridgeGroup<false> (s, g, length);
        }
    }

    // The same for course group g, struck or ringing in sympathy. The mean of a course in
    // sympathy is its one string's wave: x / 1 and x * 1 give x itself, so those steps are left out.
    template <bool struck>
    static void bridgeGroup (StringLanes& s, int g, int length) noexcept
    {
        const F zero = Isa::set1 (0.0f);
        const F glide = Isa::set1 (kReflectionGlide);
        const F strings = Isa::set1 (static_cast<float> (kStringPlanes));
        const WaveGroup& w0 = s.waves[s.waveGroupOf[g][0]];
        const WaveGroup& w1 = s.waves[s.waveGroupOf[g][struck ? 1 : 0]];
        const WaveGroup& w2 = s.waves[s.waveGroupOf[g][struck ? 2 : 0]];
        CourseRun& r = s.run;
        const int vectors = Walk::vectorsOf (s.usedLanes[g]);

        // A vector whose reflections the glide leaves as they are stays so all run long: its
        // coupling weights are the same at every sample.
        bool steady[kGroupLanes / W];
        F steadyWeight[kGroupLanes / W];
        for (int v = 0; v < vectors; ++v)
        {
            const int c = g * kGroupLanes + v * W;
            const F reflection = Isa::load (s.reflection + c);
            float before[W], after[W];
            Isa::store (before, reflection);
            Isa::store (after, Isa::add (reflection, Isa::mul (Isa::sub (Isa::load (s.reflectionTarget + c), reflection), glide)));
            steady[v] = std::memcmp (before, after, sizeof before) == 0;
            steadyWeight[v] = weightOf (reflection, Isa::load (s.dampedReflection + c));
            for (int i = 0; i < W; ++i)
                r.steady[c + i] = steady[v] ? 1 : 0;
            Isa::store (r.steadyWeight + c, steadyWeight[v]);
        }

        for (int t = 0; t < length; ++t)
            for (int v = 0; v < vectors; ++v)
            {
                const int o = v * W;
                const int c = g * kGroupLanes + o;
                F sum = Isa::add (zero, Isa::load (w0.bridge[t] + o));
                if (struck)
                {
                    sum = Isa::add (sum, Isa::load (w1.bridge[t] + o));
                    sum = Isa::add (sum, Isa::load (w2.bridge[t] + o));
                }
                const F mean = struck ? Isa::div (sum, strings) : sum;
                const F force = Isa::mul (Isa::load (s.impedance + c), struck ? Isa::mul (mean, strings) : mean);
                Isa::store (r.mean[t] + c, mean);
                Isa::store (r.force[t] + c, force);
                if (steady[v])
                {
                    Isa::store (r.contribution[t] + c, Isa::mul (steadyWeight[v], force));
                    continue;
                }

                const F reflection = Isa::load (s.reflection + c);
                const F weight = weightOf (reflection, Isa::load (s.dampedReflection + c));
                Isa::store (r.weight[t] + c, weight);
                Isa::store (r.contribution[t] + c, Isa::mul (weight, force));
                const F glided = Isa::add (reflection, Isa::mul (Isa::sub (Isa::load (s.reflectionTarget + c), reflection), glide));
                Isa::store (s.reflection + c, glided);
                Isa::store (r.reflection[t] + c, glided);
            }
    }

    // A course's coupling weight from its reflection and its damped reflection.
    static F weightOf (F reflection, F damped) noexcept
    {
        const F one = Isa::set1 (1.0f);
        const F share = Isa::div (Isa::sub (reflection, damped), Isa::sub (one, damped));
        return Isa::min (one, Isa::max (Isa::set1 (0.0f), share)); // passes a NaN through, as std::clamp does
    }

    // The bridge sum of every sample (scalar, in course order), each course's coupled share of
    // it, and the input of every filter chain.
    static void couplingPass (StringLanes& s, int length, const StringCall& call) noexcept
    {
        float* bridgeSum = s.run.bridgeSum;
        {
            const Rows contribution[1] = { s.run.contribution };
            float* sums[1] = { bridgeSum };
            sumCourses<1> (s, contribution, sums, length);
        }
        for (int t = 0; t < length; ++t)
            bridgeSum[t] *= call.bridgeCoupling;

        const F drive = Isa::set1 (call.resonanceDrive);
        for (int g = 0; g < s.courseGroups; ++g)
        {
            const bool struck = g < s.struckGroups;
            CourseRun& r = s.run;
            const int vectors = Walk::vectorsOf (s.usedLanes[g]);
            for (int t = 0; t < length; ++t)
            {
                const F sum = Isa::set1 (bridgeSum[t]);
                for (int v = 0; v < vectors; ++v)
                {
                    const int o = v * W;
                    const int c = g * kGroupLanes + o;
                    const F mean = Isa::load (r.mean[t] + c);
                    const F coupled = Isa::mul (Isa::load (weightFrom (s, c, t).at), sum);
                    const F loss = Isa::mul (Isa::load (s.bridgeLoss + c), mean);
                    for (int k = 0; k < Walk::stringsOf (s, g); ++k)
                    {
                        WaveGroup& w = s.waves[s.waveGroupOf[g][k]];
                        Isa::store (w.signal[t] + o, Isa::sub (Isa::sub (Isa::load (w.bridge[t] + o), loss), coupled));
                    }
                    if (struck)
                    {
                        WaveGroup& resonance = s.waves[s.waveGroupOf[g][kResonancePlane]];
                        Isa::store (resonance.signal[t] + o, Isa::sub (Isa::sub (Isa::load (resonance.bridge[t] + o), Isa::mul (drive, mean)), coupled));
                        WaveGroup& polarisation = s.waves[s.waveGroupOf[g][kPolarisationPlane]];
                        Isa::store (polarisation.signal[t] + o, Isa::load (polarisation.bridge[t] + o));
                    }
                }
            }
        }
    }

    // Each course's output, its peak, and the stereo sums in course order.
    static void outputs (StringLanes& s, int first, int length, const StringCall& call) noexcept
    {
        const F polarisationShare = Isa::set1 (kPolarisationOutput);
        for (int g = 0; g < s.courseGroups; ++g)
        {
            const bool struck = g < s.struckGroups;
            CourseRun& r = s.run;
            const WaveGroup& resonance = s.waves[s.waveGroupOf[g][struck ? kResonancePlane : 0]];
            const WaveGroup& polarisation = s.waves[s.waveGroupOf[g][struck ? kPolarisationPlane : 0]];
            for (int v = 0; v < Walk::vectorsOf (s.usedLanes[g]); ++v)
            {
                const int o = v * W;
                const int c = g * kGroupLanes + o;
                const F Z = Isa::load (s.impedance + c);
                const F gain = Isa::load (s.gain + c);
                const F pan = Isa::load (s.pan + c);
                const F rightShare = Isa::load (s.rightShare + c);
                F peak = Isa::load (s.peak + c);
                for (int t = 0; t < length; ++t)
                {
                    F out = Isa::load (r.force[t] + c);
                    if (struck)
                        out = Isa::add (Isa::add (out, Isa::mul (Z, Isa::load (resonance.bridge[t] + o))),
                                        Isa::mul (Isa::mul (polarisationShare, Z), Isa::load (polarisation.bridge[t] + o)));
                    out = Isa::mul (out, gain);
                    peak = Isa::max (Isa::abs (out), peak); // keeps the peak when out is not a number
                    Isa::store (r.leftPart[t] + c, Isa::mul (pan, out));
                    Isa::store (r.rightPart[t] + c, Isa::mul (rightShare, out));
                }
                Isa::store (s.peak + c, peak);
            }
        }

        const Rows parts[2] = { s.run.leftPart, s.run.rightPart };
        float* sums[2] = { call.left + first, call.right + first };
        sumCourses<2> (s, parts, sums, length);
        s.lastRunLength = length;
    }
};
} // namespace velmora::simd
