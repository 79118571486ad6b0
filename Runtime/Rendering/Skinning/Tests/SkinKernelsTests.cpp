#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Rendering/Skinning/SkinKernels.h"
#include "Runtime/Rendering/Skinning/Tests/SkinDeformReference.h"

namespace
{
constexpr uint8_t kSkinKernelsUntouchedByte = 0xA5;
constexpr int32_t kSkinKernelsBoneCount = 7;

struct SkinKernelCase
{
    const char* name;
    SkinKernelFunction kernel;
    int32_t bones;
    SkinReferenceLayout layout;
};

// The tree's stream-0 layout, a padded one with bytes no window covers, and one whose normal data
// ends exactly at the stride (its window's fourth float lies in the next vertex, or past the end).
constexpr SkinReferenceLayout kSkinKernelsPacked{40, 12, 24, true, true};
constexpr SkinReferenceLayout kSkinKernelsPadded{48, 16, 32, true, true};
constexpr SkinReferenceLayout kSkinKernelsNormalAtEnd{40, 28, 0, true, false};
constexpr SkinReferenceLayout kSkinKernelsPositionOnly{12, 0, 0, false, false};

const SkinKernelCase kSkinKernelCases[] = {
    {"SkinPositions1", SkinPositions1, 1, kSkinKernelsPositionOnly},
    {"SkinPositions1Padded", SkinPositions1, 1, {48, 16, 32, false, false}},
    {"SkinPositionsNormals1", SkinPositionsNormals1, 1, kSkinKernelsNormalAtEnd},
    {"SkinPositionsNormalsTangents1", SkinPositionsNormalsTangents1, 1, kSkinKernelsPacked},
    {"SkinPositions2", SkinPositions2, 2, {16, 0, 0, false, false}},
    {"SkinPositionsNormals2", SkinPositionsNormals2, 2, {24, 12, 0, true, false}},
    {"SkinPositionsNormalsTangents2", SkinPositionsNormalsTangents2, 2, kSkinKernelsPadded},
    {"SkinPositions4", SkinPositions4, 4, kSkinKernelsPositionOnly},
    {"SkinPositionsNormals4", SkinPositionsNormals4, 4, kSkinKernelsNormalAtEnd},
    {"SkinPositionsNormalsTangents4", SkinPositionsNormalsTangents4, 4, kSkinKernelsPacked},
    {"SkinPositionsNormalsTangents4Padded", SkinPositionsNormalsTangents4, 4, kSkinKernelsPadded},
};

// Runs `kernel` over `count` random vertices into a destination of exactly count × stride bytes
// followed by guard bytes, and checks it against the double-precision reference.
void CheckSkinKernelAgainstReference(const SkinKernelCase& c, int32_t count, uint32_t seed)
{
    SCOPED_TRACE(testing::Message() << c.name << ", " << count << " vertices");
    const int32_t stride = c.layout.stride;
    const std::vector<uint8_t> source = SkinReferenceRandomVertices(count, stride, seed);
    const std::vector<Matrix4x4f> matrices = SkinReferenceRandomMatrices(kSkinKernelsBoneCount, seed + 1);
    const std::vector<SkinReferenceInfluence> influences =
        SkinReferenceRandomInfluences(count, c.bones, kSkinKernelsBoneCount, seed + 2);
    const std::vector<uint8_t> weights = SkinReferencePackWeights(influences);

    constexpr size_t kGuard = 32;
    const size_t bytes = size_t(count) * size_t(stride);
    std::vector<uint8_t> destination(bytes + kGuard, kSkinKernelsUntouchedByte);
    // The source is read from an exactly sized heap block, so the sanitizer sees any over-read.
    std::vector<uint8_t> exactSource(source);

    SkinKernelArgs args;
    args.source = exactSource.data();
    args.destination = destination.data();
    args.boneWeights = weights.data();
    args.matrices = matrices.data();
    args.boneCount = kSkinKernelsBoneCount;
    args.vertexCount = count;
    args.inputStride = stride;
    args.outputStride = stride;
    args.normalOffset = c.layout.normalOffset;
    args.tangentOffset = c.layout.tangentOffset;
    c.kernel(args);

    const std::vector<uint8_t> expected = SkinReferenceDeform(source,
        std::vector<uint8_t>(bytes, kSkinKernelsUntouchedByte), c.layout, influences, matrices);
    const std::vector<uint8_t> actual(destination.begin(), destination.begin() + std::ptrdiff_t(bytes));
    size_t badAt = 0;
    EXPECT_TRUE(SkinReferenceNear(actual, expected, &badAt)) << "first difference at byte " << badAt;
    // Floats compare near; the bytes no 16-byte window covers must keep the pattern exactly.
    std::vector<bool> covered(bytes, false);
    for (size_t base = 0; base < bytes; base += size_t(stride))
    {
        std::vector<int32_t> offsets{0};
        if (c.layout.normals)
            offsets.push_back(c.layout.normalOffset);
        if (c.layout.normals && c.layout.tangents)
            offsets.push_back(c.layout.tangentOffset);
        for (int32_t offset : offsets)
            for (size_t at = base + size_t(offset); at < std::min(bytes, base + size_t(offset) + 16); ++at)
                covered[at] = true;
    }
    for (size_t at = 0; at < bytes; ++at)
    {
        if (!covered[at])
        {
            ASSERT_EQ(actual[at], kSkinKernelsUntouchedByte) << "byte " << at << " was written";
        }
    }
    for (size_t at = bytes; at < destination.size(); ++at)
        ASSERT_EQ(destination[at], kSkinKernelsUntouchedByte) << "guard byte " << at - bytes << " was written";
}
} // namespace

