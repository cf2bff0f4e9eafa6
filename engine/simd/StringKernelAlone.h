#pragma once

// The string kernel's waveguides too short for the run (StringKernel.h), along stretches no longer
// than any of their line 3 delays: each one's lines sample by sample through the stretch, giving
// its chain's inputs; then all their filter chains side by side, a vector of them at a time, each
// stage along the whole stretch; then the chains' outputs into line 3. Within a stretch no line 3
// read meets a write of the same stretch, so per waveguide every value is what the scalar update's
// step gives (StringWaveguide::tick, fed as tickResonanceLine and tickPolarisationLine feed it); no
// waveguide shares a line with another.

#include "StringFilterSteps.h"
#include "StringLanes.h"

namespace velmora::simd
{
template <class Isa>
struct StringKernelAlone
{
    using F = typename Isa::F;
    using Step = StringFilterSteps<Isa>;
    static constexpr int W = Isa::kWidth;
    static constexpr int kMaxVectors = kAloneRowLanes / W;

    static void run (StringLanes& s, float resonanceDrive, int first, int length) noexcept
    {
        if (s.aloneCount == 0)
            return;
        AloneRows& rows = s.alone;
        const int vectors = (s.aloneCount + W - 1) / W;
        for (int from = 0; from < length; from += s.aloneStretch)
        {
            const int n = length - from < s.aloneStretch ? length - from : s.aloneStretch;
            for (int a = 0; a < s.aloneCount; ++a)
                stepLines (s, a, resonanceDrive, from, first + from, n);
            chains (rows, vectors, s.aloneSections, n);
            for (int a = 0; a < s.aloneCount; ++a)
            {
                const AloneLane& alone = s.aloneLanes[a];
                const LaneLines& l = s.waves[alone.waveGroup].lines[3];
                for (int t = from; t < from + n; ++t)
                    line (l, alone.lane, l.writeStart[alone.lane] + first + t) = rows.signal[t - from][a];
            }
        }
    }

    static float& line (const LaneLines& l, int j, std::int32_t position) noexcept
    {
        return l.buffer[j][position & l.mask[j]];
    }

    // Samples t .. t + n - 1 of the run (at .. of the call) of alone lane a: the bridge reads, the
    // lines' reads and writes before the chain, and the chain's inputs.
    static void stepLines (StringLanes& s, int a, float resonanceDrive, int t, int at, int n) noexcept
    {
        const AloneLane& alone = s.aloneLanes[a];
        WaveGroup& w = s.waves[alone.waveGroup];
        const int j = alone.lane;
        const int c = alone.courseLane;
        const CourseRun& r = s.run;
        float* buffer[4];
        std::int32_t mask[4];
        std::int32_t read[4];
        std::int32_t write[4];
        for (int k = 0; k < 4; ++k)
        {
            buffer[k] = w.lines[k].buffer[j];
            mask[k] = w.lines[k].mask[j];
            read[k] = w.lines[k].readStart[j] + at;
            write[k] = w.lines[k].writeStart[j] + at;
        }
        const bool resonance = alone.plane == kResonancePlane;
        for (int u = 0; u < n; ++u)
        {
            const float atBridge = buffer[2][(read[2] + u) & mask[2]];
            w.bridge[t + u][j] = atBridge;
            const float excitation = resonance ? 0.0f : kPolarisationDrive * r.injection[t + u][c];
            const float nutward = resonance ? 0.0f : r.polarisationNut[t + u][c];
            const float input = resonance ? atBridge - resonanceDrive * r.mean[t + u][c] - r.coupled[t + u][c] : atBridge;

            const float fromNut = buffer[1][(read[1] + u) & mask[1]];
            const float fromBridge = buffer[3][(read[3] + u) & mask[3]];
            const float towardNut = buffer[0][(read[0] + u) & mask[0]];
            buffer[1][(write[1] + u) & mask[1]] = -towardNut;
            buffer[2][(write[2] + u) & mask[2]] = fromNut + excitation;
            buffer[0][(write[0] + u) & mask[0]] = nutward + fromBridge;

            s.alone.signal[u][a] = input;
            s.alone.reflection[u][a] = r.reflection[t + u][c];
        }
    }

