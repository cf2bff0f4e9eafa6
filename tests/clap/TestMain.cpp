// The plug-in reads its data folder below HOME: every run of these tests gets a fresh, empty home
// of its own and never touches the real one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-clap-home-XXXXXX").string();
    const char* home = mkdtemp (pattern.data());

    if (home == nullptr)
        return 1;

    setenv ("HOME", home, 1);
    unsetenv ("XDG_CONFIG_HOME");

    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all (home);
    return result;
}
