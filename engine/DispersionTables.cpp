#include "DispersionTables.h"

#include <iterator>

namespace velmora
{
namespace
{
    // Dispersion filters were measured for three notes; every other note is interpolated from them.
    //
    // The rule: a note between two measured notes takes the linear interpolation, in note number,
    // of the two measured rows (43 and 60 below middle C, 60 and 86 above it). Each measured row is
    // read as two curves over the normalised section position u = i / (count - 1), piecewise linear
    // between its entries, with its sections in rising pole-frequency order (row 86 lists its upper
    // pole first). The angle curve holds each pole's frequency divided by the odd multiple 2i + 1
    // that its section sits near, so an interpolated row keeps its poles near 1, 3, 5, ... times the
    // string frequency, rising a little faster in the upper sections; the bandwidth curve holds the
    // bandwidth factors as they are. A note samples both curves at its own section positions, so
    // it gets exactly kDispersionSectionCount sections. The measured rows themselves are kept
    // exactly as measured.
    struct MeasuredRow
    {
        int note;
        int count;
        double angle[kMaxDispersionSections];
        double bandwidth[kMaxDispersionSections];
    };

    constexpr MeasuredRow kMeasuredRows[] = {
        { 43, 16,
          { 1.0207, 3.0752, 5.1689, 7.3237, 9.5562, 11.882, 14.321, 16.896, 19.642, 22.6, 25.83, 29.423,
            33.507, 38.306, 44.251, 52.431 },
          { 4.87, 4.8365, 4.7806, 4.7235, 4.6862, 4.6825, 4.7208, 4.8081, 4.9518, 5.1647, 5.4601, 5.8728,
            6.4617, 7.3412, 8.7906, 11.75 } },
        { 60, 10,
          { 1.1255, 3.4139, 5.8014, 8.3284, 11.033, 13.968, 17.218, 20.915, 25.3, 30.961 },
          { 7.9895, 7.9548, 7.9447, 8.0275, 8.2541, 8.6701, 9.3402, 10.378, 12.0, 14.643 } },
        { 86, 2,
          { 8.4074, 2.5819 },
          { 21.362, 21.784 } },
    };

    // A measured row as the two curves of the rule, sections in rising pole-frequency order.
    struct RuleCurves
    {
        int count = 0;
        double angleFactor[kMaxDispersionSections] {};
        double bandwidth[kMaxDispersionSections] {};
    };

    constexpr RuleCurves curvesOf (const MeasuredRow& row)
    {
        int order[kMaxDispersionSections] {};
        for (int i = 0; i < row.count; ++i)
            order[i] = i;
        for (int i = 1; i < row.count; ++i)
            for (int k = i; k > 0 && row.angle[order[k]] < row.angle[order[k - 1]]; --k)
            {
                const int t = order[k];
                order[k] = order[k - 1];
                order[k - 1] = t;
            }

        RuleCurves curves;
        curves.count = row.count;
        for (int i = 0; i < row.count; ++i)
        {
            curves.angleFactor[i] = row.angle[order[i]] / (2 * i + 1);
            curves.bandwidth[i] = row.bandwidth[order[i]];
        }
        return curves;
    }

    constexpr double sampleCurve (const double* values, int count, double u)
    {
        if (count < 2)
            return values[0];
        const double x = u * (count - 1);
        int k = static_cast<int> (x);
        if (k > count - 2)
            k = count - 2;
        const double t = x - k;
        return values[k] + (values[k + 1] - values[k]) * t;
    }

    struct DispersionTableSet
    {
        std::array<DispersionRow, kCourseSlotCount> angle {};
        std::array<DispersionRow, kCourseSlotCount> bandwidth {};
    };

    constexpr DispersionTableSet makeDispersionTables()
    {
        DispersionTableSet tables;
        for (int j = 0; j < kCourseSlotCount; ++j)
        {
            const int note = kLowestCourseNote + j;
            const int count = kDispersionSectionCount[static_cast<std::size_t> (j)];

            const MeasuredRow* below = &kMeasuredRows[0];
            const MeasuredRow* above = &kMeasuredRows[1];
            while (above->note < note && above != &kMeasuredRows[std::size (kMeasuredRows) - 1])
                below = above++;

            if (note == below->note || note == above->note)
            {
                const MeasuredRow& row = note == below->note ? *below : *above;
                for (int i = 0; i < count; ++i)
                {
                    tables.angle[j][i] = static_cast<float> (row.angle[i]);
                    tables.bandwidth[j][i] = static_cast<float> (row.bandwidth[i]);
                }
                continue;
            }

            const RuleCurves low = curvesOf (*below);
            const RuleCurves high = curvesOf (*above);
            const double w = static_cast<double> (note - below->note) / (above->note - below->note);
            for (int i = 0; i < count; ++i)
            {
                const double u = count > 1 ? static_cast<double> (i) / (count - 1) : 0.0;
                const double factor = (1.0 - w) * sampleCurve (low.angleFactor, low.count, u)
                                    + w * sampleCurve (high.angleFactor, high.count, u);
                const double bandwidth = (1.0 - w) * sampleCurve (low.bandwidth, low.count, u)
                                       + w * sampleCurve (high.bandwidth, high.count, u);
                tables.angle[j][i] = static_cast<float> ((2 * i + 1) * factor);
                tables.bandwidth[j][i] = static_cast<float> (bandwidth);
            }
        }
        return tables;
    }

    constexpr DispersionTableSet kDispersionTables = makeDispersionTables();

    static_assert (kMeasuredRows[0].count == kDispersionSectionCount[43 - kLowestCourseNote]);
    static_assert (kMeasuredRows[1].count == kDispersionSectionCount[60 - kLowestCourseNote]);
    static_assert (kMeasuredRows[2].count == kDispersionSectionCount[86 - kLowestCourseNote]);
} // namespace

constinit const std::array<DispersionRow, kCourseSlotCount> kDispersionAngle = kDispersionTables.angle;
constinit const std::array<DispersionRow, kCourseSlotCount> kDispersionBandwidth = kDispersionTables.bandwidth;
} // namespace velmora
