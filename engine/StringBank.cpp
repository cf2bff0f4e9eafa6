#include "StringBank.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmora
{
namespace simd
{
    float stepBusyCourse (BusyCourse& course, const float* fromNut, const float* fromBridge, float* excitation,
                          float* towardNut, float& polarisationNut) noexcept
    {
        const float injection = course.course->strikeStep (course.strings, fromNut, fromBridge, excitation, towardNut);
        polarisationNut = course.course->polarisationNutward (injection);
        return injection;
    }
} // namespace simd

// The kernels read and write a waveguide's cascade as kMaxDispersionSections x 6 floats in a row.
static_assert (sizeof (DispersionSection) == 6 * sizeof (float) && offsetof (DispersionSection, a1) == 0
               && offsetof (DispersionSection, y2) == 5 * sizeof (float));
static_assert (sizeof (std::array<DispersionSection, kMaxDispersionSections>) == kMaxDispersionSections * sizeof (DispersionSection));
static_assert (sizeof (simd::LaneSection) == 6 * simd::kGroupLanes * sizeof (float));

namespace
{
    using simd::kGroupLanes;

    // Every call of every bank stamps the waveguides it leaves with a number of its own, so that
    // no waveguide copied from elsewhere or left by another call can pass for one of its own.
    std::atomic<std::uint64_t> lastStamp { 0 };
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);

    // How far back line 2 of a lane reads, modulo its length: a run may not be longer than this
    // unless it is 0.
    int laneBridgeDistance (const simd::LaneLines& line, int j) noexcept
    {
        return (line.writeStart[j] - line.readStart[j]) & line.mask[j];
    }

    int sectionsOf (const StringWaveguide& s) noexcept
    {
        return std::clamp (s.sectionCount, 0, kMaxDispersionSections);
    }

    int widthOf (SimdLevel level) noexcept
    {
        switch (level)
        {
            case SimdLevel::Avx512: return 16;
            case SimdLevel::Avx2: return 8;
            case SimdLevel::Sse2: break;
        }
        return 4;
    }

    // A section into lane j of a group's rows, and its filter memories back out of them.
    void packSection (simd::LaneSection& rows, int j, const DispersionSection& s) noexcept
    {
        rows.a1[j] = s.a1;
        rows.a2[j] = s.a2;
        rows.x1[j] = s.x1;
        rows.x2[j] = s.x2;
        rows.y1[j] = s.y1;
        rows.y2[j] = s.y2;
    }

    void unpackSection (const simd::LaneSection& rows, int j, DispersionSection& s) noexcept
    {
        s.x1 = rows.x1[j];
        s.x2 = rows.x2[j];
        s.y1 = rows.y1[j];
        s.y2 = rows.y2[j];
    }

    // The same for row lane a of the alone rows, whose sections are six rows each (a1, a2, x1, x2,
    // y1, y2).
    using AloneSection = float[6][simd::kAloneRowLanes];

    void packSection (AloneSection& rows, int a, const DispersionSection& s) noexcept
    {
        const float* from = &s.a1;
        for (int f = 0; f < 6; ++f)
            rows[f][a] = from[f];
    }

    void unpackSection (const AloneSection& rows, int a, DispersionSection& s) noexcept
    {
        s.x1 = rows[2][a];
        s.x2 = rows[3][a];
        s.y1 = rows[4][a];
        s.y2 = rows[5][a];
    }

    StringWaveguide& waveguideOf (StringCourse& course, int plane) noexcept
    {
        switch (plane)
        {
            case simd::kResonancePlane: return course.resonanceLine;
            case simd::kPolarisationPlane: return course.polarisationLine;
            default: return course.strings[static_cast<std::size_t> (plane)];
        }
    }

    // A lane without a waveguide: it is never read or written, and filters silence.
    void packWavePadding (simd::WaveGroup& w, int j) noexcept
    {
        w.sectionSource[j] = nullptr;
        packSection (w.tuning, j, DispersionSection {});
        w.lossB0[j] = w.lossA1[j] = w.lossY1[j] = 0.0f;
        w.sectionCount[j] = 0;
        w.alone[j] = 0;
        w.restExcitation[j] = 0.0f;
        w.restNutExcitation[j] = 0.0f;
        w.nutSkipped[j] = 0;
        w.nutSteady[j] = 0;
        w.bridgeSkipped[j] = 0;
    }

    // A course lane without a course: filters nothing, weighs nothing, sounds nothing.
    void packCoursePadding (simd::StringLanes& s, int lane) noexcept
    {
        s.impedance[lane] = 1.0f;
        s.reflection[lane] = s.reflectionTarget[lane] = s.dampedReflection[lane] = 0.0f;
        s.bridgeLoss[lane] = s.gain[lane] = s.pan[lane] = s.rightShare[lane] = s.peak[lane] = 0.0f;
        s.restInjection[lane] = 0.0f;
        s.restPolarisationNut[lane] = 0.0f;
    }

    // Whether slots first .. first + count - 1 of a ring (modulo its size) all hold `bits`.
    bool holdsOnly (const float* ring, int first, int count, std::uint32_t bits) noexcept
    {
        const int beforeWrap = std::min (count, kInjectionRingSize - first);
        std::uint32_t differ = 0;
        const auto scan = [&] (const float* from, int n)
        {
            for (int i = 0; i < n; ++i)
            {
                std::uint32_t x;
                std::memcpy (&x, from + i, sizeof x);
                differ |= x ^ bits;
            }
        };
        scan (ring + first, beforeWrap);
        scan (ring, count - beforeWrap);
        return differ == 0;
    }

    // Whether the hammer's wave sets off toward the nut of `s` later than toward its bridge.
    bool lags (const StringWaveguide& s) noexcept
    {
        return s.nutLag != 0 || s.nutFraction != 0.0f;
    }

    // Whether the rings in use of a course whose hammer stays away for numSamples samples give
    // its strings nothing but `rest`. At sample t (from 1) each ring takes `rest` in slot
    // ringIndex + t and is read back strikeDelay slots behind it (and one slot more when the delay
    // has a fraction): a slot written earlier in the same call once t exceeds the delay, a slot from
    // before the call up to then. Only those slots need to hold `rest` already. A string whose wave
    // toward the nut sets off later reads further back: then every slot from before the call within
    // its reach must.
    bool ringsAtRest (const StringCourse& course, int strings, float rest, int numSamples) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &rest, sizeof bits);
        for (int k = 0; k < strings; ++k)
        {
            const auto sk = static_cast<std::size_t> (k);
            const float* ring = course.injectionRing[sk].data();
            bool lagging = lags (course.strings[sk]);
            int delay = lagging ? std::max (course.strikeReach (sk), course.nutReach (sk) + 1) : course.strikeReach (sk);
            if (k == 0 && strings == kUnisonStrings && lags (course.polarisationLine))
            {
                // The polarisation line of a struck course reads string 0's ring too.
                delay = std::max (delay, course.polarisationNutReach() + 1);
                lagging = true;
            }
            // A string whose strike delay has a fraction reads two slots a sample: at the last sample
            // of the call the nearer one is a slot from before the call too.
            const int reads = numSamples + course.strikeReach (sk) - course.strikeDelay[sk];
            const bool whole = delay < 0 || delay >= kInjectionRingSize || numSamples >= kInjectionRingSize;
            const int first = whole ? 0 : (course.ringIndex + 1 - delay) & (kInjectionRingSize - 1);
            const int count = whole ? kInjectionRingSize : lagging ? delay : std::min (reads, delay);
            if (! holdsOnly (ring, first, count, bits))
                return false;
        }
        return true;
    }

    // What the string update does to those rings in numSamples samples: `rest`, slot after slot.
    void fillRings (StringCourse& course, int strings, float rest, int numSamples) noexcept
    {
        const int count = std::min (numSamples, kInjectionRingSize);
        const int start = (course.ringIndex + 1) & (kInjectionRingSize - 1);
        const int beforeWrap = std::min (count, kInjectionRingSize - start);
        for (int k = 0; k < strings; ++k)
        {
            float* ring = course.injectionRing[static_cast<std::size_t> (k)].data();
            std::fill (ring + start, ring + start + beforeWrap, rest);
            std::fill (ring, ring + (count - beforeWrap), rest);
        }
        course.ringIndex = (course.ringIndex + numSamples) & (kInjectionRingSize - 1);
    }

    // Per vector of `width` lanes of a wave group whose first `used` lanes hold waveguides: the
    // sections every one of them runs and the sections any runs.
    void spanSections (simd::WaveGroup& w, int used, int width) noexcept
    {
        for (int v = 0; v * width < kGroupLanes; ++v)
        {
            int shared = kMaxDispersionSections;
            int largest = 0;
            for (int j = v * width; j < std::min ((v + 1) * width, used); ++j)
            {
                shared = std::min (shared, w.sectionCount[j]);
                largest = std::max (largest, w.sectionCount[j]);
            }
            w.sharedSections[v] = std::min (shared, largest);
            w.maxSections[v] = largest;
        }
    }
} // namespace

