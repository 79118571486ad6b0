// The slot names a named-curve clip is built from: muscle slots, and transform values whose
// curves come first, each value's components together and in order, bound by path.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/Tests/NamedCurveClip.h"
#include "Runtime/Animation/Binding/BoundCurve.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/Clips/ClipClassIDs.h"
#include "Runtime/Animation/Humanoid/MuscleBindingNames.h"
#include "Runtime/Memory/Hashing/Crc32.h"

namespace
{
// Two keys at times 0 and 1 with the same value and flat slopes, so a sample anywhere between them
// gives exactly that value.
NamedCurve SteadyCurve(const std::string& slot, float value)
{
    return {slot, {0, value, 0, 0, 1, value, 0, 0}};
}

// Computes the checksum the same way as the builder does for a binding's path, without the
// terminating zero, so the two can be compared.
uint32_t PathHash(const char* path)
{
    return Crc32End(Crc32Update(Crc32Begin(), path, std::char_traits<char>::length(path)));
}

// Builds one clip per row and checks either the binding or the exact error text. The refused rows
// cover an unknown component, a missing or overlong one, an empty path, unknown prefixes, a
// repeated component and an incomplete value.
TEST(NamedCurveClip, SlotNamesAreCheckedAndEachValueIsBoundWithAllItsComponents)
{
    ChainedBlobAllocator blobs{kMemAnimation};
    struct Case
    {
        std::vector<const char*> slots;
        const char* error; // null: accepted
    };
    // The second row gives z before x and y and is still accepted, as the order of the curves does
    // not matter. The last row fails because a rotation needs w as well, where a position would be
    // complete with x, y and z.
    const Case cases[] = {
        {{"position:Rig/A.x", "position:Rig/A.y", "position:Rig/A.z"}, nullptr},
        {{"scale:B.z", "scale:B.x", "scale:B.y"}, nullptr},
        {{"rotation:A.q"}, "'rotation:A.q' names no muscle curve slot or value"},
        {{"position:A"}, "'position:A' names no muscle curve slot or value"},
        {{"position:A.xy"}, "'position:A.xy' names no muscle curve slot or value"},
        {{"position:.x"}, "'position:.x' names no muscle curve slot or value"},
        {{"colour:A.r"}, "'colour:A.r' names no muscle curve slot or value"},
        {{"float:1"}, "'float:1' names no muscle curve slot or value"},
        {{"position:A.x", "position:A.x"}, "'position:A.x' is given twice"},
        {{"rotation:A.x", "rotation:A.y", "rotation:A.z"}, "'rotation:A' has no curve for w"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.slots[0]);
        std::vector<NamedCurve> curves;
        for (const char* slot : c.slots)
            curves.push_back(SteadyCurve(slot, 1.0f));
        std::string error;
        dynamic_array<GenericBinding> bindings(kMemAnimation);
        ClipMuscleConstant* clip = BuildNamedCurveClip(curves, false, blobs, error, &bindings);
        if (c.error == nullptr)
        {
            ASSERT_NE(clip, nullptr) << error;
            // The accepted rows each name a single value, so their three curves share one binding.
            EXPECT_EQ(bindings.size(), 1u);
        }
        else
        {
            EXPECT_EQ(clip, nullptr);
            EXPECT_EQ(error, c.error);
        }
    }

    // The bindings argument is left out here, and so a slot name that is fine in itself is
    // refused.
    std::string error;
    EXPECT_EQ(BuildNamedCurveClip({SteadyCurve("position:A.x", 0.0f)}, false, blobs, error), nullptr);
    EXPECT_EQ(error, "'position:A.x' drives a value, and this clip binds none");
}

// Follows a shuffled list through the builder twice: first in the bindings and the muscle's slot,
// then by sampling the clip, where each curve's steady value shows which input ended up at which
// index.
TEST(NamedCurveClip, ValueCurvesComeFirstInComponentOrderAndTheMusclesAfterThem)
{
    ChainedBlobAllocator blobs{kMemAnimation};
    std::string error;
    dynamic_array<GenericBinding> bindings(kMemAnimation);
    // Given out of order and mixed with a muscle: the clip holds B's rotation x, y, z, w (curves
    // 0 to 3), then A's position (4 to 6), then the muscle (7).
    const ClipMuscleConstant* clip = BuildNamedCurveClip({SteadyCurve("Spine Front-Back", 0.5f), SteadyCurve("rotation:B.w", 1.0f),
                                                             SteadyCurve("position:A.z", 6.0f), SteadyCurve("rotation:B.y", 2.0f),
                                                             SteadyCurve("rotation:B.x", 1.0f), SteadyCurve("position:A.x", 4.0f),
                                                             SteadyCurve("rotation:B.z", 3.0f), SteadyCurve("position:A.y", 5.0f)},
        true, blobs, error, &bindings);
    ASSERT_NE(clip, nullptr) << error;
    // Stops the test if the count is wrong, because the lines below read both elements.
    ASSERT_EQ(bindings.size(), 2u);
    // Values keep the order in which they are first mentioned: a curve of B comes before any of A,
    // so B is bound first.
    EXPECT_EQ(bindings[0].path, PathHash("B"));
    EXPECT_EQ(bindings[0].attribute, uint32_t(kBindTransformRotation));
    EXPECT_EQ(bindings[0].typeID, kClipTransformClassID);
    EXPECT_EQ(bindings[1].path, PathHash("A"));
    EXPECT_EQ(bindings[1].attribute, uint32_t(kBindTransformPosition));
    const int32_t spine =
        FindMuscleBindingSlot(Crc32End(Crc32Update(Crc32Begin(), "Spine Front-Back", std::char_traits<char>::length("Spine Front-Back"))));
    // Must hold before the slot is cast to an unsigned index, as a name that is not found gives a
    // negative number.
    ASSERT_GE(spine, 0);
    EXPECT_EQ(clip->m_IndexArray[uint32_t(spine)], 7);

    std::vector<float> values(size_t(clip->m_Clip->GetCurveCount()) + 1);
    ClipSampleCache* cache = CreateClipSampleCache(*clip->m_Clip, blobs);
    // Half a second lies between the two keys of every curve.
    SampleClip(*clip->m_Clip, 0.5f, *cache, values.data());
    DestroyClipSampleCache(cache, blobs);
    // The rotation was given as w, y, x, z and reads 1, 2, 3, 1 in component order; the position
    // was given as z, x, y and reads 4, 5, 6. The muscle was given first and comes last.
    const float expected[] = {1, 2, 3, 1, 4, 5, 6, 0.5f};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(values[i], expected[i]) << "curve " << i;
}
} // namespace