    // The chains along n samples of the stretch: tuning allpass, the dispersion sections (lanes
    // without section i pass the signal through), loss filter and reflection, the vectors side by
    // side at every sample.
    static void chains (AloneRows& rows, int vectors, int most, int n) noexcept
    {
        {
            F coef[kMaxVectors], x1[kMaxVectors], y1[kMaxVectors];
            for (int v = 0; v < vectors; ++v)
            {
                coef[v] = Isa::load (rows.tuningCoef + v * W);
                x1[v] = Isa::load (rows.tuningX1 + v * W);
                y1[v] = Isa::load (rows.tuningY1 + v * W);
            }
            for (int u = 0; u < n; ++u)
                for (int v = 0; v < vectors; ++v)
                {
                    float* at = rows.signal[u] + v * W;
                    Isa::store (at, Step::tuning (coef[v], Isa::load (at), x1[v], y1[v]));
                }
            for (int v = 0; v < vectors; ++v)
            {
                Isa::store (rows.tuningX1 + v * W, x1[v]);
                Isa::store (rows.tuningY1 + v * W, y1[v]);
            }
        }

        for (int i = 0; i < most; ++i)
        {
            float (&d)[6][kAloneRowLanes] = rows.sections[i];
            F a1[kMaxVectors], a2[kMaxVectors], x1[kMaxVectors], x2[kMaxVectors], y1[kMaxVectors], y2[kMaxVectors];
            typename Isa::M has[kMaxVectors];
            for (int v = 0; v < vectors; ++v)
            {
                const int o = v * W;
                a1[v] = Isa::load (d[0] + o);
                a2[v] = Isa::load (d[1] + o);
                x1[v] = Isa::load (d[2] + o);
                x2[v] = Isa::load (d[3] + o);
                y1[v] = Isa::load (d[4] + o);
                y2[v] = Isa::load (d[5] + o);
                has[v] = Isa::above (Isa::loadi (rows.sectionCount + o), i);
            }
            for (int u = 0; u < n; ++u)
                for (int v = 0; v < vectors; ++v)
                {
                    float* at = rows.signal[u] + v * W;
                    const F x = Isa::load (at);
                    const F y = Step::section (a1[v], a2[v], x, x1[v], x2[v], y1[v], y2[v]);
                    Isa::store (at, Isa::select (has[v], y, x));
                }
            for (int v = 0; v < vectors; ++v)
            {
                const int o = v * W;
                Isa::store (d[2] + o, x1[v]);
                Isa::store (d[3] + o, x2[v]);
                Isa::store (d[4] + o, y1[v]);
                Isa::store (d[5] + o, y2[v]);
            }
        }

        {
            F b0[kMaxVectors], a1[kMaxVectors], y1[kMaxVectors];
            for (int v = 0; v < vectors; ++v)
            {
                b0[v] = Isa::load (rows.lossB0 + v * W);
                a1[v] = Isa::load (rows.lossA1 + v * W);
                y1[v] = Isa::load (rows.lossY1 + v * W);
            }
            for (int u = 0; u < n; ++u)
                for (int v = 0; v < vectors; ++v)
                {
                    float* at = rows.signal[u] + v * W;
                    const F y = Step::loss (b0[v], a1[v], Isa::load (at), y1[v]);
                    Isa::store (at, Isa::mul (Isa::negate (Isa::load (rows.reflection[u] + v * W)), y));
                }
            for (int v = 0; v < vectors; ++v)
                Isa::store (rows.lossY1 + v * W, y1[v]);
        }
    }
};
} // namespace velmora::simd