void StringBank::render (StringCourse* courses, int count, float bridgeCoupling, float resonanceDrive,
                         float* left, float* right, int numSamples, SimdLevel wanted) noexcept
{
    if (numSamples <= 0)
        return;

    const SimdLevel level = usableSimdLevel (wanted);
    const int width = widthOf (level);
    count = std::clamp (count, 0, simd::kMaxCourses);
    bool bridgeSidesMoved = false;
    if (keepsLayout (courses, count, width) && refreshWaves (bridgeSidesMoved))
    {
        // The runs and the lanes that run alone follow from the bridge-side delays alone.
        if (bridgeSidesMoved)
            limitRuns();
        packCourses (numSamples);
        if (bridgeSidesMoved)
            findAloneLanes();
        retuneAloneRows();
    }
    else
    {
        pack (courses, count, numSamples, width);
        rememberLayout (courses, count, width);
    }
    stamp = lastStamp.fetch_add (1, std::memory_order_relaxed) + 1;
    const simd::StringCall call { bridgeCoupling, resonanceDrive, left, right, numSamples };
    forLevel (level, &simd::runStringsSse2, &simd::runStringsAvx2, &simd::runStringsAvx512) (lanes, call);
    unpack (numSamples);
}

bool StringBank::keepsLayout (const StringCourse* courses, int count, int width) const noexcept
{
    if (stamp == 0 || courses != keptCourses || count != keptCount || width != keptWidth)
        return false;
    for (int i = 0; i < count; ++i)
        if (courses[i].active != keptActive[i] || (courses[i].active && courses[i].struck != keptStruck[i]))
            return false;
    return true;
}

