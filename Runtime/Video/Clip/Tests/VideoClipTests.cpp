// The video clip asset: its defaults, the track arrays and their bounds, and its stored form with
// the stored names as they are ("Width", "Height" without "m_", "Aspec").
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"
#include "Runtime/Video/Clip/VideoClip.h"

namespace
{
// Each test gets its own freshly reset clip from SetUp and TearDown destroys it, so values set in
// one test don't reach the next.
class VideoClipTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Registration comes first because MakeClip creates the clip from its class's type record.
        EnsureAllClassesRegistered();
        clip = MakeClip();
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests use
        // the clip without checking it for null.
        ASSERT_NE(clip, nullptr);
    }
    void TearDown() override { DestroyObjectInstance(clip); }

    // Static and separate from SetUp so that the read-back test can build a second clip with the
    // same defaults. The caller owns the result and has to destroy it.
    static VideoClip* MakeClip()
    {
        auto* made = static_cast<VideoClip*>(CreateObjectOfType(VideoClip::GetClassTypeRecord()));
        if (made != nullptr)
            made->Reset();
        return made;
    }

    VideoClip* clip = nullptr;
};
} // namespace

TEST_F(VideoClipTest, ADefaultClipIsOfKindSixWithSquarePixelsAndNoTracks)
{
    EXPECT_EQ(329, VideoClip::GetClassTypeRecord()->persistentTypeID);
    EXPECT_EQ(6, clip->GetMediaKind());
    EXPECT_EQ(1u, clip->GetPixelAspectRatioNumerator());
    EXPECT_EQ(1u, clip->GetPixelAspectRatioDenominator());
    EXPECT_EQ(0, clip->GetAudioTrackCount());
    // Both the count and the rate are 0 here, and GetLength returns 0 instead of the NaN that 0 /
    // 0 would give.
    EXPECT_EQ(0.0, clip->GetLength());
    EXPECT_TRUE(clip->GetExternalResource().m_Source.empty());
}

TEST_F(VideoClipTest, TheLengthNeedsAFrameRate)
{
    // With 90 frames and no rate the length stays 0 rather than infinite; at 30 fps it is 90 / 30
    // = 3 seconds. A negative rate counts as no rate, so no negative length comes out.
    clip->SetFrameCount(90);
    EXPECT_EQ(0.0, clip->GetLength());
    clip->SetFrameRate(30.0);
    EXPECT_DOUBLE_EQ(3.0, clip->GetLength());
    clip->SetFrameRate(-30.0);
    EXPECT_EQ(0.0, clip->GetLength());
}

TEST_F(VideoClipTest, TrackQueriesAndSetsOutsideTheTracksDoNothing)
{
    // Two tracks make 0 and 1 the valid indices. Index 2 is the first one outside, which checks
    // the exact boundary, and 7 lies well past it.
    clip->SetAudioTrackCount(2);
    clip->SetAudioChannelCount(1, 6);
    clip->SetAudioSampleRate(1, 48000);
    clip->SetAudioLanguage(1, "fr");
    clip->SetAudioChannelCount(2, 2);
    clip->SetAudioLanguage(7, "de");
    EXPECT_EQ(2, clip->GetAudioTrackCount());
    // Track 0 was never written, so it still holds the zero it got when the arrays grew.
    EXPECT_EQ(0, clip->GetAudioChannelCount(0));
    EXPECT_EQ(6, clip->GetAudioChannelCount(1));
    EXPECT_EQ(48000u, clip->GetAudioSampleRate(1));
    EXPECT_EQ("fr", clip->GetAudioLanguage(1));
    EXPECT_EQ(0, clip->GetAudioChannelCount(2));
    EXPECT_EQ(0u, clip->GetAudioSampleRate(0xFFFF));
    EXPECT_EQ("", clip->GetAudioLanguage(2));
    // Growing again adds empty tracks; shrinking drops the last ones.
    clip->SetAudioTrackCount(3);
    // Index 2 is now a real track. Reading 0 shows that the earlier write of 2 channels to it was
    // dropped, not kept for later.
    EXPECT_EQ(0, clip->GetAudioChannelCount(2));
    EXPECT_EQ("", clip->GetAudioLanguage(2));
    clip->SetAudioTrackCount(1);
    EXPECT_EQ(1, clip->GetAudioTrackCount());
    // Track 1 held "fr" until the shrink; it now lies beyond the count and reads as empty.
    EXPECT_EQ("", clip->GetAudioLanguage(1));
}

