// The skin job on poses composed here: the root's inverse and the bind poses against the test's
// own double-precision products, the raw flag, an identity root, no bones, no pose, bones bound
// to no node, and the mesh reference left to the job's runner.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Optimization/SkinMatricesFromPose.h"
#include "Runtime/Animation/Optimization/Tests/SkinPoseFixture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/AnimatorPoseRequest.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
// The pose fixture's Acquire and Release ignore the object they are given, so a plain GameObject
// can serve as the animator of a request.
class SkinMatricesFromPoseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpObjectModelForTest().Build();
        m_Animator = CreateObjectOfType(GameObject::GetClassTypeRecord());
    }
    void TearDown() override
    {
        DestroyObjectInstance(m_Animator);
        TearDownObjectModelForTest();
    }

    // The request points into both vectors, so they must outlive it and keep their size. The
    // output starts at -7, a value that makes an element the job did not write stand out.
    AnimatorPoseRequest Request(std::vector<uint16_t>& indices, std::vector<float>& out, int32_t root, void* geometry = nullptr)
    {
        out.assign(indices.size() * 16, -7.0f);
        AnimatorPoseRequest request;
        request.animator = m_Animator;
        request.skeletonIndices = indices.data();
        request.rootSkeletonIndex = root;
        request.boneCount = int32_t(indices.size());
        request.sharedGeometry = geometry;
        request.outputMatrices = out.data();
        return request;
    }

    Object* m_Animator = nullptr;
};

// The job works in floats and the reference in doubles, hence a tolerance and not equality.
void ExpectMatrix(const float* got, const double* want, const char* what, int bone)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5) << what << " bone " << bone << " element " << i;
}

// Exact equality holds here because the job stores the constants 0 and 1 without any arithmetic.
void ExpectIdentity(const float* got)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(got[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
}
} // namespace

TEST_F(SkinMatricesFromPoseTest, BonesFollowTheirNodesInTheRootsSpaceWithAndWithoutBindPoses)
{
    SkinPoseFixture pose(9);
    // The nodes are out of order and node 2 appears twice. Its two bones have different bind
    // poses, so the test shows that bind poses are picked by bone and not by node.
    std::vector<uint16_t> indices = {4, 0, 8, 2, 2, 6};
    SharedMeshGeometry* geometry = SharedMeshGeometry::Create(kMemTempAlloc);
    std::mt19937 engine(11);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (size_t i = 0; i < indices.size(); ++i)
    {
        Matrix4x4f bind;
        // Elements 3, 7 and 11 become 0 and element 15 becomes 1, so each bind pose is affine. The
        // job relies on that: it reads three rows of each column and writes the fourth itself.
        for (int e = 0; e < 16; ++e)
            bind.GetPtr()[e] = e % 4 == 3 ? (e == 15 ? 1.0f : 0.0f) : value(engine);
        geometry->m_BindPoses.push_back(bind);
    }
    for (const bool withBindPoses : {false, true})
    {
        SCOPED_TRACE(withBindPoses ? "bind poses" : "no mesh data");
        std::vector<float> out;
        // Node 3 is the root here but no bone follows it, so no expected matrix collapses to the
        // bare bind pose.
        AnimatorPoseRequest request = Request(indices, out, 3, withBindPoses ? geometry : nullptr);
        ComputeSkinMatricesFromPose(&request);
        for (size_t i = 0; i < indices.size(); ++i)
        {
            double want[16];
            pose.Expected(indices[i], 3, withBindPoses ? &geometry->m_BindPoses[i] : nullptr, want);
            ExpectMatrix(out.data() + 16 * i, want, "inverse root", int(i));
        }
    }
    // Each of the two passes reads the pose once, however many bones it has.
    EXPECT_EQ(pose.acquired.load(), 2);
    EXPECT_EQ(pose.released.load(), 2);
    EXPECT_EQ(geometry->GetRefCount(), 1) << "the runner releases the mesh reference, not the job";
    geometry->Release();
}