void StringBank::rememberLayout (const StringCourse* courses, int count, int width) noexcept
{
    keptCourses = courses;
    keptCount = count;
    keptWidth = width;
    for (int i = 0; i < count; ++i)
    {
        keptActive[i] = courses[i].active;
        keptStruck[i] = courses[i].struck;
    }
}

// Lays out again the waveguides changed since the last call, only the loops of those whose loop
// alone moved; false when one of them no longer has the sections its lane has. bridgeSidesMoved
// tells whether any bridge-side delay may have changed. (A lane that ran alone and runs in the
// lanes again is laid out again by findAloneLanes: its rows in the wave group were only run over.)
bool StringBank::refreshWaves (bool& bridgeSidesMoved) noexcept
{
    simd::StringLanes& s = lanes;
    const std::uint64_t moved = stamp | StringWaveguide::kLoopMoved;
    for (int g = 0; g < s.courseGroups; ++g)
        for (int p = 0; p < (g < s.struckGroups ? simd::kPlanes : 1); ++p)
        {
            const int wg = s.waveGroupOf[g][p];
            simd::WaveGroup& w = s.waves[wg];
            for (int j = 0; j < s.usedLanes[g]; ++j)
            {
                StringWaveguide& wave = *waveOfLane[wg][j];
                if (wave.bankStamp == stamp)
                    continue;
                if (sectionsOf (wave) != w.sectionCount[j])
                    return false;
                if (wave.bankStamp == moved)
                {
                    bridgeSidesMoved = refreshLoop (w, j, wave) || bridgeSidesMoved;
                    continue;
                }
                refreshWave (w, j, wave, keptWidth);
                bridgeSidesMoved = true;
            }
        }
    s.sectionsKept = 1;
    return true;
}

