#pragma once

#include "BodyConvolver.h"
#include "CourseRange.h"
#include "EngineParams.h"
#include "HalfBandDecimator.h"
#include "OutputStage.h"
#include "SimdLevel.h"
#include "StringBank.h"
#include "StringCourse.h"
#include "StrokeNoise.h"
#include "Tuning.h"

#include <array>
#include <cstdint>
#include <limits>

namespace velmora
{
inline constexpr int kMidiNoteCount = 128;

// Longest run of host samples one render call produces.
inline constexpr int kMaxRenderSamples = 32;

// Designs per course: its three unison strings, the resonance line and the polarisation line.
inline constexpr int kDesignsPerCourse = 5;
inline constexpr int kPolarisationDesignIndex = 4;

// Lines of a course the hammer strikes: its three unison strings and its polarisation line.
inline constexpr int kStruckLines = kUnisonStrings + 1;

// Largest number of internal-rate samples one render call produces (twice the host samples when
// the model oversamples).
inline constexpr int kMaxInternalRenderSamples = 2 * kMaxRenderSamples;

// The two implementations of render. Reference is the straightforward one, sample by sample through
// every stage; Fast runs each stage over the whole call and uses vector kernels. Both give the same
// output bit for bit; Reference is kept to measure and check Fast against.
enum class EnginePath
{
    Reference,
    Fast,
};

// Length of the longest loop a course slot can need at the given internal rate: a string an octave
// below the slot's lowest possible note (its equal-tempered note at A4 = 415 Hz), with a margin.
int courseLineLength (int slot, double internalRate) noexcept;

// The whole state of the instrument model for one prepared processor. Created and prepared by the
// driver (EngineDriver.h), which is the only way an engine reaches the audio thread. The engine's
// own operations are the only code that changes its state; the members stay public for reading.
//
// Its code, by topic: SantoorEngine.cpp (preparation and reset), SantoorEngineControls.cpp
// (parameters, keys, controllers, roll), SantoorEngineStringSet.cpp (buildStringSet),
// SantoorEngineStrike.cpp (strike), SantoorEngineRender.cpp (render and the fast path),
// SantoorEngineReference.cpp (the reference path's variants, tickStrings among them).
class SantoorEngine
{
public:
    SantoorEngine() = default;

    // Prepares the engine for the host rate `rate` (finite, above 0): the rates and oversampling,
    // the body, the output stage, the course lines, the string set of the current parameters, then
    // reset (which also readies the stroke noise for the host rate). Runs on the main thread:
    // allocates.
    void prepare (double rate);

    // Returns the model to silence between blocks: clears strings, hammers, keys, body, output
    // chain, noise and controllers. Keeps the tuning, the parameters, the rates and the random
    // generators. Allocates nothing.
    void reset() noexcept;

    // Sizes every course slot's delay lines for the internal rate and sets the hammers' time step.
    // Part of preparation: allocates.
    void allocateCourseLines (double internalRate);

    // Takes a parameter snapshot at the start of a block: rebuilds the string set when a tuning field
    // changed, updates the shelves and the room, and sets the output gain. A snapshot equal bit for bit
    // to currentParams, once one has been applied since preparation, changes nothing and is passed over.
    void applyParams (const EngineParams& params) noexcept;

    // The keys and controllers, as the driver reads them from MIDI. A key (note 0..127) that goes
    // down is held, draws its first roll interval and strikes its course, if it has one, with
    // `velocity` 0..1; one that goes up only stops being held. releaseAllKeys lets every key go and
    // lifts the pedal; no string is silenced. The wheel and pedal positions are limited to at most
    // 1, the bend to -1..1.
    void noteOn (int note, float velocity) noexcept;
    void noteOff (int note) noexcept;
    void releaseAllKeys() noexcept;
    void setModWheel (float position) noexcept;
    void setSustainPedal (float position) noexcept;
    void setPitchBend (float position) noexcept;

    // The mod-wheel roll before a run of `numSamples` samples: every held key whose countdown runs
    // out re-strikes its course.
    void rollHeldNotes (int numSamples) noexcept;

    // Retunes the courses to the scale, intonation, unison spread, decay and strike point of
    // `params`. Allocates nothing; may run on the audio thread between blocks.
    void buildStringSet (const EngineParams& params) noexcept;

