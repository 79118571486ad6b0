/*
 * Runs the WebM probe program on clips written by the fixture writer and checks its text output.
 * Each case writes one clip into a temporary folder, runs the probe through a shell pipe, looks
 * for the expected header lines and then reads one line per frame. The fixture makes a new folder
 * for the test and removes it with its contents afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <set>
#include <sstream>
#include <string>

#include "Tests/MediaFixtures/WebMFixtureWriter.h"
#include "Tests/TestPaths.h"

namespace
{
// Returns what the probe prints to its standard output; its error output is discarded. The path
// goes into single quotes, so it may hold spaces but no single quote.
std::string RunProbe(const std::string& path, int& status, const std::string& options = "")
{
    const std::string command = TestProgramPath("QueltWebmProbe") + " " + options + " '" + path + "' 2>/dev/null";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    // Without a pipe the status keeps the caller's value, which is why callers start it at -1 and
    // not at 0.
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, read);
    status = pclose(pipe);
    return output;
}

class WebmProbeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char folder[] = "/tmp/quelt-webm-probe-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
    }
    void TearDown() override
    {
        // FTW_DEPTH visits a folder's contents before the folder, so each folder is empty when it
        // is removed; FTW_PHYS does not follow symbolic links.
        nftw(m_Folder.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    std::string m_Folder;
};
}

TEST_F(WebmProbeTest, PrintsWhatTheWriterUsedAndAHashPerFrame)
{
    struct Case
    {
        const char* name;
        WebMFixtureOptions options;
        std::string expected;
    };
    WebMFixtureOptions plain;
    plain.width = 64;
    plain.height = 48;
    plain.frameCount = 12;
    plain.clusterFrames = 4;
    WebMFixtureOptions tenSeconds = plain;
    tenSeconds.width = 16;
    tenSeconds.height = 16;
    tenSeconds.frameCount = 300;
    tenSeconds.fps = 29.97;
    tenSeconds.durationMs = 10000.0;
    tenSeconds.clusterFrames = 30;
    WebMFixtureOptions split = plain;
    split.alpha = WebMFixtureOptions::kSplit;
    WebMFixtureOptions audio = plain;
    audio.audioCodecs = {"A_OPUS", "A_VORBIS"};
    const Case cases[] = {
        {"plain", plain, "size 64x48\nfps 30.000\nframes 12\nalpha 0\naudio tracks 0\n"},
        {"10 s at 29.97", tenSeconds, "size 16x16\nfps 29.970\nframes 290\nalpha 0\naudio tracks 0\n"},
        {"split alpha", split, "size 64x48\nfps 30.000\nframes 12\nalpha 3\naudio tracks 0\n"},
        {"two audio tracks", audio,
            "size 64x48\nfps 30.000\nframes 12\nalpha 0\naudio tracks 2\n"
            "audio 0: 0 channels, 0 Hz, language ''\naudio 1: 2 channels, 44100 Hz, language 'fra'\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const WebMFixture fixture = WriteWebMFixture(c.options);
        const std::string path = m_Folder + "/clip.webm";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the probe opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(fixture.file.data()), static_cast<std::streamsize>(fixture.file.size()));
        int status = -1;
        // A split-alpha clip asks for colour and alpha side by side.
        const std::string options = c.options.alpha == WebMFixtureOptions::kSplit ? "--alpha-mode 3" : "";
        const std::string output = RunProbe(path, status, options);
        ASSERT_EQ(0, status) << output;
        const std::string& expected = c.expected;
        // The decoder's own log lines (the unsupported codec's) may come first.
        const size_t at = output.find(expected);
        ASSERT_NE(std::string::npos, at) << output;
        std::istringstream lines(output.substr(at + expected.size()));
        std::string line;
        std::set<std::string> hashes;
        int frames = 0;
        while (std::getline(lines, line))
        {
            ASSERT_EQ(0u, line.find("frame " + std::to_string(frames) + " planes ")) << line;
            // Only the text from " planes " on is kept: with the frame number in it, the lines
            // would differ even for equal pictures.
            hashes.insert(line.substr(line.find(" planes ")));
            ++frames;
        }
        // Every frame the file holds, also past a frame count cut by the rate's whole part.
        EXPECT_EQ(c.options.frameCount, frames);
        EXPECT_EQ(static_cast<size_t>(frames), hashes.size()) << "every frame of the moving pattern differs";
        int again = -1;
        EXPECT_EQ(output, RunProbe(path, again, options)) << "the same file gives the same hashes";
    }
    int status = -1;
    // A file that does not exist must give both the refusal text and a failing exit status; the
    // text check also catches a probe that never started.
    const std::string refused = RunProbe(m_Folder + "/missing.webm", status);
    EXPECT_NE(std::string::npos, refused.find("refused\n")) << refused;
    EXPECT_NE(0, status);
}