// The lines' positions and the tuning coefficients of a waveguide whose loop was split anew; true
// when a bridge-side delay changed.
bool StringBank::refreshLoop (simd::WaveGroup& w, int j, const StringWaveguide& wave) noexcept
{
    bool bridgeSideMoved = false;
    for (std::size_t k = 0; k < 4; ++k)
    {
        const DelayLine& line = wave.lines[k];
        const int readStart = line.writeIndex - line.delay;
        bridgeSideMoved = bridgeSideMoved || (k >= 2 && readStart != w.lines[k].readStart[j]);
        w.lines[k].readStart[j] = readStart;
        w.lines[k].writeStart[j] = line.writeIndex;
    }
    w.tuning.a1[j] = wave.tuning.a1;
    w.tuning.a2[j] = wave.tuning.a2;
    w.nutSkipped[j] = wave.nutSkipped; // a new split wrote the skipped lines out
    w.nutSteady[j] = wave.nutSteady;
    w.bridgeSkipped[j] = wave.bridgeSkipped;
    return bridgeSideMoved;
}

void StringBank::refreshWave (simd::WaveGroup& w, int j, StringWaveguide& wave, int width) noexcept
{
    packWave (w, j, wave);
    const int count = w.sectionCount[j];
    const int run = w.maxSections[j / width];
    // Sections the lane lacks start silent.
    const DispersionSection none {};
    for (int i = 0; i < run; ++i)
        packSection (w.sections[i], j, i < count ? wave.sections[static_cast<std::size_t> (i)] : none);
}

SimdLevel StringBank::fittingLevel (const StringCourse* courses, int count, SimdLevel wanted) noexcept
{
    const SimdLevel level = usableSimdLevel (wanted);
    if (level != SimdLevel::Avx512)
        return level;
    int struck = 0;
    int sympathetic = 0;
    for (int i = 0; i < std::clamp (count, 0, simd::kMaxCourses); ++i)
        if (courses[i].active)
            ++(courses[i].struck ? struck : sympathetic);
    // Waveguides in use against the lanes of the sixteen-lane vectors they fill: at least two thirds.
    const int lanes = 16 * (simd::kPlanes * ((struck + 15) / 16) + (sympathetic + 15) / 16);
    const int used = simd::kPlanes * struck + sympathetic;
    return 3 * used >= 2 * lanes ? SimdLevel::Avx512 : SimdLevel::Avx2;
}

// Active courses in the order they take lanes: struck courses, then courses in sympathy, each
// ordered by section count (most first), so that lanes side by side mostly run the same number of
// sections; in course order within a count.
struct StringBank::CourseOrder
{
    static constexpr int kStruck = 0;
    static constexpr int kSympathetic = 1;

    int slots[2][simd::kMaxCourses]; // course slots, per kind
    int count[2];
};

void StringBank::pack (StringCourse* courses, int count, int numSamples, int width) noexcept
{
    count = std::clamp (count, 0, simd::kMaxCourses);
    CourseOrder order;
    orderCourses (courses, count, order);
    assignLanes (courses, count, order);
    packWaves (width);
    limitRuns();
    std::fill (std::begin (ringRestRun), std::end (ringRestRun), 0);
    packCourses (numSamples);
    findAloneLanes();
    lanes.sectionsKept = 0;
}

void StringBank::orderCourses (const StringCourse* courses, int count, CourseOrder& order) noexcept
{
    // One counting pass: how many courses of each kind have each rank, then where each rank
    // starts, then every course to its place.
    const auto kindOf = [] (const StringCourse& c) { return c.struck ? CourseOrder::kStruck : CourseOrder::kSympathetic; };
    const auto rankOf = [] (const StringCourse& c) { return kMaxDispersionSections - sectionsOf (c.strings[0]); };
    int next[2][kMaxDispersionSections + 1] {};
    for (int i = 0; i < count; ++i)
        if (courses[i].active)
            ++next[kindOf (courses[i])][rankOf (courses[i])];
    for (int kind = 0; kind < 2; ++kind)
    {
        int total = 0;
        for (int& slot : next[kind])
        {
            const int n = slot;
            slot = total;
            total += n;
        }
        order.count[kind] = total;
    }
    for (int i = 0; i < count; ++i)
    {
        if (! courses[i].active)
            continue;
        const int kind = kindOf (courses[i]);
        int& at = next[kind][rankOf (courses[i])];
        order.slots[kind][at] = i;
        ++at;
    }
}

