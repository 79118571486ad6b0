// The muscle clip builder: which part each curve goes to, the bindings it records, the humanoid
// slot table and a built clip sampled back against the curves it came from.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/Clip.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/Clips/ClipClassIDs.h"
#include "Runtime/Animation/Clips/MuscleClipBuilder.h"
#include "Runtime/Animation/Hierarchy/PathHash.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Quaternion.h"

// Named, so that its helpers hide those of other test files compiled in one unit with it.
namespace MuscleClipBuilderTests
{
namespace
{
// The keys come by value so that callers can write them as a braced list.
AnimationCurveVector3 Vector3Keys(std::vector<Keyframe<Vector3f>> keys)
{
    return AnimationCurveVector3(keys.data(), int(keys.size()));
}
AnimationCurveFloat FloatKeys(std::vector<Keyframe<float>> keys)
{
    return AnimationCurveFloat(keys.data(), int(keys.size()));
}
AnimationCurveQuaternion QuaternionKeys(std::vector<Keyframe<Quaternionf>> keys)
{
    return AnimationCurveQuaternion(keys.data(), int(keys.size()));
}

// The path is the same for all of these bindings, so tests tell them apart by attribute. The type
// ID and custom type matter in two cases: a Transform type ID gets the curve refused, and the
// Animator one with custom type 8 fills a humanoid slot.
GenericBinding FloatBinding(uint32_t attribute, int32_t typeID = 23, uint8_t customType = 0)
{
    GenericBinding binding;
    binding.path = 7;
    binding.attribute = attribute;
    binding.typeID = typeID;
    binding.customType = customType;
    return binding;
}

const Vector3f kZero(0.0f, 0.0f, 0.0f);
const Vector3f kUp(0.0f, 1.0f, 0.0f);

// Curves that never change are constant, even when streamed only is asked for. Of the rest, keys
// that fit the frame grid go to the dense part and the others to the streamed part.
TEST(MuscleClipBuilder, SortsEachCurveIntoItsPart)
{
    const float frame = 1.0f / 30.0f;
    const Quaternionf q(0.0f, 0.6f, 0.0f, 0.8f);
    const struct
    {
        const char* what;
        AnimationCurveVector3 curve;
        bool streamedOnly;
        // The expected return value, which is also the index of the group that must hold the
        // curve.
        int group;
    } vectors[] = {
        {"one value", Vector3Keys({{0.0f, kUp}, {1.0f, kUp}}), false, kMuscleClipConstant},
        {"one value, streamed only", Vector3Keys({{0.0f, kUp}, {1.0f, kUp}}), true, kMuscleClipConstant},
        {"keys a frame apart", Vector3Keys({{0.0f, kZero}, {frame, kUp}}), false, kMuscleClipDense},
        {"keys a frame apart, streamed only", Vector3Keys({{0.0f, kZero}, {frame, kUp}}), true, kMuscleClipStreamed},
        {"keys 0.01 apart", Vector3Keys({{0.0f, kZero}, {0.01f, kUp}}), false, kMuscleClipStreamed},
        {"two keys over 10 s: too many frames for two keys", Vector3Keys({{0.0f, kZero}, {10.0f, kUp}}), false,
            kMuscleClipStreamed},
        {"a stepped slope", Vector3Keys({{0.0f, kZero, kZero, Vector3f(INFINITY, 0, 0)}, {frame, kUp}}), false,
            kMuscleClipStreamed},
        {"a slope on a flat value", Vector3Keys({{0.0f, kUp, kZero, kUp}, {1.0f, kUp}}), false, kMuscleClipStreamed},
    };
    // The two-key row over 10 s would need about 300 dense frames at 1/30 s each. The flat row has
    // equal key values but leaves the first with a slope, so it moves between them and cannot be
    // constant.
    for (const auto& row : vectors)
    {
        // A new builder for each row, so the count of 1 can only come from this row's curve.
        MuscleClipBuilder builder;
        EXPECT_EQ(AddPositionCurve(row.curve, "Hips", builder, row.streamedOnly), row.group) << row.what;
        EXPECT_EQ(builder.groups[row.group].positions.size(), 1u) << row.what;
    }

    // A rotation whose keys alternate between q and -q with zero slopes never turns.
    MuscleClipBuilder builder;
    // q and -q are the same rotation, so a plain comparison of components would wrongly see
    // movement here.
    const AnimationCurveQuaternion flipping = QuaternionKeys({{0.0f, q}, {0.5f, -q}, {1.0f, q}, {1.5f, -q}});
    EXPECT_EQ(AddRotationCurve(flipping, "Hips", builder, false), kMuscleClipConstant);
    const AnimationCurveQuaternion turning = QuaternionKeys({{0.0f, q}, {frame, Quaternionf(0, 0, 0, 1)}});
    EXPECT_EQ(AddRotationCurve(turning, "Hips", builder, false), kMuscleClipDense);

    // This pair and the next bracket the tolerance for a flat curve: a change of 5e-7 still counts
    // as constant, one of 2e-6 does not.
    const AnimationCurveFloat nearlyFlat = FloatKeys({{0.0f, 1.0f}, {1.0f, 1.0f + 5e-7f}});
    EXPECT_EQ(AddFloatCurve(nearlyFlat, FloatBinding(1), builder, false), kMuscleClipConstant);
    const AnimationCurveFloat moving = FloatKeys({{0.0f, 1.0f}, {frame, 1.0f + 2e-6f}});
    EXPECT_EQ(AddFloatCurve(moving, FloatBinding(2), builder, false), kMuscleClipDense);
}

// A refused curve gives -1 in place of a group index, so callers must check the result before
// indexing groups with it.
TEST(MuscleClipBuilder, RefusesCurvesItCannotPlace)
{
    MuscleClipBuilder builder;
    EXPECT_EQ(AddPositionCurve(AnimationCurveVector3(), "Hips", builder, false), -1) << "no keys";
    AnimationCurveVector3 infinite = Vector3Keys({{0.0f, kZero}, {1.0f, kUp}});
    // The time is changed after the curve is made, so the builder itself has to notice that the
    // last time is not finite.
    infinite.GetKeys()[1].time = INFINITY;
    EXPECT_EQ(AddPositionCurve(infinite, "Hips", builder, false), -1) << "an infinite last time";

    const AnimationCurveFloat keyed = FloatKeys({{0.0f, 1.0f}, {1.0f, 2.0f}});
    // The curve without keys logs the same message as the keyed one, so the Transform check comes
    // before the check for keys.
    for (const AnimationCurveFloat& curve : {keyed, AnimationCurveFloat()})
    {
        LogCapture log;
        EXPECT_EQ(AddFloatCurve(curve, FloatBinding(5, kClipTransformClassID), builder, false), -1);
        EXPECT_EQ(log.CountContaining(
                      "Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported."),
            1u);
    }
    dynamic_array<PPtrKeyframe> noKeys;
    dynamic_array<PPtrKeyframe> keys;
    keys.push_back(PPtrKeyframe{0.0f, 3});
    // Opened after the loop above, so it holds none of the messages logged there.
    LogCapture log;
    EXPECT_EQ(AddObjectReferenceCurve(noKeys, FloatBinding(9), builder), -1);
    EXPECT_EQ(AddObjectReferenceCurve(keys, FloatBinding(9, kClipTransformClassID), builder), -1);
    EXPECT_TRUE(log.Entries().empty()) << "object-reference curves are refused silently";
    EXPECT_EQ(AddObjectReferenceCurve(keys, FloatBinding(9), builder), kMuscleClipStreamed);
    // The two arrays of a group run in step, one reference entry per binding, and a refused curve
    // must not lengthen just one of them.
    for (const MuscleClipCurveGroup& group : builder.groups)
        EXPECT_EQ(group.bindings.size(), group.references.size());
}

// Both curves have a single key and so land in the constant group, where the bindings keep the
// order in which they were added.
TEST(MuscleClipBuilder, RecordsTransformBindingsWithThePathHashAndTheEulerOrder)
{
    MuscleClipBuilder builder;
    AnimationCurveVector3 euler = Vector3Keys({{0.0f, kUp}});
    euler.m_RotationOrder = 2;
    AddEulerCurve(euler, "Hips/Spine", builder, false);
    AddScaleCurve(Vector3Keys({{0.0f, kUp}}), "", builder, false);
    const dynamic_array<GenericBinding>& bindings = builder.groups[kMuscleClipConstant].bindings;
    ASSERT_EQ(bindings.size(), 2u);
    EXPECT_EQ(bindings[0].attribute, 4u);
    // Rotation order 2 is recorded as custom type 12, while the scale binding below keeps 0.
    EXPECT_EQ(bindings[0].customType, 12);
    EXPECT_EQ(bindings[0].typeID, kClipTransformClassID);
    // The expected hash is built one name at a time, so "Hips/Spine" has to hash as Hips followed
    // by Spine.
    EXPECT_EQ(bindings[0].path, PathHashOfState(AppendPathHash(AppendPathHash(kEmptyPathState, "Hips"), "Spine")));
    EXPECT_EQ(bindings[1].attribute, 3u);
    EXPECT_EQ(bindings[1].customType, 0);
    EXPECT_EQ(bindings[1].path, 0u) << "the root's own path";
}

// Puts at least one curve in every part, then follows them through counting, building and
// sampling. Channels run streamed, dense, constant, and that order fixes both the bindings and the
// sampled values.
TEST(MuscleClipBuilder, BuildsAClipThatSamplesBackItsCurves)
{
    const float frame = 1.0f / 30.0f;
    MuscleClipBuilder builder;
    // The range has to be set before building, because the dense part takes its frame count from
    // it.
    builder.startTime = 0.0f;
    builder.stopTime = 1.0f;
    const AnimationCurveVector3 dense = Vector3Keys({{0.0f, kZero, kZero, Vector3f(3, 0, 0)}, {frame, kUp}, {2 * frame, kZero}});
    // The keys at 0.3 and 0.31 are closer than a frame, which sends this curve to the streamed
    // part.
    const AnimationCurveFloat streamed = FloatKeys({{0.0f, 0.0f, 0.0f, 1.0f}, {0.3f, 2.0f}, {0.31f, 1.0f}, {1.0f, 4.0f}});
    const AnimationCurveFloat constant = FloatKeys({{0.0f, 0.25f}, {1.0f, 0.25f}});
    const AnimationCurveFloat muscle = FloatKeys({{0.0f, 0.0f}, {frame, 1.0f}, {2 * frame, 0.5f}});
    ASSERT_EQ(AddPositionCurve(dense, "Hips", builder, false), kMuscleClipDense);
    ASSERT_EQ(AddFloatCurve(streamed, FloatBinding(11), builder, false), kMuscleClipStreamed);
    ASSERT_EQ(AddFloatCurve(constant, FloatBinding(12), builder, false), kMuscleClipConstant);
    ASSERT_EQ(AddFloatCurve(muscle, FloatBinding(40, kClipAnimatorClassID, 8), builder, false), kMuscleClipDense);
    dynamic_array<PPtrKeyframe> sprites;
    sprites.push_back(PPtrKeyframe{0.0f, 501});
    sprites.push_back(PPtrKeyframe{0.5f, 502});
    ASSERT_EQ(AddObjectReferenceCurve(sprites, FloatBinding(13), builder), kMuscleClipStreamed);

    uint32_t channels = 0;
    EXPECT_TRUE(CountMuscleClipChannels(builder, &channels));
    // Streamed float 1 and object reference 1, dense position 3 and muscle 1, constant 1, which
    // makes 7.
    EXPECT_EQ(channels, 7u);
    EXPECT_EQ(builder.groups[kMuscleClipStreamed].keyCount, 6u);
    // Keys are counted per channel: three position keys on three channels give 9, and the three
    // muscle keys bring it to 12. The streamed part has 4 float keys and 2 reference keys.
    EXPECT_EQ(builder.groups[kMuscleClipDense].keyCount, 12u);
    // Streamed 2 channels, then the dense position (3) before the dense muscle.
    EXPECT_EQ(builder.indexArray[40], 5);

    ChainedBlobAllocator blobs(kMemAnimation);
    dynamic_array<GenericBinding> bindings;
    dynamic_array<int32_t> references;
    ClipMuscleConstant* built = BuildMuscleClip(builder, bindings, references, blobs);
    ASSERT_NE(built, nullptr);
    // Five bindings stand for seven channels, since the position takes three channels under one
    // binding.
    ASSERT_EQ(bindings.size(), 5u);
    EXPECT_EQ(bindings[0].attribute, 11u);
    EXPECT_EQ(bindings[1].attribute, 13u);
    EXPECT_EQ(bindings[2].attribute, 1u);
    EXPECT_EQ(bindings[3].attribute, 40u);
    EXPECT_EQ(bindings[4].attribute, 12u);
    // The object IDs move into this list, and the clip's own channel holds only positions in it.
    EXPECT_EQ(std::vector<int32_t>(references.begin(), references.end()), (std::vector<int32_t>{501, 502}));
    EXPECT_EQ(built->m_IndexArray[40], 5);
    // A slot that no curve was bound to holds -1, because 0 is a valid channel.
    EXPECT_EQ(built->m_IndexArray[0], -1);

    const Clip& clip = *built->m_Clip.Get();
    ASSERT_EQ(clip.GetCurveCount(), 7u);
    // One second at 30 frames has 31 samples, as both ends are included.
    EXPECT_EQ(clip.m_DenseClip.m_FrameCount, 31);
    EXPECT_EQ(clip.m_DenseClip.m_CurveCount, 4u);
    ClipSampleCache* cache = CreateClipSampleCache(clip, blobs);
    ASSERT_NE(cache, nullptr);
    // Samples fall on frame times, where the dense part must agree with the curve; between frames
    // a slope such as the 3 at the first key need not be matched. The same cache is used for all
    // samples as time rises.
    for (int f = 0; f <= 30; ++f)
    {
        const float t = float(f) * frame;
        float values[7] = {};
        SampleClip(clip, t, *cache, values);
        EXPECT_NEAR(values[0], streamed.Evaluate(t), 1e-4f) << t;
        // This is an index into the reference list, not an object ID: 0 stands for 501 and, from
        // 0.5 s on, 1 stands for 502.
        EXPECT_EQ(values[1], t < 0.5f ? 0.0f : 1.0f) << t;
        EXPECT_NEAR(values[2], dense.Evaluate(t).x, 1e-5f) << t;
        EXPECT_NEAR(values[3], dense.Evaluate(t).y, 1e-5f) << t;
        EXPECT_NEAR(values[5], muscle.Evaluate(t), 1e-5f) << t;
        EXPECT_EQ(values[6], 0.25f) << t;
    }
}

// Neither start nor stop time is set here, so the dense curve has no frames to be sampled into and
// the build gives null.
TEST(MuscleClipBuilder, AnUnsetFrameRangeBuildsNothingForDenseCurves)
{
    MuscleClipBuilder builder;
    AddPositionCurve(Vector3Keys({{0.0f, kZero}, {1.0f / 30.0f, kUp}}), "Hips", builder, false);
    ChainedBlobAllocator blobs(kMemAnimation);
    dynamic_array<GenericBinding> bindings;
    dynamic_array<int32_t> references;
    EXPECT_EQ(BuildMuscleClip(builder, bindings, references, blobs), nullptr);
    // The bindings are filled in even when the build fails, so a caller has to test the returned
    // pointer, not the list.
    EXPECT_EQ(bindings.size(), 1u);
}
} // namespace
} // namespace MuscleClipBuilderTests