TEST(SkinKernels, EveryKernelMatchesDoublePrecisionSkinningAndWritesOnlyItsWindows)
{
    // Both register widths (the wide one only where the processor has it).
    for (bool wide : {false, true})
    {
        SCOPED_TRACE(wide ? "wide registers" : "baseline registers");
        const bool previous = SetSkinKernelsWideRegisters(wide);
        for (const SkinKernelCase& c : kSkinKernelCases)
            for (int32_t count : {1, 2, 37})
                CheckSkinKernelAgainstReference(c, count, 1000u + uint32_t(count));
        SetSkinKernelsWideRegisters(previous);
    }
}

TEST(SkinKernels, TheFourthFloatOfEachWindowIsCopiedFromTheSource)
{
    // A scaled bone: normals come out with length 2 (not renormalised) and the tangent's handedness
    // sign passes through unchanged.
    const float vertex[10] = {1, 2, 3, 1, 0, 0, 0, 1, 0, 0};  // position, normal, tangent xyz
    std::vector<uint8_t> source(40);
    std::memcpy(source.data(), vertex, sizeof(vertex));
    const float tangentW = -1.0f;
    std::memcpy(source.data() + 36, &tangentW, 4);
    Matrix4x4f scale = Matrix4x4f::identity;
    scale.Set(0, 0, 2.0f);
    scale.Set(1, 1, 2.0f);
    scale.Set(2, 2, 2.0f);
    const BoneWeights4 weights{{1, 0, 0, 0}, {0, 0, 0, 0}};
    std::vector<uint8_t> destination(40, 0);
    SkinKernelArgs args;
    args.source = source.data();
    args.destination = destination.data();
    args.boneWeights = &weights;
    args.matrices = &scale;
    args.boneCount = 1;
    args.vertexCount = 1;
    args.inputStride = 40;
    args.outputStride = 40;
    args.normalOffset = 12;
    args.tangentOffset = 24;
    SkinPositionsNormalsTangents4(args);
    float out[10];
    std::memcpy(out, destination.data(), 40);
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[3], 2.0f);  // the normal's x: length 2, not renormalised
    EXPECT_EQ(out[4], 0.0f);
    EXPECT_EQ(out[7], 2.0f);  // the tangent's y
    EXPECT_EQ(out[9], tangentW);
}

TEST(SkinKernels, ABoneIndexPastTheBonesReadsTheFirstBone)
{
    // The weights come from files; an index past the matrices must not read past them.
    Matrix4x4f bones[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    bones[0].Set(0, 3, 5.0f);
    bones[1].Set(0, 3, 9.0f);
    const int32_t indices[2] = {1, 1000};
    const float positions[6] = {0, 0, 0, 0, 0, 0};
    float out[6] = {};
    SkinKernelArgs args;
    args.source = reinterpret_cast<const uint8_t*>(positions);
    args.destination = reinterpret_cast<uint8_t*>(out);
    args.boneWeights = indices;
    args.matrices = bones;
    args.boneCount = 2;
    args.vertexCount = 2;
    args.inputStride = 12;
    args.outputStride = 12;
    SkinPositions1(args);
    EXPECT_EQ(out[0], 9.0f);
    EXPECT_EQ(out[3], 5.0f);
}

TEST(SkinKernels, SelectionFollowsBonesPerVertexAndChannels)
{
    struct Row
    {
        int32_t bones;
        bool normals, tangents;
        SkinKernelFunction expected;
    };
    const Row rows[] = {
        {1, false, false, SkinPositions1},
        {1, false, true, SkinPositions1},  // tangents without normals: positions only
        {1, true, false, SkinPositionsNormals1},
        {2, true, true, SkinPositionsNormalsTangents2},
        {4, false, true, SkinPositions4},
        {4, true, false, SkinPositionsNormals4},
        {4, true, true, SkinPositionsNormalsTangents4},
        {0, true, true, nullptr},
        {3, true, true, nullptr},
        {8, false, false, nullptr},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SelectSkinKernel(row.bones, row.normals, row.tangents), row.expected)
            << row.bones << " bones, normals " << row.normals << ", tangents " << row.tangents;
}