void StringBank::assignLanes (StringCourse* courses, int count, const CourseOrder& order) noexcept
{
    simd::StringLanes& s = lanes;
    int laneOfSlot[simd::kMaxCourses];
    s.courseGroups = 0;
    s.struckGroups = (order.count[CourseOrder::kStruck] + kGroupLanes - 1) / kGroupLanes;
    waveGroupCount = 0;
    for (int kind = 0; kind < 2; ++kind)
    {
        const int* list = order.slots[kind];
        const int planes = kind == CourseOrder::kStruck ? simd::kPlanes : 1;
        for (int first = 0; first < order.count[kind]; first += kGroupLanes)
        {
            const int g = s.courseGroups++;
            const int used = std::min (kGroupLanes, order.count[kind] - first);
            s.usedLanes[g] = used;
            for (int p = 0; p < planes; ++p)
                s.waveGroupOf[g][p] = waveGroupCount++;
            for (int j = 0; j < kGroupLanes; ++j)
            {
                const int lane = g * kGroupLanes + j;
                StringCourse* c = j < used ? &courses[list[first + j]] : nullptr;
                courseOfLane[lane] = c;
                if (c != nullptr)
                    laneOfSlot[list[first + j]] = lane;
                for (int p = 0; p < planes; ++p)
                    waveOfLane[s.waveGroupOf[g][p]][j] = c != nullptr ? &waveguideOf (*c, p) : nullptr;
            }
        }
    }

    s.courseCount = 0;
    for (int i = 0; i < count; ++i)
        if (courses[i].active)
            s.laneOfCourse[s.courseCount++] = laneOfSlot[i];
}

void StringBank::limitRuns() noexcept
{
    // Runs may be as long as the shortest bridge-side delay of the strings allows.
    simd::StringLanes& s = lanes;
    s.runLimit = simd::kRunLength;
    for (int g = 0; g < s.courseGroups; ++g)
        for (int p = 0; p < (g < s.struckGroups ? simd::kStringPlanes : 1); ++p)
            for (int j = 0; j < s.usedLanes[g]; ++j)
            {
                const int distance = laneBridgeDistance (s.waves[s.waveGroupOf[g][p]].lines[2], j);
                if (distance > 0)
                    s.runLimit = std::min (s.runLimit, distance);
            }
}

void StringBank::packCourses (int numSamples) noexcept
{
    simd::StringLanes& s = lanes;
    s.busyCount = 0;
    for (int g = 0; g < s.courseGroups; ++g)
        for (int j = 0; j < kGroupLanes; ++j)
        {
            const int lane = g * kGroupLanes + j;
            s.courseBusy[lane] = 0;
            if (courseOfLane[lane] != nullptr)
                packCourse (g, j, *courseOfLane[lane], numSamples);
            else
                packCoursePadding (s, lane);
        }
}

