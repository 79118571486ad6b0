// The video player read fuzz target's seeds are written by the classes' own writers: run this case
// with QUELT_WRITE_VIDEO_PLAYER_FUZZ_SEEDS naming the corpus folder (Fuzz/Corpus/VideoPlayerReadFuzzer).
// Each seed is a selector byte, the clip's byte count (2 bytes, little-endian), the clip, the player.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Video/Clip/VideoClip.h"
#include "Runtime/Video/Player/VideoPlayer.h"

// Builds one seed file for each row of a table: a single clip and a single player are reset,
// configured by the row, serialized, and joined behind a three-byte header. Without the
// environment variable the test is skipped before it creates anything, so ordinary runs write no
// files. The seeds follow a change of the stored fields only when this is run again with the
// folder named.
TEST(VideoPlayerFuzzSeeds, ReadFuzzSeedsComeFromTheClassWritersWhenAsked)
{
    const char* folder = std::getenv("QUELT_WRITE_VIDEO_PLAYER_FUZZ_SEEDS");
    if (folder == nullptr)
        GTEST_SKIP() << "no seed folder asked for";
    EnsureAllClassesRegistered();
    auto* clip = static_cast<VideoClip*>(CreateObjectOfType(VideoClip::GetClassTypeRecord()));
    auto* player = static_cast<VideoPlayer*>(CreateObjectOfType(VideoPlayer::GetClassTypeRecord()));
    ASSERT_NE(nullptr, clip);
    ASSERT_NE(nullptr, player);
    struct Seed
    {
        const char* name;
        uint8_t selector;
        // Lambdas without captures convert to this plain function pointer; a row that captured a
        // variable would not compile.
        void (*configure)(VideoClip&, VideoPlayer&);
    };
    // The first two rows configure nothing, so their files differ in the selector byte alone.
    const Seed seeds[] = {
        {"defaults-binary", 0, [](VideoClip&, VideoPlayer&) {}},
        {"defaults-typechecked", 1, [](VideoClip&, VideoPlayer&) {}},
        {"webm-clip-playing", 0,
            [](VideoClip& c, VideoPlayer& p) {
                c.SetMediaKind(4);
                c.SetFrameRate(30.0);
                c.SetFrameCount(8);
                c.SetSize(32, 16);
                c.SetAudioTrackCount(1);
                c.SetAudioChannelCount(0, 2);
                c.SetAudioSampleRate(0, 44100);
                p.SetWaitForFirstFrame(false);
                p.SetLooping(true);
                p.SetAudioOutputMode(VideoPlayer::kAudioOutputAudioSource);
                p.SetSendFrameReadyEvents(true);
            }},
        {"range-past-the-file", 2,
            [](VideoClip& c, VideoPlayer&) {
                c.SetMediaKind(4);
                // The range starts at 1 << 30, which is byte 1073741824, and is 100 bytes long.
                c.SetExternalResource({core::string("clip.resource"), 1u << 30, 100});
            }},
        {"external-time-three-tracks", 1,
            [](VideoClip& c, VideoPlayer& p) {
                c.SetMediaKind(6);
                c.SetAudioTrackCount(3);
                p.SetTimeReference(VideoPlayer::kTimeReferenceExternal);
                p.SetPlaybackSpeed(2.0f);
            }},
    };
    for (const Seed& seed : seeds)
    {
        // Both objects serve every row, so without these resets the looping and the 32 x 16 size
        // of one row would leak into the next.
        clip->Reset();
        player->Reset();
        seed.configure(*clip, *player);
        const std::vector<uint8_t> clipBytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*clip);
        const std::vector<uint8_t> playerBytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*player);
        // The header has two bytes for the length, at most 65535; a longer clip would lose its
        // high bits and the player's start would be misplaced.
        ASSERT_LT(clipBytes.size(), 65536u);
        // Low byte first: a clip of 300 bytes is written as 0x2C, 0x01, that is 44 + 1 * 256.
        std::vector<uint8_t> bytes = {seed.selector, uint8_t(clipBytes.size() & 0xFF), uint8_t(clipBytes.size() >> 8)};
        bytes.insert(bytes.end(), clipBytes.begin(), clipBytes.end());
        bytes.insert(bytes.end(), playerBytes.begin(), playerBytes.end());
        // The temporary stream closes at the end of the statement. Opening it replaces a seed of
        // the same name, but creates no folder, so the folder must already exist.
        std::ofstream(std::string(folder) + "/" + seed.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    DestroyObjectInstance(player);
    DestroyObjectInstance(clip);
}
