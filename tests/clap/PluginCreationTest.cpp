// Building an instance: the plug-in id check with its warning line, the data folder, exceptions kept
// inside, and what a new instance looks like.
#include "BridgeFixture.h"

#include <stdexcept>

namespace velmora::test
{
namespace
{

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Shared across tests, so every test that checks it sets it back to zero before calling
// createPluginInstance.
int makerCalls = 0;

// Processor factory that records each call before building the fake processor, so a test can prove
// that createPluginInstance refused before it built anything.
std::unique_ptr<juce::AudioProcessor> countingMaker (const juce::File& folder)
{
    ++makerCalls;
    return makeFakeProcessor (folder);
}

// Pins every descriptor field a host reads: the URL fields must be empty strings rather than null
// pointers, and the features list must end with a null entry after exactly two items.
TEST (PluginCreation, TheDescriptorIsTheInstrumentsIdentity)
{
    const auto& d = pluginDescriptor;
    EXPECT_EQ (d.clap_version.major, 1u);
    EXPECT_EQ (d.clap_version.minor, 2u);
    EXPECT_EQ (d.clap_version.revision, 7u);
    EXPECT_STREQ (d.id, "audio.velmora.santoor");
    EXPECT_STREQ (d.name, "Velmora Santoor");
    EXPECT_STREQ (d.vendor, "Velmora Audio");
    EXPECT_STREQ (d.url, "");
    EXPECT_STREQ (d.manual_url, "");
    EXPECT_STREQ (d.support_url, "");
    EXPECT_STREQ (d.version, "0.1.9");
    EXPECT_STREQ (d.description, "Physically modelled Indian santoor");
    // An ASSERT, so a null list stops the test before features[0] is read.
    ASSERT_NE (d.features, nullptr);
    EXPECT_STREQ (d.features[0], "instrument");
    EXPECT_STREQ (d.features[1], "stereo");
    EXPECT_EQ (d.features[2], nullptr);
}

// Each id differs from the real one by an extra last character, a missing last character or letter
// case, or is empty, so the id comparison must be exact and case-sensitive.
class ForeignPluginId : public ::testing::TestWithParam<const char*> {};

TEST_P (ForeignPluginId, IsRefusedWithOneWarningLineOnStandardOutput)
{
    TestHost host;
    makerCalls = 0;

    // Only standard output is captured, because the warning is expected there and not on standard
    // error.
    CaptureStdout();
    EXPECT_EQ (createPluginInstance (host.clapHost(), GetParam(), countingMaker), nullptr);
    // The requested id is quoted as given, so the empty-id case yields two adjacent quotes.
    EXPECT_EQ (GetCapturedStdout(), std::string ("Warning: CLAP asked for plugin_id '") + GetParam()
                                        + "' and JuceCLAPWrapper ID is 'audio.velmora.santoor'\n");
    // A refused id must neither reach the processor factory nor call back into the host.
    EXPECT_EQ (makerCalls, 0);
    EXPECT_TRUE (host.calls().empty());
}

INSTANTIATE_TEST_SUITE_P (Ids, ForeignPluginId,
                          ::testing::Values ("audio.velmora.santoorX", "audio.velmora.santoo", "AUDIO.VELMORA.SANTOOR", ""));

// Unlike a wrong id, a null id gives no warning line at all.
TEST (PluginCreation, ANullPluginIdGivesNullQuietly)
{
    TestHost host;
    makerCalls = 0;

    // Both streams are captured, so output of any kind on either one fails the test.
    CaptureStdout();
    CaptureStderr();
    EXPECT_EQ (createPluginInstance (host.clapHost(), nullptr, countingMaker), nullptr);
    EXPECT_EQ (GetCapturedStderr(), "");
    EXPECT_EQ (GetCapturedStdout(), "");
    EXPECT_EQ (makerCalls, 0);
}

// Throws a type derived from std::exception, whose what() text should appear in the report.
std::unique_ptr<juce::AudioProcessor> failingMaker (const juce::File&)
{
    throw std::runtime_error ("the preset library is damaged");
}

// Throws a type that is not a std::exception, so the report has no text to add.
std::unique_ptr<juce::AudioProcessor> strangeMaker (const juce::File&)
{
    throw 42;
}

TEST (PluginCreation, AnExceptionWhileBuildingStaysInsideAndGivesNull)
{
    TestHost host;

    CaptureStderr();
    EXPECT_EQ (createPluginInstance (host.clapHost(), pluginId, failingMaker), nullptr);
    EXPECT_EQ (createPluginInstance (host.clapHost(), pluginId, strangeMaker), nullptr);
    // One stderr line per failure: the std::exception's what() text follows a colon, and the int
    // throw leaves only the fixed prefix.
    EXPECT_EQ (GetCapturedStderr(),
               "clap_plugin_factory.create_plugin: the plug-in could not be created: the preset library is damaged\n"
               "clap_plugin_factory.create_plugin: the plug-in could not be created\n");
}

// Global because the factory is a plain function; it holds the last folder that folderMaker
// received.
juce::File seenFolder;

std::unique_ptr<juce::AudioProcessor> folderMaker (const juce::File& folder)
{
    seenFolder = folder;
    return makeFakeProcessor (folder);
}

TEST (PluginCreation, TheProcessorGetsTheUsersDataFolderUnchecked)
{
    TestHost host;
    testhost::PluginInstance instance (host, createPluginInstance (host.clapHost(), pluginId, folderMaker));

    // The expected folder is built from HOME plus a fixed .config subpath named after the vendor
    // and the product.
    const auto home = juce::File (juce::String (std::getenv ("HOME")));
    EXPECT_EQ (seenFolder, home.getChildFile (".config/Velmora Audio/Velmora Santoor"));
    // The path is only computed and passed on, so creating an instance must not make the
    // directory; this also relies on the test environment not already having it.
    EXPECT_FALSE (seenFolder.exists()) << "nothing is created";
}

TEST (PluginCreation, ANewInstanceIsUnpreparedAndQuiet)
{
    Bridge bridge ({}, false);

    EXPECT_EQ (bridge.plugin()->desc, &pluginDescriptor);
    EXPECT_NE (bridge.plugin()->plugin_data, nullptr);
    EXPECT_EQ (bridge.processor->getSampleRate(), 0.0);
    EXPECT_EQ (bridge.processor->getBlockSize(), 0);
    // The processor's play head is the wrapper itself, reached by casting plugin_data to the
    // helper Plugin base and then cross-casting to juce::AudioPlayHead.
    EXPECT_EQ (bridge.processor->getPlayHead(), dynamic_cast<juce::AudioPlayHead*> (
                                                    static_cast<clap::helpers::Plugin*> (bridge.plugin()->plugin_data)));
    EXPECT_TRUE (bridge.host.calls().empty()) << "the host record is not read before init";

    bridge.instance->init();
    // Four parameters are visible only after init has run.
    EXPECT_EQ (bridge.params().count (bridge.plugin()), 4u);

    bridge.activateAndStart();
    EventList in;
    OutputEvents out;
    // A 16-sample block with no input events must leave no output events.
    bridge.process (16, in, out);
    EXPECT_EQ (out.size(), 0u) << "nothing was queued for the host";
}

// Requires that no MessageManager exists at the start, so a test that leaves one alive must not
// run before it; the first bridge creates it, it survives while any bridge remains, and the last
// one deletes it.
TEST (PluginCreation, InstancesShareJucesMessageSystemUntilTheLastGoes)
{
    ASSERT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr);

    auto first = std::make_unique<Bridge>();
    auto second = std::make_unique<Bridge>();
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    ASSERT_NE (messageManager, nullptr);
    EXPECT_TRUE (messageManager->isThisTheMessageThread());

    first.reset();
    EXPECT_EQ (juce::MessageManager::getInstanceWithoutCreating(), messageManager);

    second.reset();
    EXPECT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
}

} // namespace
} // namespace velmora::test