void StringBank::packCourse (int g, int j, StringCourse& c, int numSamples) noexcept
{
    simd::StringLanes& s = lanes;
    const int lane = g * kGroupLanes + j;
    const int strings = g < s.struckGroups ? kUnisonStrings : 1;
    s.impedance[lane] = static_cast<float> (c.impedance);
    s.reflection[lane] = c.reflection;
    s.reflectionTarget[lane] = c.reflectionTarget;
    s.dampedReflection[lane] = c.dampedReflection;
    s.bridgeLoss[lane] = c.bridgeLoss;
    s.gain[lane] = c.gain;
    s.pan[lane] = c.pan;
    s.rightShare[lane] = 1.0f - c.pan;
    s.peak[lane] = c.peak;

    // The injection while the hammer is away. A course whose rings hold nothing else feeds its
    // strings that same excitation all call long.
    const float atRest = c.injectionOf (0.0);
    s.restInjection[lane] = atRest;
    s.restPolarisationNut[lane] = 0.0f;
    for (int k = 0; k < strings; ++k)
    {
        const auto sk = static_cast<std::size_t> (k);
        simd::WaveGroup& w = s.waves[s.waveGroupOf[g][k]];
        w.restExcitation[j] = atRest * c.hammerWeight[sk];
        w.restNutExcitation[j] = StringCourse::nutwardExcitation (c.strings[sk], w.restExcitation[j], atRest, atRest, 0.0f, c.hammerWeight[sk]);
    }
    if (g < s.struckGroups)
    {
        simd::WaveGroup& resonance = s.waves[s.waveGroupOf[g][simd::kResonancePlane]];
        resonance.restExcitation[j] = resonance.restNutExcitation[j] = 0.0f;
        simd::WaveGroup& polarisation = s.waves[s.waveGroupOf[g][simd::kPolarisationPlane]];
        polarisation.restExcitation[j] = kPolarisationDrive * atRest;
        polarisation.restNutExcitation[j] = StringCourse::nutwardExcitation (c.polarisationLine, polarisation.restExcitation[j],
                                                                             polarisation.restExcitation[j], polarisation.restExcitation[j], 0.0f, 1.0f);
        s.restPolarisationNut[lane] = polarisation.restNutExcitation[j];
    }

    // Rings that have taken nothing but that excitation for a whole turn hold nothing else: the
    // call would only write it again. Nothing outside the bank touched them while the course's
    // first string keeps the stamp of the last call.
    std::uint32_t restBits;
    std::memcpy (&restBits, &atRest, sizeof restBits);
    const bool untouched = stamp != 0 && c.strings[0].bankStamp == stamp && ringRest[lane] == restBits;
    const bool hammer = c.hammer.contactSamplesLeft >= 1;
    if (! hammer && untouched && ringRestRun[lane] >= kInjectionRingSize)
    {
        c.ringIndex = (c.ringIndex + numSamples) & (kInjectionRingSize - 1);
        return;
    }
    if (! hammer && ringsAtRest (c, strings, atRest, numSamples))
    {
        fillRings (c, strings, atRest, numSamples);
        ringRestRun[lane] = std::min ((untouched ? ringRestRun[lane] : 0) + numSamples, kInjectionRingSize);
        ringRest[lane] = restBits;
        return;
    }
    ringRestRun[lane] = 0;
    s.courseBusy[lane] = 1;
    simd::BusyCourse& b = s.busy[s.busyCount++];
    b.lane = lane;
    b.strings = strings;
    b.course = &c;
    for (int k = 0; k < kUnisonStrings; ++k)
        b.waveGroup[k] = s.waveGroupOf[g][k < strings ? k : 0];
}

void StringBank::packWaves (int width) noexcept
{
    simd::StringLanes& s = lanes;
    for (int g = 0; g < s.courseGroups; ++g)
    {
        const int used = s.usedLanes[g];
        const int planes = g < s.struckGroups ? simd::kPlanes : 1;
        for (int p = 0; p < planes; ++p)
        {
            const int wg = s.waveGroupOf[g][p];
            simd::WaveGroup& w = s.waves[wg];
            StringWaveguide* const* waves = waveOfLane[wg];
            for (int j = 0; j < kGroupLanes; ++j)
            {
                if (waves[j] == nullptr)
                    packWavePadding (w, j);
                else
                    packWave (w, j, *waves[j]);
            }
            spanSections (w, used, width);
        }
    }
}