TEST_F(VideoClipTest, TheStoredFormListsTheFieldsInOrderAndReadsBack)
{
    TypeTree tree;
    BuildStoredTree(tree, *clip, "VideoClip");
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<uint32_t> flags;
    // Names and flags are gathered in the same pass, so an index into one list refers to the same
    // field in the other.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
    {
        fields.emplace_back(child.Name(), child.Type());
        flags.push_back(child.GetNode().m_MetaFlag);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"m_Name", "string"},
        {"m_OriginalPath", "string"},
        {"m_ProxyWidth", "unsigned int"},
        {"m_ProxyHeight", "unsigned int"},
        {"Width", "unsigned int"},
        {"Height", "unsigned int"},
        {"m_PixelAspecRatioNum", "unsigned int"},
        {"m_PixelAspecRatioDen", "unsigned int"},
        {"m_FrameRate", "double"},
        {"m_FrameCount", "UInt64"},
        {"m_Format", "int"},
        {"m_AudioChannelCount", "vector"},
        {"m_AudioSampleRate", "vector"},
        {"m_AudioLanguage", "vector"},
        {"m_ExternalResources", "StreamedResource"},
        {"m_HasSplitAlpha", "bool"},
    };
    // This has to be an assertion that stops the test: the checks below index flags up to 14,
    // which would run past the end of a shorter list.
    ASSERT_EQ(expected, fields);
    // Indices 1 to 13 run from m_OriginalPath to m_AudioLanguage. Index 0 is the name, which the
    // base class transfers, and 14 is m_ExternalResources, the first field stored without the
    // hidden flag.
    for (size_t i = 1; i <= 13; ++i)
        EXPECT_NE(0u, flags[i] & kTransferMetaHidden) << fields[i].first;
    EXPECT_EQ(0u, flags[14] & kTransferMetaHidden);
    EXPECT_STREQ("UInt16", FindStoredChild(tree.Root(), "m_AudioChannelCount").ContainerElement().Type());

    // The values differ from the defaults (kind 4 against 6, aspect 4:3 against 1:1), so a field
    // lost on the way shows up as its default in the copy.
    clip->SetOriginalPath("Assets/intro.webm");
    clip->SetSize(1280, 720);
    clip->SetPixelAspectRatio(4, 3);
    clip->SetFrameRate(29.97);
    clip->SetFrameCount(290);
    clip->SetMediaKind(4);
    clip->SetSplitAlpha(true);
    clip->SetAudioTrackCount(2);
    clip->SetAudioChannelCount(0, 2);
    clip->SetAudioSampleRate(0, 44100);
    clip->SetAudioLanguage(1, "en");
    clip->SetExternalResource({core::string("archive:/CAB-1/CAB-1.resource"), 4096, 123456});
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*clip);
    VideoClip* copy = MakeClip();
    ASSERT_NE(nullptr, copy);
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *copy);
    EXPECT_EQ("Assets/intro.webm", copy->GetOriginalPath());
    EXPECT_EQ(1280u, copy->GetWidth());
    EXPECT_EQ(720u, copy->GetHeight());
    EXPECT_EQ(4u, copy->GetPixelAspectRatioNumerator());
    EXPECT_EQ(3u, copy->GetPixelAspectRatioDenominator());
    // Exact comparison is right here: the rate is stored as a double, so 29.97 comes back without
    // rounding.
    EXPECT_EQ(29.97, copy->GetFrameRate());
    EXPECT_EQ(290u, copy->GetFrameCount());
    EXPECT_EQ(4, copy->GetMediaKind());
    EXPECT_TRUE(copy->HasSplitAlpha());
    EXPECT_EQ(2, copy->GetAudioTrackCount());
    EXPECT_EQ(2, copy->GetAudioChannelCount(0));
    EXPECT_EQ(44100u, copy->GetAudioSampleRate(0));
    EXPECT_EQ("en", copy->GetAudioLanguage(1));
    EXPECT_EQ(clip->GetExternalResource(), copy->GetExternalResource());
    // TearDown destroys only the fixture's clip, so the copy is destroyed here.
    DestroyObjectInstance(copy);
}
