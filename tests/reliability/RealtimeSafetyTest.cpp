// The built plug-in's audio-thread calls allocate nothing, free nothing and take no lock apart from
// the listener locks of host parameter values, whatever a host sends: counted, not assumed.
#include "WatchedSantoor.h"

#include "VelmoraSantoorEditor.h"
#include "VelmoraSantoorProcessor.h"

#include "EmbeddedEditor.h"
#include "HostWindow.h"

#include <cmath>
#include <functional>
#include <tuple>

namespace velmora::test
{
namespace
{

// If the counters were not linked in, every tally would read zero and every realtime check below
// would pass for nothing.
TEST (AudioThreadWatch, IsLinkedIntoThisExecutable)
{
    EXPECT_TRUE (allocationsCounted());
#if ! VELMORA_UNDER_TSAN
    // Lock counting is not expected in builds run under ThreadSanitizer.
    EXPECT_TRUE (locksCounted());
#endif
}

// The watch sees inside the loaded plug-in: a misused process call builds its report in a string
// (heap), and a host value runs its parameter's listeners under their locks.
TEST (AudioThreadWatch, SeesThePluginsOwnAllocationsAndLocks)
{
    // This builds the loaded plug-in activated for blocks of at most 64 frames, which makes the
    // 65-frame call below the misuse.
    WatchedSantoor santoor (Build::loaded, 48000.0, 64);
    EventList none;
    AudioPort tooLong (2, 65);
    OutputEvents out;

    EXPECT_EQ (santoor.instance.process (65, &tooLong, none, out), CLAP_PROCESS_ERROR);
    // Heap use seen from inside the plug-in's own error path shows that the tally reaches into the
    // loaded code.
    EXPECT_GT (santoor.instance.lastAudioThreadTally().allocations, 0u);
    EXPECT_GT (santoor.instance.lastAudioThreadTally().frees, 0u);

    if (! locksCounted())
        GTEST_SKIP() << "locks are not counted in this build";

    EventList value;
    // A host value for reverb at time 0, set to 0.9 normalised.
    value.paramValue (0, testhost::paramIdOf ("reverb"), 0.9);
    ASSERT_EQ (santoor.block (64, value), CLAP_PROCESS_CONTINUE);

    const auto& tally = santoor.instance.lastAudioThreadTally();
    EXPECT_GT (tally.locks, 0u);
    // Every lock taken must be one of the recorded parameter-listener locks, and the next check
    // shows that such locks were recorded at all.
    EXPECT_EQ (locksOutside (tally, santoor.listenerLocks), 0u) << tally.summary();
    EXPECT_FALSE (santoor.listenerLocks.empty());
}

// Host automation marks the preset modified on the audio thread, which posts nothing there; the
// editor still hears of it, once, on the message thread.
TEST (AudioThreadWatch, AutomationAfterAStateLoadTellsTheEditorOnTheMessageThread)
{
    // The linked build exposes the processor object, so its flag and callback can be reached
    // directly.
    WatchedSantoor santoor (Build::linked);
    ASSERT_NE (santoor.processor, nullptr);

    std::vector<uint8_t> state;
    // Saving and loading the state clears presetDirty, giving a known starting point.
    ASSERT_TRUE (saveState (santoor.instance, state));
    ASSERT_TRUE (loadState (santoor.instance, state));
    ASSERT_FALSE (santoor.processor->presetDirty.load());

    int told = 0;
    bool toldElsewhere = false;
    // Records how many calls arrive and whether any of them ran off the host's main thread.
    santoor.processor->onPresetChanged = [&]
    {
        ++told;
        toldElsewhere = toldElsewhere || santoor.host.currentThread() != ThreadKind::main;
    };

    // Three blocks automate reverb to 0.5, 0.6 and 0.7; only the first of them can change the
    // flag.
    for (int i = 0; i < 3; ++i)
    {
        EventList value;
        value.paramValue (0, testhost::paramIdOf ("reverb"), 0.5 + i * 0.1);
        ASSERT_EQ (santoor.block (64, value), CLAP_PROCESS_CONTINUE);
        EXPECT_TRUE (santoor.instance.lastAudioThreadTally().allocations == 0);
    }

    EXPECT_TRUE (santoor.processor->presetDirty.load());

    // This polls the message loop every 5 ms for up to 2 s, until the first call arrives.
    for (int waited = 0; waited < 2000 && told == 0; waited += 5)
    {
        juce::Thread::sleep (5);
        santoor.pumpMessages();
    }

    // The further 200 ms give a second, late call the chance to show, so that told == 1 means
    // exactly one call.
    juce::Thread::sleep (200);
    santoor.pumpMessages();
    // The callback captures locals by reference, so it is cleared before they go out of scope.
    santoor.processor->onPresetChanged = nullptr;

    EXPECT_EQ (told, 1);
    EXPECT_FALSE (toldElsewhere);
}

// Host automation reaches the open editor's controls on the message thread, though nothing is
// posted to it from the audio thread.
TEST (AudioThreadWatch, HostAutomationReachesTheControlsWithTheEditorOpen)
{
    if (! HostWindow::displayAvailable())
        GTEST_SKIP() << "needs an X display (ctest runs this under xvfb-run as reliability_editor_tests)";

    WatchedSantoor santoor (Build::linked);
    EmbeddedEditor editor (santoor.instance);
    ASSERT_TRUE (editor.waitUntilShown());
    // The open editor is reached through the processor, so its controls can be read on the message
    // thread.
    auto* window = dynamic_cast<VelmoraSantoorEditor*> (santoor.processor->getActiveEditor());
    ASSERT_NE (window, nullptr);
    const auto& tone = window->getContent().getKnobs()[0]->slider;
    const auto& thaat = window->getContent().getSettingsPage().getComboRows()[1]->combo;
    // Thaat starts at item 0, so the later index 5 can only come from the host value.
    ASSERT_EQ (thaat.getSelectedItemIndex(), 0);

    EventList values;
    values.paramValue (0, testhost::paramIdOf ("tone"), 0.9);
    values.paramValue (0, testhost::paramIdOf ("thaat"), 0.5);
    ASSERT_EQ (santoor.block (64, values), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (santoor.instance.lastAudioThreadTally().allocations == 0);
    // Moving two parameters with the editor open must still allocate nothing and take only
    // listener locks.
    EXPECT_EQ (locksOutside (santoor.instance.lastAudioThreadTally(), santoor.listenerLocks), 0u);

    // Tone runs from -1 to 1: 0.9 of the way is 0.8. Thaat's eleven scales: half-way is the sixth.
    EXPECT_TRUE (editor.runUntil ([&] { return std::abs (tone.getValue() - 0.8) < 1e-6 && thaat.getSelectedItemIndex() == 5; }, 3000))
        << "tone " << tone.getValue() << ", thaat " << thaat.getSelectedItemIndex();
}

//==================================================================================================
// A scenario plays blocks through one instance; everything its audio-thread calls do is summed.
struct Player
{
    WatchedSantoor& santoor;
    // When it is set, the editor gets two run passes after each block, so message-thread work
    // overlaps the audio calls.
    EmbeddedEditor* editor = nullptr; // open while the scenario plays, run between blocks
    // This count is the allowance that the allocation and free limits are checked against at the
    // end.
    uint64_t longMidiMessages = 0;    // messages over eight bytes, each of which JUCE may copy to the heap
    int failedBlocks = 0;
    float peak = 0.0f;
    bool finite = true;

    // Builds the block's events through fill, counts its long SysEx messages, runs the block, lets
    // the editor run, then scans both output channels for finiteness and peak.
    void play (uint32_t frames, const std::function<void (EventList&)>& fill = {},
               const clap_event_transport* transport = nullptr)
    {
        EventList in;

        if (fill)
            fill (in);

        for (uint32_t i = 0; i < in.size(); ++i)
        {
            if (in[i].type == CLAP_EVENT_MIDI_SYSEX)
            {
                // The header is the first member of a SysEx event, so a header whose type is SysEx
                // can be read as the whole event.
                const auto& sysex = reinterpret_cast<const clap_event_midi_sysex&> (in[i]);
                longMidiMessages += sysex.size > 8 ? 1 : 0;
            }
        }

        if (santoor.block (frames, in, transport) != CLAP_PROCESS_CONTINUE)
            ++failedBlocks;

        if (editor != nullptr)
            editor->run (2);

        // Only channels 0 and 1 are scanned, the stereo output.
        for (uint32_t c = 0; c < 2; ++c)
        {
            for (uint32_t i = 0; i < frames; ++i)
            {
                const float x = santoor.output.channel (c)[i];
                finite = finite && std::isfinite (x);
                peak = std::max (peak, std::abs (x));
            }
        }
    }

    // Plays empty blocks so that the notes ring out and the checks cover their decay.
    void ring (int blocks, uint32_t frames = 256)
    {
        for (int i = 0; i < blocks; ++i)
            play (frames);
    }
};

clap_id id (const char* parameterId)
{
    return testhost::paramIdOf (parameterId);
}

// Narrows each int to a byte, so message bytes can be written as plain literals.
std::vector<uint8_t> bytes (std::initializer_list<int> values)
{
    std::vector<uint8_t> b;

    for (const int v : values)
        b.push_back (static_cast<uint8_t> (v));

    return b;
}

template <typename Event>
void addRaw (EventList& in, uint32_t time, uint16_t type, Event event, uint16_t space = CLAP_CORE_EVENT_SPACE_ID)
{
    // The header gets the event's full size, its time, its space and its type, with flags set to
    // 0; the body stays zero-filled unless the caller set it.
    event.header = clap_event_header { sizeof (Event), time, space, type, 0 };
    in.add (event.header);
}

struct Scenario
{
    const char* name;
    std::function<void (Player&)> play;
    bool withEditor = false; // played with the editor open in a window of the host
};

// Two notes are held, then each step sends all 23 parameters in one 128-frame block at frames 0,
// 5, … 110. A value is ((step × 7 + t × 3) mod 11) / 10, for example step 1 and t = 2 give 13 mod
// 11 = 2, so 0.2.
void automateEveryParameter (Player& p, int steps)
{
    p.play (128, [] (EventList& in) { in.noteOn (0, 60, 0.9); in.noteOn (0, 64, 0.9); });

    for (int step = 0; step < steps; ++step)
    {
        p.play (128, [&] (EventList& in)
        {
            uint32_t t = 0;

            for (const char* parameter : { "tone", "resonance", "decay", "reverb", "sa", "thaat", "intonation",
                                           "off_notes", "a4", "spread", "variation", "strike", "roll_speed",
                                           "damping", "vel_curve", "volume", "width", "room", "eq_low", "eq_high",
                                           "stroke", "bend_range", "bend_time" })
            {
                in.paramValue (t * 5, id (parameter), ((step * 7 + static_cast<int> (t) * 3) % 11) / 10.0);
                ++t;
            }
        });
    }

    p.ring (8);
}

const std::vector<Scenario>& scenarios()
{
    // Built once; the test instantiation below sizes its range and names its tests from this list,
    // so the order of entries fixes each test's index.
    static const std::vector<Scenario> all {
        { "NotesOfEveryKeyChannelAndVelocity", [] (Player& p)
          {
              p.play (512, [] (EventList& in)
              {
                  // Keys run from −2 to 130 in steps of 3, past both ends of the MIDI range, at
                  // frames 0 to 396. Velocity (key mod 7) / 5 spans −0.4 to 1.2, and the channel
                  // key mod 20 − 2 spans −4 to 17.
                  for (int key = -2; key < 132; key += 3)
                      in.noteOn (static_cast<uint32_t> (key + 2) * 3, static_cast<int16_t> (key), (key % 7) / 5.0,
                                 static_cast<int16_t> (key % 20 - 2));
              });
              p.ring (8);
              p.play (512, [] (EventList& in)
              {
                  for (int key = -2; key < 132; key += 3)
                      in.noteOff (10, static_cast<int16_t> (key), 0.5, static_cast<int16_t> (key % 20 - 2));
                  // A negative velocity, an enormous one and a NaN.
                  in.noteOn (20, 60, -1.0);
                  in.noteOn (21, 62, 1e300);
                  in.noteOn (22, 64, std::nan (""));
              });
              p.ring (4);
          } },
        { "EveryCourseStruckAtOnceUnderTheChromaticScale", [] (Player& p)
          {
              // Normalised 1.0 selects thaat's last item.
              p.play (64, [] (EventList& in) { in.paramValue (0, id ("thaat"), 1.0); });
              p.play (512, [] (EventList& in)
              {
                  // This strikes all 44 keys from 43 to 86 in the same frame.
                  for (int16_t key = 43; key <= 86; ++key)
                      in.noteOn (0, key, 1.0);
              });
              p.ring (16);
          } },
        { "ControllersRollsPedalBendAndSystemMessages", [] (Player& p)
          {
              p.play (256, [] (EventList& in)
              {
                  in.noteOn (0, 60, 0.9);
                  in.noteOn (0, 67, 0.9);
                  in.midi (1, 0xB0, 1, 127);  // mod wheel: the held keys roll
                  in.midi (2, 0xB0, 64, 127); // sustain
                  // Standard MIDI messages: pitch bend at its top, channel pressure, polyphonic
                  // aftertouch, program change, clock and 0xFF.
                  in.midi (3, 0xE0, 0x7F, 0x7F);
                  in.midi (4, 0xD0, 100, 0);
                  in.midi (5, 0xA0, 60, 100);
                  in.midi (6, 0xC0, 5, 0);
                  in.midi (7, 0xF8, 0, 0);
                  in.midi (8, 0xFF, 0, 0);
                  in.midi (9, 0x45, 0x12, 0x7F); // no status byte
              });
              p.ring (40);
              p.play (256, [] (EventList& in)
              {
                  // Controller 123 (all notes off) on the sixth channel, controller 120 (all sound
                  // off), a full downward bend on the fourth channel, and the mod wheel back to
                  // zero.
                  in.midi (0, 0xB5, 123, 0);
                  in.midi (1, 0xB0, 120, 0);
                  in.midi (2, 0xE3, 0, 0);
                  in.midi (3, 0xB0, 1, 0);
              });
              p.ring (4);
          } },
        { "SysExShortLongHugeAndMalformed", [] (Player& p)
          {
              p.play (256, [] (EventList& in)
              {
                  in.noteOn (0, 62, 0.8);
                  // Three bytes is within the eight-byte limit, so this message is not counted as
                  // long; the eleven-byte one that follows is.
                  in.sysex (1, bytes ({ 0xF0, 0x7E, 0xF7 }));
                  in.sysex (2, bytes ({ 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0x01, 0x02, 0xF7 }));
                  // The last three messages are 1500 bytes with no start byte, one beginning with
                  // a note-on status, and one beginning with an end byte.
                  in.sysex (3, std::vector<uint8_t> (1500, 0x42));
                  in.sysex (4, bytes ({ 0x90, 60, 100, 1, 2, 3, 4, 5, 6, 7 }));
                  in.sysex (5, bytes ({ 0xF7, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0 }));
              });
              // 1800 bytes that start a SysEx message but never end it.
              std::vector<uint8_t> big (1800, 0x11);
              big.front() = 0xF0;
              p.play (256, [&] (EventList& in) { in.sysex (100, big); });
              p.ring (4);
          } },
        { "TransportInTheRecordAndAsEvents", [] (Player& p)
          {
              clap_event_transport transport {};
              transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
                              | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_IS_LOOP_ACTIVE;
              transport.tempo = 96.0;
              transport.tsig_num = 7;
              transport.tsig_denom = 8;
              p.play (256, [&] (EventList& in)
              {
                  in.noteOn (0, 65, 0.7);
                  in.transport (10, transport);
                  // The second transport event carries an absurd tempo and song position, at frame
                  // 500 of a 256-frame block.
                  transport.tempo = -1e308;
                  transport.song_pos_seconds = INT64_MIN;
                  in.transport (500, transport);
              }, &transport);
              p.ring (4);
          } },
        { "EventsOutOfOrderBeyondTheBlockAndEmptyBlocks", [] (Player& p)
          {
              p.play (128, [] (EventList& in)
              {
                  // Event times are out of order, one lies far beyond the block, and the note-off
                  // falls past its end.
                  in.noteOn (120, 60, 0.8);
                  in.noteOn (3, 64, 0.8);
                  in.noteOn (4000000000u, 67, 0.8);
                  in.noteOn (60, 72, 0.8);
                  in.noteOff (700, 60, 0.0);
              });
              // A zero-frame block that still carries a note and a host value, then an empty
              // zero-frame block.
              p.play (0, [] (EventList& in)
              {
                  in.noteOn (5, 62, 0.8);
                  in.paramValue (0, id ("volume"), 0.3);
              });
              p.play (0);
              p.ring (6, 128);
          } },
        { "BlockSizesFromOneToTheMaximum", [] (Player& p)
          {
              // Sizes straddle 32, 64 and the maximum of 512, with each note on the block's last
              // frame.
              for (const uint32_t frames : { 1u, 2u, 31u, 32u, 33u, 63u, 64u, 65u, 255u, 511u, 512u })
                  p.play (frames, [&] (EventList& in) { in.noteOn (frames - 1, static_cast<int16_t> (40 + frames % 50), 0.6); });

              // 600 one-frame blocks, with a new note every 50.
              for (uint32_t i = 0; i < 600; ++i)
                  p.play (1, [&] (EventList& in)
                  {
                      if (i % 50 == 0)
                          in.noteOn (0, static_cast<int16_t> (55 + i / 50), 0.7);
                  });
          } },
        { "AutomationOfEveryParameterIncludingRetuning", [] (Player& p) { automateEveryParameter (p, 24); } },
        { "HostValuesWithWrongIdsCookiesAndNumbers", [] (Player& p)
          {
              // Its address is passed as the cookie of the host values below.
              int dummy = 0;
              p.play (256, [&] (EventList& in)
              {
                  in.noteOn (0, 60, 0.5);
                  // An unknown id, an unknown id with a cookie, NaN, infinity and values far
                  // outside 0..1.
                  in.paramValue (1, 12345, 0.5);
                  in.paramValue (2, id ("volume"), 0.2, &dummy);
                  in.paramValue (3, 99, 0.2, &dummy);
                  in.paramValue (4, id ("reverb"), std::nan (""));
                  in.paramValue (5, id ("reverb"), INFINITY);
                  in.paramValue (6, id ("width"), -5.0);
                  in.paramValue (7, id ("width"), 5.0);
                  in.paramValue (8, id ("a4"), 1e300);
              });
              p.ring (4);
          } },
        { "EventsTheInstrumentIgnores", [] (Player& p)
          {
              p.play (256, [] (EventList& in)
              {
                  in.noteOn (0, 60, 0.8);
                  // Event types the instrument does not act on, an unknown type 200, and a note-on
                  // in space 77 rather than the core space.
                  addRaw (in, 1, CLAP_EVENT_NOTE_CHOKE, clap_event_note {});
                  addRaw (in, 2, CLAP_EVENT_NOTE_END, clap_event_note {});
                  addRaw (in, 3, CLAP_EVENT_NOTE_EXPRESSION, clap_event_note_expression {});
                  addRaw (in, 4, CLAP_EVENT_PARAM_MOD, clap_event_param_mod {});
                  addRaw (in, 5, CLAP_EVENT_PARAM_GESTURE_BEGIN, clap_event_param_gesture {});
                  addRaw (in, 6, CLAP_EVENT_PARAM_GESTURE_END, clap_event_param_gesture {});
                  addRaw (in, 7, CLAP_EVENT_MIDI2, clap_event_midi2 {});
                  addRaw (in, 8, 200, clap_event_midi {});
                  addRaw (in, 9, CLAP_EVENT_NOTE_ON, clap_event_note {}, 77);
              });
              p.ring (4);
          } },
        { "ResetBetweenBlocks", [] (Player& p)
          {
              p.play (256, [] (EventList& in) { in.noteOn (0, 60, 1.0); });
              p.santoor.instance.reset();
              p.play (256, [] (EventList& in) { in.noteOn (0, 62, 1.0); });
              p.santoor.instance.reset();
              p.ring (2);
          } },
        { "FlushOnTheAudioThreadWhileActive", [] (Player& p)
          {
              p.play (256, [] (EventList& in) { in.noteOn (0, 60, 1.0); });

              EventList in;
              in.paramValue (0, id ("reverb"), 0.6);
              in.noteOn (10, 67, 0.9);
              OutputEvents out;
              AudioThreadTally tally;
              // The flush runs on the host's audio thread inside its own watch scope, and its
              // tally is then added to the host's total so the final checks include it.
              p.santoor.host.onAudioThread ([&]
              {
                  const WatchScope watch (tally);
                  p.santoor.instance.flush (in, out);
              });
              p.santoor.host.addToAudioThreadTally (tally);
              p.ring (4);
          } },
        { "HostAutomationAfterAStateLoad", [] (Player& p)
          {
              // A state load clears the preset's modified flag; the first value the host then
              // automates marks it again, on the audio thread.
              std::vector<uint8_t> state;
              // The flag starts cleared, and the reverb value in the next block sets it during
              // process.
              ASSERT_TRUE (saveState (p.santoor.instance, state));
              ASSERT_TRUE (loadState (p.santoor.instance, state));
              p.play (256, [] (EventList& in)
              {
                  in.noteOn (0, 60, 1.0);
                  in.paramValue (0, id ("reverb"), 0.55);
              });
              p.ring (2);
          } },
        { "HostAutomationAfterAPresetStepThroughTheState", [] (Player& p)
          {
              // The same through a project reload with a modified preset: the flag is restored set.
              p.play (64, [] (EventList& in) { in.paramValue (0, id ("tone"), 0.2); });
              std::vector<uint8_t> state;
              ASSERT_TRUE (saveState (p.santoor.instance, state));
              ASSERT_TRUE (loadState (p.santoor.instance, state));
              p.play (256, [] (EventList& in)
              {
                  in.noteOn (0, 60, 1.0);
                  in.paramValue (0, id ("tone"), 0.9);
              });
              p.ring (2);
          } },
        { "AutomationWithTheEditorOpen", [] (Player& p) { automateEveryParameter (p, 12); }, true },
        { "NotesWithTheEditorOpen", [] (Player& p)
          {
              p.play (256, [] (EventList& in) { in.noteOn (0, 60, 1.0); in.noteOn (3, 67, 1.0); });
              p.ring (20);
          }, true },
    };

    return all;
}

// The parameter is a scenario index paired with the build it runs against.
class AudioThread : public ::testing::TestWithParam<std::tuple<size_t, Build>> {};

TEST_P (AudioThread, AllocatesNothingAndTakesOnlyListenerLocks)
{
    const auto& scenario = scenarios()[std::get<0> (GetParam())];

    if (scenario.withEditor && ! HostWindow::displayAvailable())
        GTEST_SKIP() << "needs an X display (ctest runs these under xvfb-run as reliability_editor_tests)";

    WatchedSantoor santoor (std::get<1> (GetParam()));
    Player player { santoor };
    std::unique_ptr<EmbeddedEditor> editor;

    if (scenario.withEditor)
    {
        editor = std::make_unique<EmbeddedEditor> (santoor.instance);
        ASSERT_TRUE (editor->waitUntilShown());
        player.editor = editor.get();
    }

    scenario.play (player);

    // The sum over every audio-thread call made during the scenario, the flush above included.
    const auto tally = santoor.host.audioThreadTally();
    const auto listener = locksInside (tally, santoor.listenerLocks);
    std::cout << "[ figures  ] " << toString (santoor.build) << " " << scenario.name << ": " << tally.summary()
              << "; host-value listener locks " << listener << ", other locks " << locksOutside (tally, santoor.listenerLocks)
              << std::endl;

    EXPECT_EQ (player.failedBlocks, 0);
    EXPECT_TRUE (player.finite);
    // Output must stay within ±1 and, on the next line, must be audible.
    EXPECT_LE (player.peak, 1.0f);

    EXPECT_GT (player.peak, 1e-4f) << "the scenario was not heard";

    // JUCE's MIDI buffer copies each message into its own reserved bytes; a message longer than
    // eight bytes is the one thing allowed to reach the heap.
    EXPECT_LE (tally.allocations, player.longMidiMessages) << tally.summary();
    EXPECT_LE (tally.frees, player.longMidiMessages) << tally.summary();
    EXPECT_EQ (locksOutside (tally, santoor.listenerLocks), 0u) << tally.summary();
    // No lock was found held by another thread, so the audio thread never waited on one.
    EXPECT_EQ (tally.lockWaits, 0u) << tally.summary();
}

// Every scenario runs against both builds; each test is named by the build followed by the
// scenario's name.
INSTANTIATE_TEST_SUITE_P (Scenarios, AudioThread,
                          ::testing::Combine (::testing::Range<size_t> (0, scenarios().size()),
                                              ::testing::Values (Build::loaded, Build::linked)),
                          [] (const ::testing::TestParamInfo<std::tuple<size_t, Build>>& info)
                          {
                              return std::string (toString (std::get<1> (info.param))) + scenarios()[std::get<0> (info.param)].name;
                          });

} // namespace
} // namespace velmora::test
