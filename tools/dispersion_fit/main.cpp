// Fits the dispersion rows that the instrument's design leaves open and writes the table source,
// engine/DispersionTables.cpp. Deterministic: the same build always writes the same file.
//
//     dispersion_fit engine/DispersionTables.cpp    writes the source ("-": standard output)
//     dispersion_fit --check engine/DispersionTables.cpp
//                                                  fails when the file is not what it would write
//     dispersion_fit --report                      measures the rows the engine was built with
//
// The report gives, for every note and every internal rate a host rate gives, B fitted to partials 1-8 of the designed loop
// and to all its partials below 16 kHz, as a share of the table's B, and the RMS deviation in cents
// from the fitted law and from the table's law; a last line per note gives the worst of the outer
// strings of a unison at spread 1, detuned by 2.1 cents either way. Progress goes to standard error.

#include "DispersionFit.h"
#include "LoopPartials.h"

#include "DispersionTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::dispersion;

namespace
{
std::size_t slot (int note) { return static_cast<std::size_t> (note - kLowestCourseNote); }

struct Table
{
    std::array<DispersionRowFit, kCourseSlotCount> rows {};
    std::array<int, kCourseSlotCount> partials {}; // partials 1..partials follow the law
};

// Partials of the law below the band's top itself, without its margin.
int partialsBelowTop (int note, FitSettings settings)
{
    settings.bandMargin = 1.0;
    return partialsInBand (note, settings);
}

// Fits notes first..last in steps of `step`, each starting from the row of the note before it in that
// order; a row with as many sections as that one also stays near it.
void fitChain (Table& table, int first, int last, int step, const FitSettings& settings)
{
    for (int note = first; note != last + step; note += step)
    {
        const DispersionRowFit previous = sortedRow (table.rows[slot (note - step)]);
        const int count = kDispersionSectionCount[slot (note)];
        const bool alike = previous.count == count;
        const DispersionRowFit start = alike ? previous : resampledRow (previous, count);
        const RowFitResult fit = fitRow (note, start, alike ? &previous : nullptr, table.partials[slot (note - step)], settings);
        table.rows[slot (note)] = fit.row;
        table.partials[slot (note)] = fit.partials;
        std::fprintf (stderr, "note %d: %d sections, partials 1-%d follow the law (%d below the top)\n", note, count,
                      fit.partials, partialsBelowTop (note, settings));
    }
}

Table fitTable (const FitSettings& settings)
{
    Table table;
    for (const int note : { 43, 60, 86 })
    {
        table.rows[slot (note)] = *givenRow (note);
        table.partials[slot (note)] = partialsFollowingLaw (*givenRow (note), note, settings);
    }
    fitChain (table, 44, 59, 1, settings);
    fitChain (table, 61, 72, 1, settings);
    fitChain (table, 85, 73, -1, settings);
    return table;
}

std::string format (const char* pattern, auto... values)
{
    char text[256];
    std::snprintf (text, sizeof text, pattern, values...);
    return text;
}

std::string number (double v)
{
    std::string s = format ("%.5g", v);
    if (s.find_first_of (".e") == std::string::npos)
        s += ".0";
    return s + "f";
}

std::string tableSource (const char* name, const Table& table, bool angle)
{
    std::string s = format ("constinit const std::array<DispersionRow, kCourseSlotCount> %s { {\n", name);
    for (int note = kLowestCourseNote; note <= kHighestCourseNote; ++note)
    {
        const DispersionRowFit& row = table.rows[slot (note)];
        s += "    {";
        for (int i = 0; i < row.count; ++i)
            s += (i > 0 ? ", " : " ") + number ((angle ? row.angle : row.bandwidth)[static_cast<std::size_t> (i)]);
        s += format (" }, // %d\n", note);
    }
    return s + "} };\n";
}

std::string source (const Table& table, const FitSettings& settings)
{
    const double top = settings.maxFrequency / 1000.0;
    std::string s = "// Written by tools/dispersion_fit; change the fit there and run it again instead of editing:\n"
                    "//     dispersion_fit engine/DispersionTables.cpp\n"
                    "#include \"DispersionTables.h\"\n\n"
                    "namespace velmora\n{\n"
                    "// Rows 43, 60 and 86 are the instrument's own. Every other row is fitted so that the partials\n"
                    "// of the note's designed loop follow n f sqrt (1 + B n^2) with the note's kInharmonicity, at\n";
    s += format ("// internal rates of 88.2, 96 and 192 kHz: from the fundamental up to %.0f kHz where the note's\n", top);
    s += "// sections reach that far, otherwise over as many partials as they can. A row's poles lie in\n"
         "// rising order near the odd multiples of the string frequency; a row with as many sections as\n"
         "// its neighbour's moves only a little from it.\n"
         "//\n";
    s += format ("// Partials that follow the law (RMS deviation at most %.1f cents, B from partials 1-8 within\n",
                 settings.bandRmsCents);
    s += format ("// %.0f %% of the table's) / partials of the law below %.0f kHz:\n", settings.lowTolerance * 100.0, top);
    for (int first = kLowestCourseNote; first <= kHighestCourseNote; first += 6)
    {
        s += "//";
        for (int note = first; note < first + 6 && note <= kHighestCourseNote; ++note)
        {
            const int below = partialsBelowTop (note, settings);
            s += format ("  %d: %d/%d", note, std::min (table.partials[slot (note)], below), below);
        }
        s += "\n";
    }
    s += "\n" + tableSource ("kDispersionAngle", table, true) + "\n" + tableSource ("kDispersionBandwidth", table, false);
    return s + "} // namespace velmora\n";
}

// How the partials of one designed loop follow the law.
struct Figures
{
    StiffStringFit low, band;
    double lowFromTable = 0.0, bandFromTable = 0.0; // RMS cents from the table's law
    int loopPartials = 0, lawPartials = 0;
};

Figures measure (int note, double frequency, double rate, const FitSettings& settings)
{
    const double b = kInharmonicity[slot (note)];
    const StringDesign design = designString (frequency, b, settings.lossLow, settings.lossHigh, rate,
                                              buildDispersionModes (note, frequency, rate));
    const std::vector<double> partials = loopPartials (design, rate, settings.maxFrequency);
    Figures m;
    m.loopPartials = static_cast<int> (partials.size());
    while (stiffStringPartial (frequency, b, m.lawPartials + 1) < settings.maxFrequency)
        ++m.lawPartials;
    const int low = std::min (8, m.loopPartials);
    m.low = fitStiffString (partials.data(), low);
    m.band = fitStiffString (partials.data(), m.loopPartials);
    m.lowFromTable = rmsCentsFromLaw (partials.data(), low, frequency, b);
    m.bandFromTable = rmsCentsFromLaw (partials.data(), std::min (m.loopPartials, m.lawPartials), frequency, b);
    return m;
}

void report (const FitSettings& settings)
{
    // Every internal rate a host rate gives: 22.05 kHz runs at 44.1, 44.1 and 88.2 kHz at 88.2, 48 and
    // 96 kHz at 96, 176.4 and 192 kHz at their own.
    const double rates[] = { 44100.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    std::printf ("note  rate     B 1-8  RMS  table | partials  B band  RMS  table\n");
    for (int note = kLowestCourseNote; note <= kHighestCourseNote; ++note)
    {
        const double b = kInharmonicity[slot (note)];
        const double f = equalTemperedFrequency (note);
        for (const double rate : rates)
        {
            const Figures m = measure (note, f, rate, settings);
            std::printf ("%3d  %6.1f   %5.2f  %4.1f  %4.1f  | %3d/%3d   %5.2f  %4.1f  %5.1f\n", note, rate / 1000.0,
                         m.low.inharmonicity / b, m.low.rmsCents, m.lowFromTable, m.loopPartials, m.lawPartials,
                         m.band.inharmonicity / b, m.band.rmsCents, m.bandFromTable);
        }
        double lowShare = 1.0, bandShare = 1.0, lowRms = 0.0, bandRms = 0.0;
        const auto worse = [] (double share, double now) { return std::abs (now - 1.0) > std::abs (share - 1.0) ? now : share; };
        for (const double rate : rates)
            for (const double cents : { -2.1, 2.1 })
            {
                const Figures m = measure (note, f * std::exp2 (cents / 1200.0), rate, settings);
                lowShare = worse (lowShare, m.low.inharmonicity / b);
                bandShare = worse (bandShare, m.band.inharmonicity / b);
                lowRms = std::max (lowRms, m.low.rmsCents);
                bandRms = std::max (bandRms, m.band.rmsCents);
            }
        std::printf ("%3d  spread   %5.2f  %4.1f        |           %5.2f  %4.1f\n", note, lowShare, lowRms, bandShare, bandRms);
    }
}

int check (const char* path, const std::string& wanted)
{
    std::ifstream file (path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (file && text.str() == wanted)
        return 0;
    std::istringstream have (text.str()), want (wanted);
    std::string a, b;
    for (int line = 1;; ++line)
    {
        const bool moreHave = static_cast<bool> (std::getline (have, a));
        const bool moreWant = static_cast<bool> (std::getline (want, b));
        if (! moreHave && ! moreWant)
            break;
        if (a != b || moreHave != moreWant)
        {
            std::fprintf (stderr, "%s differs from the fit at line %d:\n  file: %s\n  fit:  %s\n", path, line,
                          moreHave ? a.c_str() : "(end)", moreWant ? b.c_str() : "(end)");
            break;
        }
    }
    std::fprintf (stderr, "regenerate it with: dispersion_fit %s\n", path);
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    const FitSettings settings;
    const std::string first = argc > 1 ? argv[1] : "-";
    if (first == "--report")
    {
        report (settings);
        return 0;
    }
    const std::string text = source (fitTable (settings), settings);
    if (first == "--check")
        return argc > 2 ? check (argv[2], text) : 2;
    if (first == "-")
        return std::fputs (text.c_str(), stdout) >= 0 ? 0 : 1;
    std::ofstream out (first, std::ios::binary);
    out << text;
    return out ? 0 : 1;
}
