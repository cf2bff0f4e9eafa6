// The instrument's own processor inside the bridge, in process, where the tests can look at it
// through the JUCE processor interface: what the host's render mode and track information do to it.
#include "SantoorInProcess.h"

#include <cstring>

namespace velmora::test
{
namespace
{

TEST_F (SantoorInProcess, TheOfflineRenderModeReachesTheProcessor)
{
    ASSERT_NE (processor, nullptr);
    EXPECT_FALSE (processor->isNonRealtime());

    ASSERT_TRUE (instance.render()->set (plugin, CLAP_RENDER_OFFLINE));
    EXPECT_TRUE (processor->isNonRealtime());

    // It holds across an activation, where the processor prepares its engine.
    ASSERT_TRUE (instance.activate (48000.0, 1, 512));
    EXPECT_TRUE (processor->isNonRealtime());

    ASSERT_TRUE (instance.render()->set (plugin, CLAP_RENDER_REALTIME));
    EXPECT_FALSE (processor->isNonRealtime());
    EXPECT_TRUE (host.logMessages().empty());
}

TEST_F (SantoorInProcess, TrackInformationIsTakenWithoutComplaint)
{
    // The instrument keeps JUCE's own track-properties handler, which uses nothing of them: the
    // host's name and colour arrive and change nothing else.
    clap_track_info info {};
    info.flags = CLAP_TRACK_INFO_HAS_TRACK_NAME | CLAP_TRACK_INFO_HAS_TRACK_COLOR;
    std::strcpy (info.name, "Santoor");
    info.color = { 0xff, 0x12, 0x34, 0x56 };
    host.setTrackInfo (info);

    juce::MemoryBlock before;
    processor->getStateInformation (before);

    instance.trackInfo()->changed (plugin);
    EXPECT_EQ (host.count ("track_info.get"), 1);

    juce::MemoryBlock after;
    processor->getStateInformation (after);
    EXPECT_EQ (before, after);
    EXPECT_TRUE (host.logMessages().empty());
}

} // namespace
} // namespace velmora::test