    // Sets course slot `course` (below the string set's count) ringing with a hammer stroke of
    // `velocity` 0..1 and starts its stroke noise.
    void strike (int course, float velocity) noexcept;

    // Advances every active course by one internal-rate sample and adds its output to left and right.
    void tickStrings (float& left, float& right, float resonanceDrive) noexcept;

    // Writes numSamples (0 to 32) host-rate samples to left and right: the block-rate controls,
    // then strings, stroke noise, body and output chain per sample, then the release of quiet courses.
    // The pitch controls (bend smoothing, bend time, strike glide and the re-tuning they ask for)
    // step on their own clock, every controlSpan host samples, also within a call. Runs the
    // implementation `path` names.
    void render (float* left, float* right, int numSamples) noexcept;

    // The string stage of the fast path: numInternalSamples (at most 64) internal-rate samples of
    // every active course, mixed into left and right (overwritten, not added to).
    void renderStrings (float* left, float* right, int numInternalSamples, float resonanceDrive) noexcept;

    // Chooses the implementation render (and buildStringSet) runs; both give identical output, and
    // the engine may change between them at any time between calls.
    void setPath (EnginePath newPath) noexcept;
    EnginePath getPath() const noexcept { return path; }

    // Chooses the vector kernels of the fast path; a level the processor lacks falls back to the
    // best it has.
    void setSimdLevel (SimdLevel level) noexcept;
    SimdLevel getSimdLevel() const noexcept { return simdLevel; }

    // The output chain after the body: width, DC blocker, output gain, shelves, reverb, soft clip.
    void processOutputSample (float& left, float& right) noexcept;

    // Whether a render call now would only write +0 and change nothing but positions: no course is
    // simulated, no stroke noise runs, and every stage after the strings holds only +0 (with the
    // current width, gain and reverb amount). The fast path then writes the zeros and moves the
    // positions without computing anything.
    bool isSilent() const noexcept;
    // While the stages rest the fast path only counts the samples it skips; their positions are
    // moved on by the count when the stages are next fed (or compared): here, or by any call that
    // could change them. Afterwards every stage is as if each skipped run had moved it at once.
    void settleRest() noexcept;

    std::array<StringCourse, kCourseSlotCount> courses;
    std::array<NoteState, kMidiNoteCount> noteStates;
    StringSet stringSet;
    EngineParams currentParams;
    BodyConvolver bodyLeft;
    BodyConvolver bodyRight;
    OutputStage output;
    StrokeNoiseVoices strokeNoise {};
    std::uint32_t noiseRng = 31249;        // 0x7A11
    double noiseRate = 48000.0;
    std::uint32_t strikeRng = 5908224;     // 0x5A2700
    HalfBandDecimator decimatorLeft;
    HalfBandDecimator decimatorRight;
    float dcState[4] {};                   // previous input and output, left then right
    double sampleRate = 48000.0;
    double internalRate = 96000.0;
    std::int32_t oversample = 2;
    std::int32_t controlSpan = 32;      // host samples between two steps of the pitch controls
    std::int32_t controlCountdown = 0;  // host samples until their next step; 0: before the next sample
    std::uint32_t strikeCounter = 0;
    float bendTarget = 0.0f;
    float bendSmoothed = 0.0f;
    float strokeLevel = 1.0f;
    float outputGain = 1.0f;
    float sustain = 0.0f;
    float modWheel = 0.0f;
    float bridgeCoupling = 0.0f;


private:
    // A key's held state, with its course's count of held keys kept in step.
    void holdKey (int note, bool held) noexcept;
    // Every course's count of held keys worked out again from the keys and the note map.
    void countHeldNotes() noexcept;
    std::int32_t rollInterval (float u) const noexcept;

    // The reference path's variants (SantoorEngineReference.cpp).
    void renderReference (float* left, float* right, int numSamples) noexcept;
    void dampReleasedCoursesReference (float fallTime) noexcept;
    void bendCourseLinesReference (StringCourse& course, float cents) noexcept;
    void designStringsReference (const DesignRequest* requests, StringDesign* const* designs, int designCount,
                                 double rate) const noexcept;

