// velmora_clap_host: loads a .clap and describes it (descriptor, extensions, ports, latency and
// tail), lists its parameters, renders a phrase to a WAV file, saves and loads its state, or opens
// its editor in an X11 window and keeps a screenshot of it.
#include "EmbeddedEditor.h"
#include "Phrase.h"
#include "PluginModule.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

using namespace velmora::testhost;

namespace
{
int usage()
{
    std::cerr <<
        "usage: velmora_clap_host [options] PLUGIN.clap COMMAND [ARGUMENT]\n"
        "commands:\n"
        "  describe             the descriptor, the extensions the plug-in offers, its ports, and\n"
        "                       its latency and tail once activated at the rate\n"
        "  params               every parameter with its info, value and texts\n"
        "  render OUT.wav       plays a phrase through the plug-in into a 32-bit float WAV file\n"
        "  save-state FILE      writes the plug-in's state to FILE\n"
        "  load-state FILE      loads FILE as the plug-in's state, then lists the parameters\n"
        "  gui SHOT.png         opens the editor in a window of this host (needs an X display, e.g.\n"
        "                       under xvfb-run), lets it run, clicks where asked, and saves a\n"
        "                       screenshot of the window as PNG\n"
        "options:\n"
        "  --rate HZ            sample rate for render and describe (48000)\n"
        "  --block FRAMES       block size for render (512)\n"
        "  --tail SECONDS       time the phrase rings after its last note (3)\n"
        "  --state FILE         load FILE as the state before rendering\n"
        "  --param ID=TEXT      set a parameter through its text before rendering (repeatable)\n"
        "  --note KEY,VEL,SECS  render these notes, all struck at the start with velocity VEL (0..1)\n"
        "                       and held SECS seconds, instead of the built-in phrase (repeatable)\n"
        "  --offline            set the offline render mode before rendering\n"
        "  --chunk BYTES        the state streams move at most BYTES per call\n"
        "  --scale FACTOR       the host's scale for the editor (gui)\n"
        "  --run MS             milliseconds the editor runs before the screenshot (gui, 500)\n"
        "  --click X,Y          a left click at X,Y in the window after the run (gui; repeatable,\n"
        "                       each followed by another run)\n"
        "  --log                print the plug-in's log lines on standard error\n"
        "  --offer EXT=HOW      EXT one of log, thread-check, params, state, latency, track-info,\n"
        "                       gui, timer-support;\n"
        "                       HOW one of complete, partial, none\n";
    // Every malformed command line ends here with 2, while failures after the plug-in is loaded
    // return 1.
    return 2;
}

bool readFile (const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in (path, std::ios::binary);

    if (! in)
        return false;

    // istreambuf_iterator copies raw bytes, whitespace and zero bytes included, which formatted
    // extraction would skip.
    bytes.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return true;
}

bool writeFile (const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out (path, std::ios::binary);
    out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    // The stream state after the write reports a failed open as well as a short write, because
    // writing to a stream that did not open fails too.
    return static_cast<bool> (out);
}

bool setOffer (HostOptions& options, const std::string& choice)
{
    const auto equals = choice.find ('=');

    if (equals == std::string::npos)
        return false;

    const std::map<std::string, Offer> hows { { "complete", Offer::complete }, { "partial", Offer::partial }, { "none", Offer::none } };
    // The map holds pointers into options, so a single lookup picks the field to write.
    const std::map<std::string, Offer*> exts { { "log", &options.log }, { "thread-check", &options.threadCheck },
                                               { "params", &options.params }, { "state", &options.state },
                                               { "latency", &options.latency }, { "track-info", &options.trackInfo },
                                               { "gui", &options.gui }, { "timer-support", &options.timerSupport } };
    // Text before the first = names the extension and text after it the offer. For example,
    // "params=partial" sets options.params to Offer::partial, while "params" or "params=half" is
    // rejected.
    const auto how = hows.find (choice.substr (equals + 1));
    const auto ext = exts.find (choice.substr (0, equals));

    if (how == hows.end() || ext == exts.end())
        return false;

    *ext->second = how->second;
    return true;
}

void describePorts (const PluginInstance& instance)
{
    for (const auto& port : listAudioPorts (instance))
    {
        const auto& info = port.info;
        std::cout << "audio " << (port.isInput ? "input" : "output") << ": id " << info.id << " \"" << info.name << "\" "
                  << info.channel_count << " channels " << (port.portType.empty() ? "(no type)" : port.portType)
                  << ((info.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0 ? " main" : "");

        // CLAP_INVALID_ID marks a port with no in-place partner, so the pair is printed only when
        // one is set.
        if (info.in_place_pair != CLAP_INVALID_ID)
            std::cout << " in-place pair " << info.in_place_pair;

        std::cout << "\n";
    }

    const auto dialects = [] (uint32_t flags)
    {
        std::string names;

        // Set flags are joined with commas in this fixed order. Flags with the clap and midi bits
        // give "clap,midi", and flags with none of these bits give "none".
        for (const auto& [flag, name] : { std::pair { CLAP_NOTE_DIALECT_CLAP, "clap" }, std::pair { CLAP_NOTE_DIALECT_MIDI, "midi" },
                                          std::pair { CLAP_NOTE_DIALECT_MIDI_MPE, "midi-mpe" },
                                          std::pair { CLAP_NOTE_DIALECT_MIDI2, "midi2" } })
            if ((flags & static_cast<uint32_t> (flag)) != 0)
                names += names.empty() ? name : std::string (",") + name;

        return names.empty() ? std::string ("none") : names;
    };

    for (const auto& port : listNotePorts (instance))
        std::cout << "note " << (port.isInput ? "input" : "output") << ": id " << port.info.id << " \"" << port.info.name
                  << "\" dialects " << dialects (port.info.supported_dialects) << " preferred "
                  << dialects (port.info.preferred_dialect) << "\n";
}

void describeTiming (PluginInstance& instance, double rate, uint32_t block)
{
    // The extension pointers are taken before activation but read only after it, so latency and
    // tail are reported at the activation's rate.
    const auto* latency = instance.latency();
    const auto* tail = instance.tail();

    if (! instance.activate (rate, 1, block))
    {
        std::cout << "activation at " << rate << " Hz failed\n";
        return;
    }

    if (latency != nullptr)
        std::cout << "latency at " << rate << " Hz: " << latency->get (instance.plugin()) << " samples\n";

    if (tail != nullptr)
        std::cout << "tail at " << rate << " Hz: " << tail->get (instance.plugin()) << " samples\n";

    // Deactivated again, leaving the instance as it was before.
    instance.deactivate();
}

void describe (const PluginModule& module, const PluginInstance& instance)
{
    const auto& v = module.entry().clap_version;
    std::cout << "clap_entry version " << v.major << "." << v.minor << "." << v.revision << "\n";

    const auto* factory = module.factory();
    const auto count = factory->get_plugin_count (factory);
    std::cout << "plug-ins: " << count << "\n";

    // Describes the instance that was actually created, which create took from the factory's first
    // descriptor, even when the factory counts more plug-ins.
    const auto* d = instance.plugin()->desc;
    std::cout << "id: " << d->id << "\nname: " << d->name << "\nvendor: " << d->vendor << "\nversion: " << d->version
              << "\ndescription: " << d->description << "\nfeatures:";

    // features is a null-terminated array, and a null array prints no features.
    for (const char* const* f = d->features; f != nullptr && *f != nullptr; ++f)
        std::cout << " " << *f;

    std::cout << "\nextensions:";

    // Each listed id is queried through the plug-in's get_extension; ids outside this list are
    // never asked for or shown.
    for (const char* id : { CLAP_EXT_STATE, CLAP_EXT_RENDER, CLAP_EXT_TRACK_INFO, CLAP_EXT_LATENCY, CLAP_EXT_AUDIO_PORTS,
                            CLAP_EXT_PARAMS, CLAP_EXT_NOTE_PORTS, CLAP_EXT_NOTE_NAME, CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_GUI,
                            CLAP_EXT_TAIL })
        if (instance.plugin()->get_extension (instance.plugin(), id) != nullptr)
            std::cout << " " << id;

    std::cout << "\n";
}

bool parseClick (const std::string& text, std::pair<int, int>& point)
{
    const auto comma = text.find (',');

    if (comma == std::string::npos)
        return false;

    try
    {
        size_t used = 0;
        // used checks that the whole text before the comma is a number: "12a,5" converts 2 of 3
        // characters and fails. Leading whitespace is counted in used, so " 12,5" passes.
        point.first = std::stoi (text.substr (0, comma), &used);

        if (used != comma)
            return false;

        point.second = std::stoi (text.substr (comma + 1), &used);
        // The y part must be used up exactly as well. For "10,20" the comma is at 2, so y must
        // consume 5 - 2 - 1 = 2 characters.
        return used == text.size() - comma - 1;
    }
    catch (const std::exception&)
    {
        // stoi throws for empty or non-numeric text and for values outside int, and either case
        // counts as a malformed click.
        return false;
    }
}

// Opens the editor, runs it, clicks, and keeps what the window shows.
int showEditor (PluginInstance& instance, double scale, int runMs, const std::vector<std::pair<int, int>>& clicks,
                const std::string& shotPath)
{
    EmbeddedEditor editor (instance, scale);
    const auto [width, height] = editor.size();
    std::cout << "editor: " << width << " x " << height << "\n";

    // The run starts once the plug-in's window is shown.
    if (! editor.waitUntilShown())
        std::cerr << "the plug-in showed no window\n";

    // A window that never appeared is reported but is not fatal; the run and the screenshot still
    // happen.
    editor.run (runMs);

    // Each click gets its own run, so the editor can react before the next click and before the
    // capture.
    for (const auto& [x, y] : clicks)
    {
        editor.click (x, y);
        editor.run (runMs);
        std::cout << "clicked at " << x << "," << y << "\n";
    }

    // Resize requests the plug-in made while it was shown are printed from the host's record.
    for (const auto& [w, h] : instance.host().resizeRequests())
        std::cout << "resize request: " << w << " x " << h << "\n";

    const auto shot = editor.window().capture();

    if (! writePng (shot, shotPath))
    {
        std::cerr << "cannot write " << shotPath << "\n";
        return 1;
    }

    std::cout << "screenshot " << shot.width << " x " << shot.height << " to " << shotPath << "\n";
    return 0;
}

// KEY,VELOCITY,SECONDS: a note struck at the start.
bool parseNote (const std::string& text, PhraseNote& note)
{
    int key = 0;
    double velocity = 0.0;
    double seconds = 0.0;
    char rest = 0;

    // sscanf must fill exactly three fields, and the fourth, %c, catches trailing text. "60,0.8,2"
    // gives 3 and passes, while "60,0.8,2s" gives 4 and fails. The negated comparison also rejects
    // a NaN length.
    if (std::sscanf (text.c_str(), "%d,%lf,%lf%c", &key, &velocity, &seconds, &rest) != 3 || key < 0 || key > 127
        || ! (seconds > 0.0))
        return false;

    // The first field is 0.0, so every note given on the command line is struck at the start of
    // the phrase.
    note = { 0.0, seconds, static_cast<int16_t> (key), velocity };
    return true;
}

// Sets every ID=TEXT through the plug-in's own reading of the text, in one parameter flush.
bool setParams (PluginInstance& instance, const std::vector<std::string>& settings)
{
    const auto* params = instance.params();
    EventList in;
    OutputEvents out;

    for (const auto& setting : settings)
    {
        const auto equals = setting.find ('=');
        // A setting with no '=' makes substr(0, npos) take the whole text. The missing '=' is then
        // caught below, before any value is read.
        const auto id = paramIdOf (setting.substr (0, equals));
        double value = 0.0;

        // The plug-in's own text_to_value turns the text into a value. A single rejected setting
        // stops all of them before anything is flushed.
        if (equals == std::string::npos || params == nullptr
            || ! params->text_to_value (instance.plugin(), id, setting.substr (equals + 1).c_str(), &value))
        {
            std::cerr << "cannot set " << setting << "\n";
            return false;
        }

        // All values go in at time 0 in one event list, so one flush applies them together.
        in.paramValue (0, id, value);
    }

    // With no settings, flush is not called at all.
    if (in.size() > 0)
        instance.flush (in, out);

    return true;
}

void printParams (const PluginInstance& instance)
{
    for (const auto& p : listParams (instance))
    {
        // module is a fixed char array. Its label is printed only when it is non-empty, and an
        // empty module prints nothing through the last %s.
        std::printf ("%10u  %-16s  value %.6f (%s)  default %.6f (%s)  range %g..%g%s%s%s%s\n", p.info.id, p.info.name,
                     p.value, p.valueText.c_str(), p.info.default_value, p.defaultText.c_str(), p.info.min_value,
                     p.info.max_value, (p.info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0 ? "  automatable" : "",
                     (p.info.flags & CLAP_PARAM_IS_STEPPED) != 0 ? "  stepped" : "",
                     p.info.module[0] != '\0' ? "  module " : "", p.info.module);
    }
}
} // namespace

int main (int argc, char** argv)
{
    HostOptions options;
    double rate = 48000.0;
    uint32_t block = 512;
    double tail = 3.0;
    double scale = 0.0;
    int runMs = 500;
    std::vector<std::pair<int, int>> clicks;
    bool offline = false;
    StreamBehaviour streams;
    std::string stateFile;
    std::vector<std::string> settings;
    std::vector<PhraseNote> notes;
    std::vector<std::string> positional;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // hasValue keeps ++i inside argv. An option that needs a value but comes last falls
        // through to the "--" test and ends in usage.
        const bool hasValue = i + 1 < argc;

        if (arg == "--rate" && hasValue)           rate = std::stod (argv[++i]);
        else if (arg == "--block" && hasValue)     block = static_cast<uint32_t> (std::stoul (argv[++i]));
        else if (arg == "--tail" && hasValue)      tail = std::stod (argv[++i]);
        else if (arg == "--state" && hasValue)     stateFile = argv[++i];
        else if (arg == "--param" && hasValue)     settings.push_back (argv[++i]);
        else if (arg == "--note" && hasValue)
        {
            PhraseNote note;

            if (! parseNote (argv[++i], note))
                return usage();

            notes.push_back (note);
        }
        else if (arg == "--scale" && hasValue)     scale = std::stod (argv[++i]);
        else if (arg == "--run" && hasValue)       runMs = std::stoi (argv[++i]);
        else if (arg == "--click" && hasValue)
        {
            std::pair<int, int> point;

            if (! parseClick (argv[++i], point))
                return usage();

            clicks.push_back (point);
        }
        else if (arg == "--log")                   options.printLog = true;
        else if (arg == "--offline")               offline = true;
        else if (arg == "--chunk" && hasValue)     streams.maxChunk = std::stoull (argv[++i]);
        else if (arg == "--offer" && hasValue)
        {
            if (! setOffer (options, argv[++i]))
                return usage();
        }
        else if (arg.rfind ("--", 0) == 0)         return usage();
        else                                       positional.push_back (arg);
    }

    // Rejects a zero block, a rate that is not positive (NaN included, through the negated
    // comparison), a zero chunk, a negative run time and a negative or NaN scale.
    if (positional.size() < 2 || block == 0 || ! (rate > 0.0) || streams.maxChunk == 0 || runMs < 0 || ! (scale >= 0.0))
        return usage();

    const auto& command = positional[1];
    const bool needsArgument = command == "render" || command == "save-state" || command == "load-state" || command == "gui";

    // render, save-state, load-state and gui need exactly one argument, so positional has 3
    // entries; the other commands take none, so it has 2.
    if (needsArgument != (positional.size() == 3) || positional.size() > 3)
        return usage();

    try
    {
        // Destruction runs in reverse order of declaration. instance, declared last, goes before
        // the module unloads the library, and the host, whose record the plug-in holds, goes after
        // both.
        TestHost host (options);
        PluginModule module (positional[0]);
        // create takes the factory's first descriptor and hands the plug-in this host's record.
        const auto* plugin = module.create (host);

        if (plugin == nullptr)
        {
            std::cerr << "the factory created no plug-in\n";
            return 1;
        }

        PluginInstance instance (host, plugin);

        if (! instance.init())
        {
            std::cerr << "clap_plugin.init failed\n";
            return 1;
        }

        // The --state file is loaded before the --param settings, so the settings override values
        // from the file.
        if (! stateFile.empty())
        {
            std::vector<uint8_t> bytes;

            if (! readFile (stateFile, bytes) || ! loadState (instance, bytes, streams))
            {
                std::cerr << "cannot load the state from " << stateFile << "\n";
                return 1;
            }
        }

        // Settings are applied for every command, so describe and params show the values after
        // them.
        if (! setParams (instance, settings))
            return 1;

        if (command == "describe")
        {
            describe (module, instance);
            describePorts (instance);
            describeTiming (instance, rate, block);
        }
        else if (command == "params")
        {
            printParams (instance);
        }
        else if (command == "render")
        {
            const auto* render = instance.render();

            // The offline mode is requested only with --offline. A plug-in with no render
            // extension counts as refusing it.
            if (offline && (render == nullptr || ! render->set (instance.plugin(), CLAP_RENDER_OFFLINE)))
            {
                std::cerr << "the plug-in refused the offline render mode\n";
                return 1;
            }

            // Notes from --note replace the built-in phrase entirely; without any, the demo phrase
            // is rendered.
            const auto rendering = renderPhrase (instance, notes.empty() ? demoPhrase() : notes, rate, block, tail);

            // An empty left channel also counts as failure, even when no block failed.
            if (rendering.failedBlocks > 0 || rendering.left.empty())
            {
                std::cerr << "the plug-in failed to process " << rendering.failedBlocks << " blocks\n";
                return 1;
            }

            if (! writeWav (positional[2], rendering))
            {
                std::cerr << "cannot write " << positional[2] << "\n";
                return 1;
            }

            float peak = 0.0f;

            // The peak is the largest absolute sample over both channels; samples of 0.5 and -0.8
            // give 0.8.
            for (const auto* channel : { &rendering.left, &rendering.right })
                for (const float sample : *channel)
                    peak = std::max (peak, std::abs (sample));

            std::cout << "rendered " << rendering.left.size() << " frames at " << rate << " Hz to " << positional[2]
                      << " (peak " << peak << ")\n";

            // The audio-thread summary is printed only when allocations are counted. Locks may
            // still go uncounted, and the note after the summary says so.
            if (allocationsCounted())
                std::cout << "audio thread: " << host.audioThreadTally().summary()
                          << (locksCounted() ? "" : " (locks not counted)") << "\n";
        }
        else if (command == "save-state")
        {
            std::vector<uint8_t> bytes;

            // Through the short-circuit of ||, the file is written only when saveState succeeded.
            if (! saveState (instance, bytes, streams) || ! writeFile (positional[2], bytes))
            {
                std::cerr << "cannot save the state to " << positional[2] << "\n";
                return 1;
            }

            std::cout << "saved " << bytes.size() << " bytes of state to " << positional[2] << "\n";
        }
        else if (command == "gui")
        {
            // gui returns the status from showEditor directly instead of the final 0.
            return showEditor (instance, scale, runMs, clicks, positional[2]);
        }
        else if (command == "load-state")
        {
            std::vector<uint8_t> bytes;

            if (! readFile (positional[2], bytes) || ! loadState (instance, bytes, streams))
            {
                std::cerr << "cannot load the state from " << positional[2] << "\n";
                return 1;
            }

            // The parameters are listed after loading, so the effect of the state can be seen.
            printParams (instance);
        }
        else
        {
            // An unknown command is caught only here, after the plug-in has been loaded and
            // initialised.
            return usage();
        }
    }
    catch (const std::exception& e)
    {
        // Exceptions from loading the module or from the helpers end here with status 1. By then
        // instance, module and host have been destroyed in reverse order.
        std::cerr << e.what() << "\n";
        return 1;
    }

    return 0;
}
