/*
 * Exercises the deformation of mesh vertices by blend shapes, bones or a single root matrix, from
 * the allocation of a record to the final vertex bytes. The tests using the deform fixture mostly
 * fill its source, output and shape arrays, build a record that points into them, run the deform
 * synchronously and compare the output with hand-computed values, a reference or a sentinel
 * pattern. Since records keep raw pointers, the arrays must be filled before the record is made
 * and must outlive the deform. The last test takes its input from a real mesh and compares against
 * a double-precision reference.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Meshes/BlendShapeData.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"
#include "Runtime/Rendering/Skinning/SkinMeshInfo.h"
#include "Runtime/Rendering/Skinning/Tests/SkinDeformReference.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedCylinderFixture.h"

namespace
{
// One stream-0 vertex of the tree's skinned layout: position, normal, tangent.
struct SkinDeformVertex
{
    // Position sits at byte 0, normal at 12 and tangent at 24, the offsets MakeRecord writes into
    // each record.
    float position[3];
    float normal[3];
    float tangent[4];
};
// Several tests use a literal stride of 40 or compare whole vertices with memcmp, so padding here
// would break both.
static_assert(sizeof(SkinDeformVertex) == 40);

// Owns the buffers that the records point into. TearDown runs before the members are destroyed, so
// the records are released while the vectors and shape data still exist.
class SkinDeformTestFixture : public testing::Test
{
protected:
    void TearDown() override
    {
        // Drops the one reference each record was created with. A record already released
        // elsewhere must not be in this list, or it would be released twice.
        for (SkinMeshInfo* info : m_Infos)
            ReleaseSkinMeshInfo(info);
    }

    // A record over m_Source into m_Output with the given bones (identity matrices) and blend shapes.
    SkinMeshInfo& MakeRecord(int32_t boneCount, int32_t blendShapeCount, bool rootMatrix = false)
    {
        // The arguments size the block, but the record's own counts start at zero, so boneCount
        // and blendShapeCount are set separately below. Call SetVertices first: the pointers and
        // vertexCount are taken from the vectors as they are now, and a later resize may leave the
        // pointers dangling.
        SkinMeshInfo* info = CreateSkinMeshInfo(boneCount, blendShapeCount, rootMatrix);
        // Registered straight away, so the record is released even when a failed assertion leaves
        // the test early.
        m_Infos.push_back(info);
        info->releaseAfterDeform = false;
        info->sourceVertices = m_Source.data();
        info->output = m_Output.data();
        info->vertexCount = int32_t(m_Source.size());
        info->inputStride = info->outputStride = int32_t(sizeof(SkinDeformVertex));
        info->normalOffset = 12;
        info->tangentOffset = 24;
        info->hasNormals = info->hasTangents = true;
        info->boneCount = boneCount;
        info->blendShapeCount = blendShapeCount;
        info->blendShapeData = &m_Shapes;
        // Runs over boneCount alone: with rootMatrix set and no bones, the caller has to fill in
        // the single matrix.
        for (int32_t b = 0; b < boneCount; ++b)
            info->skinMatrices[b] = Matrix4x4f::identity;
        // Binds each vertex fully to bone 0, in the four-bone layout. The weights live in one
        // shared vector, so another record with bones resets them; a test that wants other weights
        // must write them after this call.
        if (boneCount > 0)
        {
            m_Weights.assign(m_Source.size(), BoneWeights4{{1, 0, 0, 0}, {0, 0, 0, 0}});
            info->boneWeights = m_Weights.data();
            info->bonesPerVertex = 4;
        }
        return *info;
    }

    // Gives vertex i the position (i, 0, 0). Vertex 0 starts at the origin, so its output position
    // is the applied delta itself. The output is filled with -7, which no source component holds,
    // so vertices left unwritten stand out.
    void SetVertices(size_t count)
    {
        m_Source.assign(count, SkinDeformVertex{{0, 0, 0}, {0, 0, 1}, {1, 0, 0, -1}});
        for (size_t i = 0; i < count; ++i)
            m_Source[i].position[0] = float(i);
        m_Output.assign(count, SkinDeformVertex{{-7, -7, -7}, {-7, -7, -7}, {-7, -7, -7, -7}});
    }

    // One channel whose frames have the given full weights; frame f moves vertex 0 by `deltas[f]`
    // (position), with normal and tangent deltas of the same value when `withNormals`/`withTangents`.
    void AddChannel(const std::vector<float>& fullWeights, const std::vector<Vector3f>& deltas, bool withNormals = false,
        bool withTangents = false)
    {
        // Appends one channel with one delta record per frame. The shapes and fullWeights arrays
        // grow in step, so a frame's index addresses both. `deltas` needs at least as many entries
        // as `fullWeights`.
        MeshBlendShapeChannel channel;
        channel.name = "Bulge";
        // Taken before the loop appends anything: after one earlier channel with a single frame,
        // this channel's frames start at 1.
        channel.frameIndex = int32_t(m_Shapes.shapes.size());
        channel.frameCount = int32_t(fullWeights.size());
        for (size_t f = 0; f < fullWeights.size(); ++f)
        {
            MeshBlendShape shape;
            // Read before the delta is pushed, so it is the index that delta is about to get.
            shape.firstVertex = uint32_t(m_Shapes.vertices.size());
            shape.vertexCount = 1;
            shape.hasNormals = withNormals;
            shape.hasTangents = withTangents;
            BlendShapeVertex delta;
            delta.vertex = deltas[f];
            delta.normal = withNormals ? deltas[f] : Vector3f(0, 0, 0);
            delta.tangent = withTangents ? deltas[f] : Vector3f(0, 0, 0);
            // The delta targets vertex 0; tests that need another vertex change the index
            // afterwards.
            delta.index = 0;
            m_Shapes.vertices.push_back(delta);
            m_Shapes.shapes.push_back(shape);
            m_Shapes.fullWeights.push_back(fullWeights[f]);
        }
        m_Shapes.channels.push_back(channel);
    }

    // Records hold raw pointers into this vector and the next two, so they must not be resized
    // between making a record and deforming with it.
    std::vector<SkinDeformVertex> m_Source;
    std::vector<SkinDeformVertex> m_Output;
    std::vector<BoneWeights4> m_Weights;
    std::vector<float> m_ChannelWeights;
    BlendShapeData m_Shapes;
    // One reference per entry, given up in TearDown.
    std::vector<SkinMeshInfo*> m_Infos;
};
} // namespace

TEST(SkinMeshInfoRecord, OneBlockHoldsTheMatricesThenTheWeights)
{
    struct Row
    {
        int32_t bones, shapes;
        bool root;
        // Expected matrix count. A root matrix takes a slot of its own only when there are no
        // bones: 3 bones with a root still give 3, while 0 bones with a root give 1.
        int32_t matrices;
    };
    const Row rows[] = {{3, 2, false, 3}, {3, 0, true, 3}, {0, 2, true, 1}, {0, 2, false, 0}, {0, 0, false, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.bones << " bones, " << row.shapes << " shapes, root " << row.root);
        SkinMeshInfo* info = CreateSkinMeshInfo(row.bones, row.shapes, row.root);
        ASSERT_NE(info, nullptr);
        // The block itself is aligned to 64 bytes, the size of one matrix.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(info) % 64, 0u);
        EXPECT_EQ(info->referenceCount.load(), 1);
        EXPECT_TRUE(info->releaseAfterDeform);
        EXPECT_EQ(info->output, nullptr);
        // Zero even for the rows that asked for 3 bones: creation reserves room, and the caller
        // states how many bones are in use.
        EXPECT_EQ(info->boneCount, 0);
        EXPECT_TRUE(info->fence.IsEmpty());
        // The first byte after the record header, where the matrices start, or the weights if
        // there are no matrices.
        const uint8_t* areas = reinterpret_cast<const uint8_t*>(info) + sizeof(SkinMeshInfo);
        if (row.matrices > 0)
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(info->skinMatrices), areas);
        else
            EXPECT_EQ(info->skinMatrices, nullptr);
        if (row.shapes > 0)
        {
            // With 3 matrices the weights begin 192 bytes past the header; with none they begin
            // directly after it.
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(info->blendShapeWeights), areas + 64 * row.matrices);
            // The whole weight area is inside the block (the sanitizer checks the write).
            for (int32_t s = 0; s < row.shapes; ++s)
                info->blendShapeWeights[s] = 1.0f;
        }
        else
        {
            EXPECT_EQ(info->blendShapeWeights, nullptr);
        }
        ReleaseSkinMeshInfo(info);
    }
    // A negative count gives null instead of a block, and releasing null is accepted, so a caller
    // may release whatever creation returned.
    EXPECT_EQ(CreateSkinMeshInfo(-1, 0, false), nullptr);
    ReleaseSkinMeshInfo(nullptr);
}

// Two holders share the record here. The first release must leave both the geometry and the block
// alone; the second drops the geometry reference and returns the memory.
TEST(SkinMeshInfoRecord, TheLastHolderReleasesTheGeometryAndFreesTheBlock)
{
    const int64_t liveBefore = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    SharedMeshGeometry* geometry = SharedMeshGeometry::Create(kMemVertexData);
    // This second reference is the one the record takes over. Assigning the pointer does not add
    // one, which is why the count is still 2 after the first release.
    geometry->AddRef();
    SkinMeshInfo* info = CreateSkinMeshInfo(2, 1, false);
    info->sharedGeometry = geometry;
    info->referenceCount.fetch_add(1);
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemTempJobAlloc), liveBefore);
    ReleaseSkinMeshInfo(info);
    EXPECT_EQ(geometry->GetRefCount(), 2);
    ReleaseSkinMeshInfo(info);
    EXPECT_EQ(geometry->GetRefCount(), 1);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), liveBefore);
    // Gives up the test's own reference, the last one left.
    geometry->Release();
}

// Here the record is consumed by the job entry, so it is created directly and kept out of m_Infos,
// where TearDown would release it a second time.
TEST_F(SkinDeformTestFixture, TheJobEntryWritesToTheOverrideAndReleasesTheRecord)
{
    SetVertices(3);
    const int64_t liveBefore = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    SkinMeshInfo* info = CreateSkinMeshInfo(0, 0, false);
    info->sourceVertices = m_Source.data();
    // With no regular output, the destination can come from outputOverride alone.
    info->output = nullptr;
    info->vertexCount = 3;
    // With no bones, matrices or shapes the deform is a plain copy, so whole 40-byte vertices must
    // arrive, normals and tangents included.
    info->inputStride = info->outputStride = 40;
    std::vector<SkinDeformVertex> mapped(3);
    info->outputOverride = mapped.data();
    DeformSkinnedMeshJob(info);
    EXPECT_EQ(std::memcmp(mapped.data(), m_Source.data(), 3 * sizeof(SkinDeformVertex)), 0);
    // The label is back at its earlier byte count, so the record was freed by the job.
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), liveBefore);
}

// The limit of 0.0001 is exclusive: a weight equal to it is dropped, 0.00011 is applied in full,
// and negative weights are dropped too.
TEST_F(SkinDeformTestFixture, ChannelWeightsAtOrBelowTheThresholdAreNotApplied)
{
    struct Row
    {
        float weight;
        float expectedX;
    };
    // Full weight 1: the channel weight is the frame weight.
    const Row rows[] = {{0.0001f, 0.0f}, {0.00011f, 0.00011f}, {0.0f, 0.0f}, {-0.5f, 0.0f}, {0.5f, 0.5f}};
    // Vertex 0 has x = 0 and the delta is 1 along x, so the output x reads as the applied weight.
    // An expected 0 still requires a write, because the output starts at -7.
    SetVertices(2);
    AddChannel({1.0f}, {Vector3f(1, 0, 0)});
    for (const Row& row : rows)
    {
        SkinMeshInfo& info = MakeRecord(0, 1);
        info.blendShapeWeights[0] = row.weight;
        DeformSkinnedMesh(info);
        EXPECT_FLOAT_EQ(m_Output[0].position[0], row.expectedX) << "weight " << row.weight;
    }
}

// Below the first full weight, the first frame scales linearly: 25 of 50 gives 0.5. Between two
// frames their weights sum to 1: 75 between 50 and 100 gives 0.5 each. Past the last frame the
// same line is extended: 150 gives frame 1 a weight of (150 - 50) / 50 = 2 and frame 0 a weight of
// 1 - 2 = -1, before the clamp and the skip. With three frames, 30 lies between 20 and 40, so
// frame 0 takes no part.
TEST_F(SkinDeformTestFixture, FramesAreChosenAndInterpolatedByTheirFullWeights)
{
    struct Row
    {
        std::vector<float> fullWeights;
        float weight;
        Vector3f expected;
    };
    // Frame 0 moves along x, frame 1 along y: the result shows each frame's applied weight.
    const Row rows[] = {
        {{100}, 50, Vector3f(0.5f, 0, 0)},
        {{100}, 150, Vector3f(1, 0, 0)},  // clamped to 1
        {{50, 100}, 25, Vector3f(0.5f, 0, 0)},
        {{50, 100}, 50, Vector3f(1, 0, 0)},
        {{50, 100}, 75, Vector3f(0.5f, 0.5f, 0)},
        {{50, 100}, 150, Vector3f(0, 1, 0)},  // frame 0 at -1 is skipped, frame 1 clamped to 1
        {{10, 20, 40}, 30, Vector3f(0, 0.5f, 0.5f)},
    };
    for (const Row& row : rows)
    {
        // Each row needs its channel at index 0, the one that blendShapeWeights[0] drives.
        m_Shapes.Clear();
        std::vector<Vector3f> deltas{Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        // Trims the three axis deltas to one per frame.
        deltas.resize(row.fullWeights.size());
        AddChannel(row.fullWeights, deltas);
        // Resets the output to -7 and must come before MakeRecord, which captures the buffers.
        // Records from earlier rows stay allocated until TearDown but are not run again.
        SetVertices(1);
        SkinMeshInfo& info = MakeRecord(0, 1);
        info.blendShapeWeights[0] = row.weight;
        DeformSkinnedMesh(info);
        SCOPED_TRACE(testing::Message() << row.fullWeights.size() << " frames, weight " << row.weight);
        EXPECT_NEAR(m_Output[0].position[0], row.expected.x, 1e-6f);
        EXPECT_NEAR(m_Output[0].position[1], row.expected.y, 1e-6f);
        EXPECT_NEAR(m_Output[0].position[2], row.expected.z, 1e-6f);
    }
}

// Normals move when both the mesh and the frame have them. Tangents need normals as well: in the
// fourth row the mesh lacks normals and in the fifth the frame does, and in both the tangent stays
// put although mesh and frame each have tangents.
TEST_F(SkinDeformTestFixture, FrameDeltasReachTheChannelsTheMeshAndTheFrameBothHave)
{
    struct Row
    {
        bool meshNormals, meshTangents, frameNormals, frameTangents;
        bool normalMoves, tangentMoves;
    };
    const Row rows[] = {
        {true, true, true, true, true, true},
        {true, true, true, false, true, false},
        {true, false, true, true, true, false},
        {false, true, true, true, false, false},
        {true, true, false, true, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "mesh " << row.meshNormals << row.meshTangents << ", frame "
                                        << row.frameNormals << row.frameTangents);
        m_Shapes.Clear();
        AddChannel({1.0f}, {Vector3f(1, 1, 1)}, row.frameNormals, row.frameTangents);
        SetVertices(1);
        SkinMeshInfo& info = MakeRecord(0, 1);
        info.hasNormals = row.meshNormals;
        info.hasTangents = row.meshTangents;
        info.blendShapeWeights[0] = 1.0f;
        DeformSkinnedMesh(info);
        EXPECT_EQ(m_Output[0].position[1], 1.0f);
        // The source normal is (0, 0, 1) and the tangent (1, 0, 0, -1), so normal x and tangent y
        // start at 0 and show the delta alone. An expected 0 instead of the -7 fill also shows
        // that unmoved channels are still copied from the source.
        EXPECT_EQ(m_Output[0].normal[0], row.normalMoves ? 1.0f : 0.0f);
        EXPECT_EQ(m_Output[0].tangent[1], row.tangentMoves ? 1.0f : 0.0f);
        EXPECT_EQ(m_Output[0].tangent[3], -1.0f);  // the handedness is never a delta target
    }
}

TEST_F(SkinDeformTestFixture, BlendShapesThenBonesOnOneVertexGoThroughTheScratchAndMatchTheReference)
{
    SetVertices(1);
    m_Source[0] = SkinDeformVertex{{0.5f, -1, 2}, {0, 1, 0}, {1, 0, 0, -1}};
    AddChannel({100}, {Vector3f(0.25f, 0.5f, -1)}, true, true);
    SkinMeshInfo& info = MakeRecord(2, 1);
    // Half of the full weight 100, so the delta (0.25, 0.5, -1) is applied as (0.125, 0.25, -0.5),
    // the values used in the reference below.
    info.blendShapeWeights[0] = 50;
    const std::vector<Matrix4x4f> bones = SkinReferenceRandomMatrices(2, 77);
    info.skinMatrices[0] = bones[0];
    info.skinMatrices[1] = bones[1];
    // Written after MakeRecord, which resets the weights. The element is changed in place, so the
    // record's pointer stays valid.
    m_Weights[0] = BoneWeights4{{0.25f, 0.75f, 0, 0}, {0, 1, 0, 0}};
    DeformSkinnedMesh(info);

    // Reference: the half-weighted delta on every channel, then the blend of both bones.
    SkinDeformVertex blended = m_Source[0];
    // Covers xyz only: the tangent's fourth component stays out of the blend.
    for (int k = 0; k < 3; ++k)
    {
        const float d[3] = {0.125f, 0.25f, -0.5f};
        blended.position[k] += d[k];
        blended.normal[k] += d[k];
        blended.tangent[k] += d[k];
    }
    std::vector<uint8_t> source(sizeof(blended));
    std::memcpy(source.data(), &blended, sizeof(blended));
    // Describes the same skin as m_Weights[0]: a quarter on bone 0 and three quarters on bone 1.
    // The fields not set here keep the struct's defaults.
    SkinReferenceInfluence influence;
    influence.bones = 4;
    influence.index[1] = 1;
    influence.weight[0] = 0.25f;
    influence.weight[1] = 0.75f;
    const std::vector<uint8_t> expected = SkinReferenceDeform(source, source, SkinReferenceLayout{}, {influence}, bones);
    std::vector<uint8_t> actual(sizeof(SkinDeformVertex));
    std::memcpy(actual.data(), m_Output.data(), actual.size());
    size_t badAt = 0;
    EXPECT_TRUE(SkinReferenceNear(actual, expected, &badAt)) << "first difference at byte " << badAt;
    EXPECT_EQ(m_Output[0].tangent[3], -1.0f);
}

// Skinning supports 1, 2 and 4 bones per vertex. For other values the output must stay as it was,
// without even a blended or copied vertex, although the active blend shape would have moved vertex
// 0.
TEST_F(SkinDeformTestFixture, AnUnsupportedBonesPerVertexLeavesTheOutputUnwritten)
{
    SetVertices(4);
    AddChannel({1.0f}, {Vector3f(1, 0, 0)});
    // The -7 fill from SetVertices, compared after each run; the buffer is not reset in between
    // because no run may change it.
    const std::vector<SkinDeformVertex> before = m_Output;
    for (int32_t bonesPerVertex : {0, 3, 5, -1})
    {
        SkinMeshInfo& info = MakeRecord(2, 1);
        info.blendShapeWeights[0] = 1.0f;
        // Replaces the 4 that MakeRecord set, while the bone count and matrices remain valid.
        info.bonesPerVertex = bonesPerVertex;
        DeformSkinnedMesh(info);
        EXPECT_EQ(std::memcmp(m_Output.data(), before.data(), before.size() * sizeof(SkinDeformVertex)), 0)
            << bonesPerVertex << " bones per vertex";
    }
}

// For vertex 1 at (1, 2, 3) the matrix gives x = 2 * 1 = 2, y = 2 + 1 = 3 and z = 3. The
// translation of 100 in the last column must not show up, and normal and tangent pass through
// unchanged.
TEST_F(SkinDeformTestFixture, ARootMatrixWithoutBonesRotatesAndScalesPositionsOnly)
{
    SetVertices(2);
    m_Source[1] = SkinDeformVertex{{1, 2, 3}, {0, 1, 0}, {1, 0, 0, 1}};
    // The block has one matrix although boneCount is 0. MakeRecord leaves it unset, so the
    // assignment below has to come before the deform.
    SkinMeshInfo& info = MakeRecord(0, 0, true);
    Matrix4x4f root = Matrix4x4f::identity;
    root.Set(0, 0, 2.0f);
    root.Set(1, 0, 1.0f);  // y gains x
    root.Set(0, 3, 100.0f);
    root.Set(1, 3, 100.0f);
    *info.skinMatrices = root;
    DeformSkinnedMesh(info);
    EXPECT_EQ(m_Output[1].position[0], 2.0f);
    EXPECT_EQ(m_Output[1].position[1], 3.0f);
    EXPECT_EQ(m_Output[1].position[2], 3.0f);
    EXPECT_EQ(m_Output[1].normal[1], 1.0f);
    EXPECT_EQ(m_Output[1].normal[0], 0.0f);
    EXPECT_EQ(m_Output[1].tangent[0], 1.0f);
}

TEST_F(SkinDeformTestFixture, WithoutBonesOrMatricesTheVerticesAreCopied)
{
    SetVertices(5);
    DeformSkinnedMesh(MakeRecord(0, 0));
    EXPECT_EQ(std::memcmp(m_Output.data(), m_Source.data(), 5 * sizeof(SkinDeformVertex)), 0);
}

// Strides outside 12 to 48 bytes are refused, as is a channel that starts before the vertex or
// ends past it. A normal at 32 needs 12 bytes and ends at 44, beyond the stride of 40; a tangent
// at 28 needs 16 and also ends at 44.
TEST_F(SkinDeformTestFixture, ARecordWhoseWindowsCannotFitItsVerticesWritesNothing)
{
    struct Row
    {
        const char* what;
        int32_t stride, normalOffset, tangentOffset;
    };
    const Row rows[] = {
        {"stride above 48", 52, 12, 24},
        {"stride below 12", 8, 0, 0},
        {"normal past the stride", 40, 32, 24},
        {"negative normal offset", 40, -4, 24},
        {"tangent past the stride", 40, 12, 28},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Exactly two vertices long, with different patterns in source and output, so even a plain
        // copy of the source would be noticed.
        std::vector<uint8_t> source(size_t(row.stride > 0 ? row.stride : 1) * 2, 0x11);
        std::vector<uint8_t> output(source.size(), 0x77);
        // Without bones the record would take the copy path, with two bones the skinning path;
        // both have to refuse it.
        for (int32_t bones : {0, 2})
        {
            SkinMeshInfo* info = CreateSkinMeshInfo(bones, 1, false);
            m_Infos.push_back(info);
            // Lives for one iteration, so the record pointing to it must be deformed before the
            // loop body ends.
            std::vector<BoneWeights4> weights(2, BoneWeights4{{1, 0, 0, 0}, {0, 0, 0, 0}});
            for (int32_t b = 0; b < bones; ++b)
                info->skinMatrices[b] = Matrix4x4f::identity;
            info->boneCount = bones;
            info->bonesPerVertex = 4;
            info->boneWeights = weights.data();
            info->sourceVertices = source.data();
            info->output = output.data();
            info->vertexCount = 2;
            info->inputStride = info->outputStride = row.stride;
            info->normalOffset = row.normalOffset;
            info->tangentOffset = row.tangentOffset;
            info->hasNormals = info->hasTangents = true;
            DeformSkinnedMesh(*info);
            for (uint8_t byte : output)
                ASSERT_EQ(byte, 0x77);
        }
    }
}

TEST_F(SkinDeformTestFixture, BlendShapesKeepTheSourceStrideWhenTheOutputIsWider)
{
    // Positions only, 12 bytes a vertex in, 24 out: the blended scratch must stay at the source's
    // stride, both for its size and for the skinning or copy that reads it.
    constexpr int32_t kInStride = 12;
    constexpr int32_t kOutStride = 24;
    constexpr int32_t kVertices = 3;
    SetVertices(1);
    AddChannel({1.0f}, {Vector3f(0, 5, 0)});
    // Moves the delta to the last vertex, where a stride mix-up shows most. The scratch holds 3 *
    // 12 = 36 bytes with vertex 2 at byte 24; stepping through it by the output stride would look
    // at byte 48, past its end.
    m_Shapes.vertices[0].index = 2;
    std::vector<float> source;
    for (int32_t i = 0; i < kVertices; ++i)
        source.insert(source.end(), {float(i), 0.0f, 0.0f});
    // Without bones the scratch is read by the copy, with one bone by the skinning.
    for (int32_t bones : {0, 1})
    {
        SCOPED_TRACE(testing::Message() << bones << " bones");
        std::vector<float> output(size_t(kVertices) * kOutStride / sizeof(float), -7.0f);
        SkinMeshInfo* info = CreateSkinMeshInfo(bones, 1, false);
        m_Infos.push_back(info);
        info->releaseAfterDeform = false;
        // At one bone per vertex the skin is a bare int32 bone index for each vertex, with no
        // weights, unlike the BoneWeights4 layout used at four.
        std::vector<int32_t> boneIndices(kVertices, 0);
        if (bones > 0)
        {
            info->skinMatrices[0] = Matrix4x4f::identity;
            info->boneWeights = boneIndices.data();
            info->bonesPerVertex = 1;
        }
        info->boneCount = bones;
        info->sourceVertices = source.data();
        info->output = output.data();
        info->vertexCount = kVertices;
        info->inputStride = kInStride;
        info->outputStride = kOutStride;
        info->blendShapeCount = 1;
        info->blendShapeData = &m_Shapes;
        info->blendShapeWeights[0] = 1.0f;
        DeformSkinnedMesh(*info);
        for (int32_t i = 0; i < kVertices; ++i)
        {
            // An output vertex spans 24 / 4 = 6 floats. The checks read its first three, where the
            // position goes.
            const float* vertex = output.data() + size_t(i) * kOutStride / sizeof(float);
            EXPECT_FLOAT_EQ(vertex[0], float(i)) << "vertex " << i;
            EXPECT_FLOAT_EQ(vertex[1], i == 2 ? 5.0f : 0.0f) << "vertex " << i;
            EXPECT_FLOAT_EQ(vertex[2], 0.0f) << "vertex " << i;
        }
    }
}

TEST_F(SkinDeformTestFixture, BlendShapeRecordsPastTheMeshOrItsArraysAreSkipped)
{
    SetVertices(2);
    AddChannel({1.0f}, {Vector3f(1, 0, 0)});
    m_Shapes.vertices[0].index = 2;  // one past the last vertex
    AddChannel({1.0f}, {Vector3f(0, 1, 0)});
    // This channel starts at shape 1, so nine frames would reach shape 9, while the array ends up
    // with three.
    m_Shapes.channels[1].frameCount = 9;  // frames past the shapes: the channel is skipped
    AddChannel({1.0f}, {Vector3f(0, 0, 1)});
    // The shape's deltas start at record 2 of 3, which leaves one record to apply.
    m_Shapes.shapes[2].vertexCount = 50;  // runs past the delta array: only its one record counts
    SkinMeshInfo& info = MakeRecord(0, 4);  // one more channel than the data has
    for (int32_t c = 0; c < 4; ++c)
        info.blendShapeWeights[c] = 1.0f;
    DeformSkinnedMesh(info);
    // Each channel moves along its own axis, so the result tells them apart: x and y stay 0 for
    // the two skipped channels, and z = 1 shows that the shortened third one still applied.
    EXPECT_EQ(m_Output[0].position[0], 0.0f);
    EXPECT_EQ(m_Output[0].position[1], 0.0f);
    EXPECT_EQ(m_Output[0].position[2], 1.0f);
    EXPECT_EQ(m_Output[1].position[0], 1.0f);  // its own x, untouched by the stray record
}

TEST_F(SkinDeformTestFixture, TheDeformationWaitsForItsFenceFirst)
{
    CreateJobQueue("Skin Deform Test", "Skin Deform Worker", 1);
    SetVertices(1);
    // With x = 1 and full weight on bone 0, the output x equals the matrix's x scale: 0 if the
    // deform ran ahead of the job, 3 if it waited.
    m_Source[0].position[0] = 1.0f;
    SkinMeshInfo& info = MakeRecord(1, 0);
    info.skinMatrices[0].Set(0, 0, 0.0f);  // replaced by the job before the deform may read it
    // Static, so the lambda can use it without a capture and still convert to the plain function
    // pointer a job takes.
    static SkinMeshInfo* s_PoseTarget;
    s_PoseTarget = &info;
    ScheduleJob(info.fence, [](void*) {
        // Lets the deform reach its wait while the job is still running; a job that finished at
        // once could hide a missing wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        s_PoseTarget->skinMatrices[0] = Matrix4x4f::identity;
        s_PoseTarget->skinMatrices[0].Set(0, 0, 3.0f);
    }, nullptr);
    DeformSkinnedMesh(info);
    EXPECT_EQ(m_Output[0].position[0], 3.0f);
    // The job must have finished before its queue is destroyed.
    SyncFence(info.fence);
    DestroyJobQueue();
}

TEST_F(SkinDeformTestFixture, ParticleVerticesTakeTheDeltasTheirFramesList)
{
    // Frame records sorted by vertex index: 1, 4, 9. Indices 4 and 9 are found, 2 and -1 are not.
    MeshBlendShapeChannel channel;
    // Built by hand because AddChannel gives a frame one delta, while the index lookup needs
    // several.
    channel.frameIndex = 0;
    channel.frameCount = 1;
    m_Shapes.channels.push_back(channel);
    MeshBlendShape shape;
    shape.firstVertex = 0;
    shape.vertexCount = 3;
    shape.hasNormals = true;
    m_Shapes.shapes.push_back(shape);
    m_Shapes.fullWeights.push_back(100.0f);
    // Must stay in ascending order, as the lookup relies on sorted records.
    for (uint32_t index : {1u, 4u, 9u})
    {
        BlendShapeVertex delta;
        delta.vertex = Vector3f(float(index), 0, 2);
        delta.normal = Vector3f(0, 1, 0);
        delta.index = index;
        m_Shapes.vertices.push_back(delta);
    }
    // Ten vertices make 9, the highest index listed, a valid one.
    SetVertices(10);
    // The frame has normal deltas in both passes; with hasNormals off, the normals must stay at
    // zero while the positions still move.
    for (bool normals : {true, false})
    {
        SkinMeshInfo& info = MakeRecord(0, 1);
        info.hasNormals = normals;
        info.blendShapeWeights[0] = 50.0f;
        // Four vertices are handled per call. Index 2 is a real vertex without a delta, and -1
        // refers to no vertex; both must come out unchanged.
        const int32_t indices[4] = {4, 2, 9, -1};
        float positions[12] = {};
        float normalsOut[12] = {};
        ApplyBlendShapesToVertices(info, indices, positions, normalsOut);
        // Half of the deltas' x values: 4 gives 2 and 9 gives 4.5. A zero also marks the slots
        // without a delta in the checks below.
        const float expectedX[4] = {2.0f, 0.0f, 4.5f, 0.0f};
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(positions[k], expectedX[k]) << k;
            // The arrays are grouped by component: four x values, then four y, then four z. Slot
            // k's z is therefore at 8 + k, and its normal y at 4 + k.
            EXPECT_EQ(positions[8 + k], expectedX[k] != 0.0f ? 1.0f : 0.0f) << k;
            EXPECT_EQ(normalsOut[4 + k], normals && expectedX[k] != 0.0f ? 0.5f : 0.0f) << k;
        }
    }
}

namespace
{
// Adds nothing to its base; it gives the cylinder test a suite name of its own together with the
// base's MakeMesh.
class SkinDeformCylinderTest : public MeshTestBase
{
};
} // namespace

TEST_F(SkinDeformCylinderTest, TheCylinderDeformsWithinTheDoublePrecisionReference)
{
    // The fixture mesh as stored: its stream 0, its skin at each bone count and "Bulge", bent at the
    // joint by a rotated and translated upper bone.
    Mesh& mesh = *MakeMesh();
    const SkinnedCylinderData data = MakeSkinnedCylinderMesh(mesh);
    const VertexData& vertices = mesh.GetGeometry().m_VertexData;
    const StreamInfo& stream = vertices.GetStream(0);
    // The loop below copies ten floats per vertex, which is correct only at this stride.
    ASSERT_EQ(stream.stride, 40u);
    Matrix4x4f bones[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    // The 0.8 and 0.6 terms form a pure rotation, since 0.64 + 0.36 = 1, so normals keep their
    // length under this bone. The last column is the translation.
    bones[1] = Matrix4x4f(0.8f, -0.6f, 0, 0.6f, 0.6f, 0.8f, 0, -0.2f, 0, 0, 1, 0.1f, 0, 0, 0, 1);
    std::vector<uint8_t> output(size_t(stream.stride) * kSkinnedCylinderVertexCount);
    for (int32_t bonesPerVertex : {1, 2, 4})
        for (float bulge : {0.0f, 50.0f, 150.0f})
        {
            SCOPED_TRACE(testing::Message() << bonesPerVertex << " bones per vertex, bulge " << bulge);
            SkinMeshInfo* info = CreateSkinMeshInfo(2, 1, false);
            info->releaseAfterDeform = false;
            info->bonesPerVertex = bonesPerVertex;
            // The skin's layout depends on the bone count, so it has to be requested for the same
            // value as bonesPerVertex.
            info->boneWeights = mesh.GetSkinForBoneCount(bonesPerVertex);
            info->boneCount = 2;
            info->skinMatrices[0] = bones[0];
            info->skinMatrices[1] = bones[1];
            // The stream begins at its own offset inside the shared vertex data, and the channel
            // offsets below are then counted from the start of each vertex.
            info->sourceVertices = vertices.GetDataPtr() + stream.offset;
            info->output = output.data();
            info->inputStride = info->outputStride = int32_t(stream.stride);
            info->hasNormals = info->hasTangents = true;
            info->normalOffset = vertices.GetChannel(kVertexChannelNormal).offset;
            info->tangentOffset = vertices.GetChannel(kVertexChannelTangent).offset;
            info->vertexCount = int32_t(kSkinnedCylinderVertexCount);
            info->blendShapeCount = 1;
            info->blendShapeWeights[0] = bulge;
            info->blendShapeData = &mesh.GetBlendShapeData();
            DeformSkinnedMesh(*info);
            // Released before the comparisons, so a failed assertion cannot leak the record; this
            // fixture keeps no list of records to release.
            ReleaseSkinMeshInfo(info);

            const std::vector<SkinnedCylinderReferenceVertex> expected =
                SkinCylinderReference(data, bones, bonesPerVertex, bulge);
            for (uint32_t v = 0; v < kSkinnedCylinderVertexCount; ++v)
            {
                // Floats 0 to 2 are the position, 3 to 5 the normal, 6 to 8 the tangent and 9 its
                // sign, so channel c, component k is at 3 * c + k.
                float got[10];
                std::memcpy(got, output.data() + size_t(v) * stream.stride, sizeof(got));
                const double* want[3] = {expected[v].position, expected[v].normal, expected[v].tangent};
                for (int channel = 0; channel < 3; ++channel)
                    for (int k = 0; k < 3; ++k)
                        ASSERT_NEAR(got[3 * channel + k], want[channel][k], 1e-5) << "vertex " << v << " channel " << channel;
                // Compared exactly, without a tolerance, because the sign is carried over and not
                // computed.
                ASSERT_EQ(got[9], float(expected[v].tangent[3])) << "vertex " << v;
            }
        }
}