    void renderFast (float* left, float* right, int numSamples) noexcept;
    void renderStages (float* left, float* right, int numSamples, float resonanceDrive) noexcept;
    bool anyCourseActive() const noexcept;
    bool stagesAtRest() const noexcept; // isSilent() apart from the courses
    void skipSilence (std::int64_t numSamples) noexcept;
    // The skipped samples applied and the stages' rest to be found again: before anything that could
    // feed them or change their rest (strikes, parameters, reset, the reference path, path or level).
    void wakeStages() noexcept;

    bool beginCourse (StringCourse& course, const StringTuning& tuning, const EngineParams& params, DesignRequest* requests,
                      StringDesign** designs) noexcept;
    void designReferenceStrings (const DesignRequest* requests) noexcept;
    void finishCourse (int slot, bool changed) noexcept;
    void silenceCourse (int slot) noexcept;
    void updateCourseControls() noexcept;
    void stepPitchControls() noexcept;
    void retuneCourses (double samples, bool pendingOnly) noexcept;
    // Host samples from `done` on that may be rendered before the pitch controls step again.
    int samplesBeforeControlStep (int done, int numSamples) const noexcept;
    // Moves the control clock on by `count` rendered samples and steps when `more` samples follow.
    void advanceControlClock (int count, bool more) noexcept;
    void dampReleasedCourses (float fallTime) noexcept;
    void retuneCourse (StringCourse& course, float glideDecay) noexcept;
    void bendCourseLines (StringCourse& course, float cents) noexcept;
    void releaseQuietCourses (int numSamples) noexcept;

    // Host samples in which everything on a course's lines passes its bridge: its longest loop.
    float loopHostSamples (const StringCourse& course) const noexcept;

    // Whether applyParams has run since preparation, so that currentParams is in force.
    bool paramsApplied = false;

    EnginePath path = EnginePath::Fast;
    SimdLevel simdLevel = supportedSimdLevel();

    // The string stage of the fast path: the active courses run side by side in vector lanes.
    StringBank stringBank;

    // What the string designs of the last rebuild took from their frequencies alone, per course slot
    // and design (its three strings, resonance line, polarisation line).
    std::array<DesignMemo, kCourseSlotCount * kDesignsPerCourse> designMemo {};
    // The same for the struck lines' designs at the reference rate.
    std::array<DesignMemo, kCourseSlotCount * kStruckLines> referenceMemo {};

    // Per course slot: whether its lines and injection rings may hold anything but zeros. Set for
    // every course a render simulates (and for a slot that loses an active course), cleared when they
    // are cleared.
    std::array<bool, kCourseSlotCount> linesMayHoldSound {};

    // The fast path's hand-damping targets of the courses for the fall time dampedTargetsTime (not a
    // number: to be worked out again, as after every rebuild).
    std::array<float, kCourseSlotCount> dampedTargets {};
    float dampedTargetsTime = std::numeric_limits<float>::quiet_NaN();

    // Whether any course was active once the block-rate controls of the current call had run.
    bool coursesActive = false;

    // Whether the courses rest so that the block-rate controls and the release of quiet courses
    // would change none of them: none active, re-tuning or bending, both peaks +0, the hand-damping
    // targets those of the pedal and damping restSustain and restDamping. Found by the release of
    // quiet courses; cleared by whatever changes a course (strikes, keys, rebuilds, reset) and by the
    // reference path, which always runs the controls in full. While it holds, the fast path leaves
    // the courses untouched.
    bool coursesResting = false;
    float restSustain = 0.0f;
    float restDamping = 0.0f;
    // Whether the stages after the strings have been found at rest (stagesAtRest) and nothing has
    // fed or changed them since, and the host samples skipped since then whose positions are still
    // to be moved (settleRest).
    bool stagesResting = false;
    std::uint64_t skippedSamples = 0;

    // Work buffers of the fast path: the string mix at the internal rate, then the host-rate signal.
    alignas (64) std::array<float, kMaxInternalRenderSamples> stringLeft {};
    alignas (64) std::array<float, kMaxInternalRenderSamples> stringRight {};
    alignas (64) std::array<float, kMaxRenderSamples> hostLeft {};
    alignas (64) std::array<float, kMaxRenderSamples> hostRight {};
    alignas (64) std::array<std::array<float, kMaxRenderSamples>, 4> bodyOut {}; // left and right of each convolver
};
} // namespace velmora