TEST_F(SkinMatricesFromPoseTest, TheRawFlagAndAnIdentityRootGiveTheNodeMatricesThemselves)
{
    SkinPoseFixture pose(5);
    // Node 0 at the origin without a turn: the root's inverse is the identity.
    pose.nodes[0] = SkinPoseFixture::Node{{0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}};
    // The constructor already made the matrices from the old nodes, so a node changed afterwards
    // needs its matrix changed too. Of this one the job reads just the translation column, as no
    // bone below follows node 0.
    pose.matrices[0] = SkeletonMatrix{};
    pose.matrices[0].c[3].w = 1.0f;
    std::vector<uint16_t> indices = {1, 2, 3, 4};
    // The raw row takes node 3, which has a random pose, as its root: the expected node matrices
    // come out only if the root's inverse is left out. The second row runs the full path with a
    // root that changes nothing.
    for (const auto& [flags, root] : {std::pair<uint8_t, int32_t>{kAnimatorPoseRawMatrices, 3}, {0, 0}})
    {
        std::vector<float> out;
        AnimatorPoseRequest request = Request(indices, out, root);
        request.flags = flags;
        ComputeSkinMatricesFromPose(&request);
        for (size_t i = 0; i < indices.size(); ++i)
        {
            double want[16];
            SkinPoseFixture::Matrix(pose.nodes[indices[i]], want);
            ExpectMatrix(out.data() + 16 * i, want, flags != 0 ? "raw" : "identity root", int(i));
        }
    }
}

TEST_F(SkinMatricesFromPoseTest, WithoutAPoseEveryMatrixIsTheIdentityAndTheFailureIsLogged)
{
    SkinPoseFixture pose(3);
    // Makes the fixture's Acquire return false before it counts, the case of an access that is
    // installed but has no pose to give.
    pose.hasPose = false;
    std::vector<uint16_t> indices = {0, 1, 2};
    std::vector<float> out;
    AnimatorPoseRequest request = Request(indices, out, 0);
    LogCapture log;
    ComputeSkinMatricesFromPose(&request);
    EXPECT_EQ(log.CountContaining("no animated pose. thread failure."), 1u);
    for (size_t i = 0; i < indices.size(); ++i)
        ExpectIdentity(out.data() + 16 * i);
    EXPECT_EQ(pose.released.load(), 0) << "nothing was acquired";

    // No access installed at all reads as no pose too.
    SetAnimatorSkeletonPoseAccess(nullptr);
    // The first call already left identities in the output, so it is overwritten to make the
    // second call prove itself.
    out.assign(out.size(), -7.0f);
    ComputeSkinMatricesFromPose(&request);
    ExpectIdentity(out.data());
}

TEST_F(SkinMatricesFromPoseTest, NoBonesWritesNothingAndABoneOnNoNodeGetsTheIdentity)
{
    SkinPoseFixture pose(3);
    std::vector<uint16_t> none;
    float guard = -7.0f;
    // The bone count stays at its default, while the Animator and the output are set, so the count
    // alone has to stop the job.
    AnimatorPoseRequest empty;
    empty.animator = m_Animator;
    empty.outputMatrices = &guard;
    ComputeSkinMatricesFromPose(&empty);
    EXPECT_EQ(guard, -7.0f);
    // The empty request returns before the access is asked, so there is no read to give back.
    EXPECT_EQ(pose.acquired.load(), 0);

    // An index the pose lacks (the renderer's 0xFFFF for a hash the skeleton lacks) and a root
    // past the nodes answer without reading past the pose.
    std::vector<uint16_t> indices = {0xFFFF, 1, 3};
    std::vector<float> out;
    // With three nodes, index 3 is the first one past the end and root 40 lies far beyond it. The
    // fixture then leaves the rotation at identity and the job keeps a zero translation.
    AnimatorPoseRequest request = Request(indices, out, 40);
    ComputeSkinMatricesFromPose(&request);
    ExpectIdentity(out.data());
    // Float 32 is the start of bone 2, the one bound to index 3.
    ExpectIdentity(out.data() + 32);
    // Unbound bones and a missing root do not end the job early, so the pose is still given back.
    EXPECT_EQ(pose.released.load(), 1);
}