// The resonance and polarisation lines feed only their own course's output: one too short for
// the run simply runs sample by sample.
void StringBank::findAloneLanes() noexcept
{
    simd::StringLanes& s = lanes;
    const int keptAlone = s.aloneCount;
    s.aloneCount = 0;
    for (int g = 0; g < s.struckGroups; ++g)
        for (int p = simd::kStringPlanes; p < simd::kPlanes; ++p)
        {
            const int wg = s.waveGroupOf[g][p];
            simd::WaveGroup& w = s.waves[wg];
            for (int j = 0; j < s.usedLanes[g]; ++j)
            {
                StringWaveguide& wave = *waveOfLane[wg][j];
                const int distance = laneBridgeDistance (w.lines[2], j);
                const bool wasAlone = w.alone[j] != 0;
                if (! (distance > 0 && distance < s.runLimit))
                {
                    if (wasAlone)
                        refreshWave (w, j, wave, keptWidth);
                    continue;
                }
                w.alone[j] = 1;
                const int a = s.aloneCount++;
                simd::AloneLane& alone = s.aloneLanes[a];
                // The row lane still holds this waveguide's chain when the last call left it there
                // and nothing but its loop changed since (retuneAloneRows takes a new loop's
                // tuning coefficient).
                const bool kept = wasAlone && a < keptAlone && alone.wave == &wave
                               && (wave.bankStamp & ~StringWaveguide::kLoopMoved) == stamp;
                alone.courseLane = g * kGroupLanes + j;
                alone.waveGroup = wg;
                alone.lane = j;
                alone.plane = p;
                alone.wave = &wave;
                if (! kept)
                    packAloneLane (a, wave);
            }
        }
    s.aloneSections = 0;
    s.aloneStretch = simd::kRunLength;
    for (int a = 0; a < s.aloneCount; ++a)
    {
        const simd::AloneLane& alone = s.aloneLanes[a];
        const int distance = laneBridgeDistance (s.waves[alone.waveGroup].lines[3], alone.lane);
        s.aloneSections = std::max (s.aloneSections, s.alone.sectionCount[a]);
        if (distance > 0)
            s.aloneStretch = std::min (s.aloneStretch, distance);
    }
    for (int a = 0; a < s.aloneCount; ++a)
        aloneRowSections[a] = std::max (aloneRowSections[a], s.aloneSections);
    // The rest of the last vector of any width filters silence: row lanes that held a chain since
    // they were last cleared are cleared.
    if (s.aloneCount < aloneRowsHeld)
        packAlonePadding (s.aloneCount, aloneRowsHeld);
    aloneRowsHeld = s.aloneCount;
}

// The tuning coefficients of the waveguides in the alone rows whose loops were split anew.
void StringBank::retuneAloneRows() noexcept
{
    const std::uint64_t moved = stamp | StringWaveguide::kLoopMoved;
    for (int a = 0; a < lanes.aloneCount; ++a)
    {
        const StringWaveguide& wave = *lanes.aloneLanes[a].wave;
        if (wave.bankStamp == moved)
        {
            lanes.alone.tuning[0][a] = wave.tuning.a1;
            lanes.alone.tuning[1][a] = wave.tuning.a2;
        }
    }
}

// The filter chain of a waveguide too short for the run into its row lane; sections it lacks
// but others run start silent (the rows past those the lane may have run hold silence already).
void StringBank::packAloneLane (int a, const StringWaveguide& wave) noexcept
{
    simd::AloneRows& rows = lanes.alone;
    packSection (rows.tuning, a, wave.tuning);
    rows.lossB0[a] = wave.lossB0;
    rows.lossA1[a] = wave.lossA1;
    rows.lossY1[a] = wave.lossY1;
    const int count = sectionsOf (wave);
    rows.sectionCount[a] = count;
    const DispersionSection none {};
    for (int i = 0; i < std::max (count, aloneRowSections[a]); ++i)
        packSection (rows.sections[i], a, i < count ? wave.sections[static_cast<std::size_t> (i)] : none);
    aloneRowSections[a] = count;
}

// Row lanes from .. to - 1 filter silence.
void StringBank::packAlonePadding (int from, int to) noexcept
{
    simd::AloneRows& rows = lanes.alone;
    const auto clear = [from, to] (float* row) { std::fill (row + from, row + to, 0.0f); };
    for (float* row : rows.tuning)
        clear (row);
    for (float* row : { rows.lossB0, rows.lossA1, rows.lossY1 })
        clear (row);
    std::fill (rows.sectionCount + from, rows.sectionCount + to, 0);
    for (float* row : rows.signal)
        clear (row);
    for (auto& section : rows.sections)
        for (float* row : section)
            clear (row);
    std::fill (aloneRowSections + from, aloneRowSections + to, 0);
}

