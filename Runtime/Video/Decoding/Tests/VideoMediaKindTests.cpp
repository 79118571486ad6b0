#include <gtest/gtest.h>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Video/Decoding/VideoMediaKind.h"

TEST(VideoMediaKindTests, KindFollowsTheExtensionThenTheScheme)
{
    struct Case
    {
        const char* path;
        VideoMediaKind kind;
        bool direct;
    };
    const Case cases[] = {
        {"Assets/Intro.WEBM", kVideoMediaKindWebM, true},
        {"https://example.test/clips/intro.webm?token=abc", kVideoMediaKindWebM, true},
        {"clip.vp8", kVideoMediaKindWebM, true},
        {"Data/sharedassets0.resource", kVideoMediaKindWebM, false},
        {"Data/sharedassets0.RESOURCE", kVideoMediaKindWebM, false},
        {"movies/trailer.ogv", kVideoMediaKindOgv, true},
        {"a.mov", kVideoMediaKindPlatform, true},
        {"a.dv", kVideoMediaKindPlatform, true},
        {"a.MP4", kVideoMediaKindPlatform, true},
        {"a.m4v", kVideoMediaKindPlatform, true},
        {"a.mpg", kVideoMediaKindPlatform, true},
        {"a.mpeg", kVideoMediaKindPlatform, true},
        {"https://example.test/stream", kVideoMediaKindPlatform, true},
        {"https://example.test/clip.avi", kVideoMediaKindPlatform, true},
        {"/home/player/clips/intro", kVideoMediaKindDerive, false},
        {"file:///home/player/clips/intro", kVideoMediaKindDerive, false},
        {"FILE:///home/player/clips/intro", kVideoMediaKindDerive, false},
        // A dot directly before the query leaves no extension: the scheme decides.
        {"https://example.test/clip.?x=1", kVideoMediaKindPlatform, true},
        {"clips/clip.?x=1", kVideoMediaKindDerive, false},
        // The extension belongs to the last component only.
        {"clips.webm/intro", kVideoMediaKindDerive, false},
        {"", kVideoMediaKindDerive, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const core::string path(c.path);
        EXPECT_EQ(c.kind, GetMediaKindFromPath(path));
        EXPECT_EQ(c.kind == kVideoMediaKindWebM, IsWebMPath(path));
        EXPECT_EQ(c.direct, IsDirectMediaUrl(path));
    }
}
