// Rendering a phrase of notes through a plug-in, and writing the result as a WAV file.
#pragma once

#include "PluginInstance.h"

#include <string>
#include <vector>

namespace velmora::testhost
{

struct PhraseNote
{
    double start = 0.0;  // seconds
    double length = 0.0; // seconds until the note-off
    int16_t key = 60;
    double velocity = 0.8;
};

// A short phrase in the major scale on middle C: up and down the octave, then a held chord.
std::vector<PhraseNote> demoPhrase();

struct Rendering
{
    double sampleRate = 0.0;
    std::vector<float> left, right;
    clap_process_status lastStatus = CLAP_PROCESS_CONTINUE;
    int failedBlocks = 0;
};

// Activates an initialised instance, plays the phrase in blocks of blockSize frames on the audio
// thread, lets it ring for tailSeconds, and deactivates it again.
Rendering renderPhrase (PluginInstance& instance, const std::vector<PhraseNote>& phrase, double sampleRate,
                        uint32_t blockSize, double tailSeconds);

// 32-bit float stereo WAV; false when the file cannot be written.
bool writeWav (const std::string& path, const Rendering& rendering);

} // namespace velmora::testhost
