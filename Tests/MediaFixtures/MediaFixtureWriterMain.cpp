// Writes the WebM decoder fuzz target's seeds, one file per fixture variant, eight frames each:
//
//     QueltMediaFixtureWriter --webm-fuzz-seeds FOLDER
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Tests/MediaFixtures/WebMFixtureWriter.h"

namespace
{
// Pairs each seed's file name with its options. Every variant after "plain" starts again from
// `base`, so a setting made for one never leaks into the next; keep the reset when adding a
// variant, and keep names unique, since a repeated name would overwrite the earlier file.
std::vector<std::pair<std::string, WebMFixtureOptions>> SeedVariants()
{
    WebMFixtureOptions base;
    base.width = 32;
    base.height = 24;
    base.frameCount = 8;
    base.clusterFrames = 4;
    std::vector<std::pair<std::string, WebMFixtureOptions>> variants;
    variants.emplace_back("plain", base);
    WebMFixtureOptions options = base;
    options.alpha = WebMFixtureOptions::kBlockAdditions;
    variants.emplace_back("alpha-additions", options);
    options = base;
    options.alpha = WebMFixtureOptions::kSplit;
    variants.emplace_back("alpha-split", options);
    options = base;
    options.cues = false;
    variants.emplace_back("no-cues", options);
    options = base;
    options.audioCodecs = {"A_VORBIS"};
    variants.emplace_back("vorbis", options);
    options = base;
    options.audioCodecs = {"A_OPUS", "A_VORBIS"};
    variants.emplace_back("opus-and-vorbis", options);
    options = base;
    // Both dimensions are odd, so halving them for subsampled chroma leaves a remainder: 16.5 x
    // 8.5.
    options.width = 33;
    options.height = 17;
    variants.emplace_back("odd-size", options);
    options = base;
    options.sizeChangeFrame = 4;
    options.changedWidth = 48;
    options.changedHeight = 32;
    variants.emplace_back("size-change", options);
    options = base;
    options.lacedFrames = 3;
    variants.emplace_back("laced", options);
    options = base;
    options.trackFrameRate = 0.0;
    // In nanoseconds, the unit of WebM's default duration, this is 40 ms a frame, or 25 frames a
    // second.
    options.defaultDuration = 40000000;
    variants.emplace_back("default-duration", options);
    options = base;
    options.codecId = "V_VP9";
    variants.emplace_back("vp9", options);
    return variants;
}
}

int main(int argc, char** argv)
{
    // Exit status 2 means wrong usage; 1 means that a file could not be written or a fixture
    // failed to encode.
    if (argc != 3 || std::strcmp(argv[1], "--webm-fuzz-seeds") != 0)
    {
        std::fprintf(stderr, "usage: %s --webm-fuzz-seeds FOLDER\n", argv[0]);
        return 2;
    }
    for (const auto& [name, options] : SeedVariants())
    {
        // An encoding failure does not stop the loop: the remaining variants are still written and
        // the exit status tells of it at the end.
        const WebMFixture fixture = WriteWebMFixture(options);
        const std::string path = std::string(argv[2]) + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(fixture.file.data()), static_cast<std::streamsize>(fixture.file.size()));
        // One check covers both steps, because a stream that failed to open also ignores the
        // write. The folder is not created here, so a missing one ends the run at the first
        // variant.
        if (!out)
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    // The writer reports encoding failures as test failures.
    return testing::Test::HasFailure() ? 1 : 0;
}
