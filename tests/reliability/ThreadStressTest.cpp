// One thread plays blocks with notes, MIDI, transport and host automation while the main thread does
// everything a host and a user do on it at the same time: turns knobs the way the editor does, saves
// and loads the state, steps presets, plays the on-screen keyboard, asks for parameter values and
// texts, runs the plug-in's callbacks and timers, and opens and closes the editor in a window of
// the host. Built with ThreadSanitizer, every data race between them is reported (CI runs it so,
// under xvfb-run); in every build the audio stays finite and within full scale and its thread
// allocates nothing. VELMORA_STRESS_SECONDS sets the length (default 5).
#include "WatchedSantoor.h"

#include "EmbeddedEditor.h"
#include "HostWindow.h"
#include "VelmoraSantoorProcessor.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

namespace velmora::test
{
namespace
{

double stressSeconds()
{
    const char* text = std::getenv ("VELMORA_STRESS_SECONDS");
    const double seconds = text != nullptr ? std::atof (text) : 0.0;
    return seconds > 0.0 ? seconds : 5.0;
}

const char* const automated[] = { "tone", "reverb", "volume", "width", "room", "eq_low", "eq_high", "damping",
                                  "a4", "sa", "thaat", "decay", "strike", "spread", "off_notes", "intonation" };

// The audio side: blocks of random sizes with notes, controllers, bends, transport and host values.
struct AudioSide
{
    WatchedSantoor& santoor;
    std::atomic<bool>& stop;
    uint64_t blocks = 0;
    uint64_t badSamples = 0;
    uint64_t failedBlocks = 0;
    float peak = 0.0f;

    void run()
    {
        std::mt19937 random (7);
        const auto pick = [&] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); };
        OutputEvents out;

        while (! stop.load())
        {
            const auto frames = static_cast<uint32_t> (1 + pick (static_cast<int> (santoor.maxBlock)));
            EventList in;

            for (int n = pick (6); n > 0; --n)
            {
                const auto time = static_cast<uint32_t> (pick (static_cast<int> (frames)));

                switch (pick (6))
                {
                    case 0: in.noteOn (time, static_cast<int16_t> (43 + pick (44)), 0.3 + 0.7 * pick (100) / 100.0); break;
                    case 1: in.noteOff (time, static_cast<int16_t> (43 + pick (44)), 0.0); break;
                    case 2: in.midi (time, 0xB0, static_cast<uint8_t> (pick (2) == 0 ? 1 : 64), static_cast<uint8_t> (pick (128))); break;
                    case 3: in.midi (time, 0xE0, static_cast<uint8_t> (pick (128)), static_cast<uint8_t> (pick (128))); break;
                    default:
                        in.paramValue (time, testhost::paramIdOf (automated[pick (static_cast<int> (std::size (automated)))]),
                                       pick (101) / 100.0);
                        break;
                }
            }

            clap_event_transport transport {};
            transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING;
            transport.tempo = 90.0 + pick (60);
            out.clear();

            if (santoor.instance.process (frames, &santoor.output, in, out, &transport) != CLAP_PROCESS_CONTINUE)
                ++failedBlocks;

            for (uint32_t c = 0; c < 2; ++c)
            {
                for (uint32_t i = 0; i < frames; ++i)
                {
                    const float x = santoor.output.channel (c)[i];
                    badSamples += std::isfinite (x) && std::abs (x) <= 1.0f ? 0 : 1;
                    peak = std::max (peak, std::abs (x));
                }
            }

            ++blocks;
        }
    }
};

TEST (ThreadStress, AudioAgainstKnobsStatePresetsKeyboardAndEditor)
{
    WatchedSantoor santoor (Build::linked, 48000.0, 256);
    auto& processor = *santoor.processor;
    const bool withEditor = HostWindow::displayAvailable();

    if (! withEditor)
        std::cout << "[ note     ] no X display: the editor is not opened (ctest runs this under xvfb-run)" << std::endl;

    std::atomic<bool> stop { false };
    AudioSide audio { santoor, stop };
    std::thread audioThread ([&] { audio.run(); });

    std::mt19937 random (11);
    const auto pick = [&] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); };
    const auto& params = *santoor.instance.params();
    const auto* plugin = santoor.instance.plugin();
    std::unique_ptr<EmbeddedEditor> editor;
    int editorOpenings = 0, stateLoads = 0, presetSteps = 0, knobTurns = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (stressSeconds());

    while (std::chrono::steady_clock::now() < end)
    {
        switch (pick (8))
        {
            case 0:
            {
                // A knob turn as the editor makes it: a gesture around a few values.
                auto* parameter = processor.apvts.getParameter (automated[pick (static_cast<int> (std::size (automated)))]);
                parameter->beginChangeGesture();

                for (int step = 0; step < 4; ++step)
                    parameter->setValueNotifyingHost (pick (101) / 100.0f);

                parameter->endChangeGesture();
                ++knobTurns;
                break;
            }

            case 1:
            {
                std::vector<uint8_t> state;
                EXPECT_TRUE (saveState (santoor.instance, state) && loadState (santoor.instance, state));
                ++stateLoads;
                break;
            }

            case 2:
                processor.stepPreset (pick (2) == 0 ? -1 : 1);
                ++presetSteps;
                break;

            case 3:
                processor.queueKeyboardNote (43 + pick (44), pick (2) == 0 ? 0.0f : 0.8f);
                break;

            case 4:
            {
                const auto id = testhost::paramIdOf (automated[pick (static_cast<int> (std::size (automated)))]);
                double value = 0.0;
                char text[64];
                EXPECT_TRUE (params.get_value (plugin, id, &value));
                EXPECT_TRUE (params.value_to_text (plugin, id, value, text, sizeof (text)));
                break;
            }

            case 5:
                if (withEditor)
                {
                    if (editor == nullptr)
                    {
                        editor = std::make_unique<EmbeddedEditor> (santoor.instance);
                        ++editorOpenings;
                    }
                    else
                    {
                        editor.reset();
                    }
                }
                break;

            default:
                santoor.host.runRequestedCallbacks();

                if (editor != nullptr)
                    editor->run (5);
                else
                    santoor.pumpMessages();

                break;
        }
    }

    editor.reset();
    stop = true;
    audioThread.join();

    const auto tally = santoor.host.audioThreadTally();
    std::cout << "[ figures  ] " << audio.blocks << " blocks against " << knobTurns << " knob turns, " << stateLoads
              << " state loads, " << presetSteps << " preset steps, " << editorOpenings << " editor openings; audio thread: "
              << tally.summary() << " (host-value listener locks " << locksInside (tally, santoor.listenerLocks)
              << "); peak " << audio.peak << std::endl;

    EXPECT_GT (audio.blocks, 100u);
    EXPECT_EQ (audio.failedBlocks, 0u);
    EXPECT_EQ (audio.badSamples, 0u);
    EXPECT_GT (audio.peak, 1e-4f);
    EXPECT_EQ (tally.allocations, 0u) << tally.summary();
    EXPECT_EQ (tally.frees, 0u) << tally.summary();
    EXPECT_EQ (locksOutside (tally, santoor.listenerLocks), 0u) << tally.summary();

    if (withEditor)
    {
        EXPECT_GT (editorOpenings, 0);
    }
}

} // namespace
} // namespace velmora::test