// What the chains of the waveguides too short for the run leave behind, back into them.
void StringBank::unpackAloneLanes() noexcept
{
    const simd::AloneRows& rows = lanes.alone;
    for (int a = 0; a < lanes.aloneCount; ++a)
    {
        StringWaveguide& wave = *lanes.aloneLanes[a].wave;
        unpackSection (rows.tuning, a, wave.tuning);
        wave.lossY1 = rows.lossY1[a];
        for (int i = 0; i < rows.sectionCount[a]; ++i)
            unpackSection (rows.sections[i], a, wave.sections[static_cast<std::size_t> (i)]);
        wave.bankStamp = stamp; // the row lane keeps what the waveguide now holds
    }
}

void StringBank::packWave (simd::WaveGroup& w, int j, StringWaveguide& s) noexcept
{
    for (std::size_t k = 0; k < 4; ++k)
    {
        DelayLine& line = s.lines[k];
        simd::LaneLines& l = w.lines[k];
        l.buffer[j] = line.buffer.data();
        l.mask[j] = line.mask;
        l.readStart[j] = line.writeIndex - line.delay;
        l.writeStart[j] = line.writeIndex;
    }
    packSection (w.tuning, j, s.tuning);
    w.lossB0[j] = s.lossB0;
    w.lossA1[j] = s.lossA1;
    w.lossY1[j] = s.lossY1;
    w.alone[j] = 0;
    w.sectionCount[j] = sectionsOf (s);
    w.sectionSource[j] = &s.sections[0].a1;
    w.nutSkipped[j] = s.nutSkipped;
    w.nutSteady[j] = s.nutSteady;
    w.bridgeSkipped[j] = s.bridgeSkipped;
}

void StringBank::unpack (int numSamples) noexcept
{
    unpackAloneLanes();
    simd::StringLanes& s = lanes;
    const int last = s.lastRunLength - 1;
    for (int g = 0; g < s.courseGroups; ++g)
    {
        const int strings = g < s.struckGroups ? kUnisonStrings : 1;
        const simd::CourseRun& r = s.run;
        for (int j = 0; j < s.usedLanes[g]; ++j)
        {
            const int lane = g * kGroupLanes + j;
            StringCourse& c = *courseOfLane[lane];
            c.reflection = s.reflection[lane];
            c.peak = s.peak[lane];
            c.bridgeMean = r.mean[last][lane];
            c.bridgeForce = r.force[last][lane];
            c.couplingWeight = *simd::weightFrom (s, lane, last).at;
            for (int k = 0; k < strings; ++k)
                c.bridgeSample[static_cast<std::size_t> (k)] = s.waves[s.waveGroupOf[g][k]].bridge[last][j];
        }

        const int planes = g < s.struckGroups ? simd::kPlanes : 1;
        for (int p = 0; p < planes; ++p)
        {
            const int wg = s.waveGroupOf[g][p];
            simd::WaveGroup& w = s.waves[wg];
            const int used = s.usedLanes[g];
            // The lanes' positions move on, and the waveguides' with them.
            for (simd::LaneLines& l : w.lines)
                for (int j = 0; j < used; ++j)
                {
                    const int index = (l.writeStart[j] + numSamples) & l.mask[j];
                    l.readStart[j] += index - l.writeStart[j];
                    l.writeStart[j] = index;
                }
            for (int j = 0; j < used; ++j)
            {
                StringWaveguide& out = *waveOfLane[wg][j];
                for (std::size_t k = 0; k < 4; ++k)
                    out.lines[k].writeIndex = w.lines[k].writeStart[j];
                out.nutSkipped = w.nutSkipped[j];
                out.nutSteady = w.nutSteady[j];
                out.bridgeSkipped = w.bridgeSkipped[j];
                if (w.alone[j] != 0)
                    continue; // its filter memories come back from the alone rows
                unpackSection (w.tuning, j, out.tuning);
                out.lossY1 = w.lossY1[j];
                out.bankStamp = stamp;
            }
        }
    }
}
} // namespace velmora
