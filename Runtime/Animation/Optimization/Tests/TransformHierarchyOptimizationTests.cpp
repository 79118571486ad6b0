// Optimising and de-optimising a skinned chain: twelve bones under "Root", a component on bone 7,
// a prop with a component on bone 4, and a skinned renderer on its own GameObject whose bones are
// the chain; the avatar is the generic one the builder makes of the bare chain. The renderer's mesh
// hangs two vertices on each bone, weighted between it and the next one, with bind poses of a
// straight unrotated chain, so the skinned shape depends on every bone's pose.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Hierarchy/Tests/SkeletonFixture.h"
#include "Runtime/Animation/Optimization/Tests/SkinPoseFixture.h"
#include "Runtime/Animation/Optimization/TransformHierarchyOptimization.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Player/Geometry/BoneWeights4.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshUpdateSystem.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
constexpr int kBones = 12;

// Answers the optimiser's questions from plain fields, so a test can switch off one condition at a
// time. Counting the rebuilds tells one optimisation from two.
class TestAnimator final : public TransformHierarchyAnimator
{
public:
    bool IsOptimizable() const override { return optimizable; }
    bool HasTransformHierarchy() const override { return hasHierarchy; }
    void SetHasTransformHierarchy(bool value) override { hasHierarchy = value; }
    Transform* GetAvatarRoot() override { return root; }
    const Avatar* GetAvatar() const override { return avatar; }
    void RebuildBindings() override { ++rebuilds; }

    bool optimizable = true;
    bool hasHierarchy = true;
    Transform* root = nullptr;
    const Avatar* avatar = nullptr;
    int rebuilds = 0;
};

// The one field of an Animator that its transform optimisation changes, as a file stores it.
struct StoredHierarchyFlag
{
    // False is the state the tests want to load: an Animator whose transforms have been optimised
    // away.
    bool m_HasTransformHierarchy = false;
    // Matches the type name the tests pass to ReadTypeChecked.
    static const char* GetTypeString() { return "Animator"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy");
        transfer.Align();
    }
};

// SetUp works in a fixed order: chain, avatar, extra components and objects, mesh, renderer, and
// the rest pose last. The avatar has to be built before the prop and the renderer's object exist,
// or they would be under the root it is built from.
class TransformHierarchyOptimizationTest : public AnimationHierarchyTest
{
protected:
    void SetUp() override
    {
        AnimationHierarchyTest::SetUp();
        m_Root = &MakeTransform("Root");
        Transform* parent = m_Root;
        for (int i = 0; i < kBones; ++i)
        {
            Transform& bone = MakeTransform(("Bone" + std::to_string(i)).c_str());
            EXPECT_TRUE(bone.SetParent(parent, 0));
            // Each bone sits 0.25 above its parent, shifted along z by 0.01·i and turned about z
            // by 0.1·i radians, as the quaternion holds the half angle. Bone 3 gets z = 0.03 and a
            // turn of 0.3. No two bones share a local pose, so a mix-up between them shows.
            bone.SetLocalPositionRotationScale(Vector3f(0.0f, 0.25f, 0.01f * float(i)),
                Quaternionf(0.0f, 0.0f, std::sin(0.05f * float(i)), std::cos(0.05f * float(i))), Vector3f(1.0f, 1.0f, 1.0f));
            m_Bones.push_back(&bone);
            // The next bone hangs below this one, which makes a single chain and not twelve
            // siblings.
            parent = &bone;
        }
        m_Avatar = static_cast<Avatar*>(CreateObjectOfType(Avatar::GetClassTypeRecord()));
        // The builder answers with a message, and an empty one is what the test expects. EXPECT
        // and not ASSERT, so the set-up goes on after a failure.
        EXPECT_EQ(std::string(AvatarBuilder::BuildAvatar(*m_Avatar, *m_Root->GetGameObjectPtr(), HumanDescription(),
                              AvatarBuilderOptions{}).c_str()),
            "");
        // Added after the build: neither is a skeleton node.
        AddComponent<MeshFilter>(*m_Bones[7]);
        m_Prop = &MakeTransform("Prop");
        EXPECT_TRUE(m_Prop->SetParent(m_Bones[4], 0));
        AddComponent<MeshFilter>(*m_Prop);
        // The renderer gets an object of its own beside the chain, so a later move of its
        // Transform onto the root bone can be measured.
        Transform& body = MakeTransform("Body");
        EXPECT_TRUE(body.SetParent(m_Root, 0));
        AddComponent<MeshFilter>(*m_Root);
        m_Renderer = AddComponent<SkinnedMeshRenderer>(body);
        m_Mesh = MakeMesh();
        FillChainMesh(*m_Mesh);
        std::vector<int32_t> ids;
        for (Transform* bone : m_Bones)
        {
            // Hash i and instance ID i name the same bone, and the mesh's weights and bind poses
            // use the same position i. The path is relative to the root, not to the scene.
            m_Mesh->GetBoneNameHashes().push_back(ReferenceCrc(bone->GetHierarchyPath(m_Root).c_str()));
            ids.push_back(bone->GetInstanceID());
        }
        // Bone 0 hangs directly below the root, so its name alone is its path.
        m_Mesh->SetRootBoneNameHash(ReferenceCrc("Bone0"));
        m_Renderer->SetMesh(m_Mesh);
        m_Renderer->SetBones(ids.data(), ids.size());
        m_Renderer->SetRootBone(m_Bones[0]);
        m_Renderer->SetQuality(4);
        m_Animator.root = m_Root;
        m_Animator.avatar = m_Avatar;
        // Recorded before any test changes the hierarchy; de-optimising is expected to bring these
        // local poses back.
        for (Transform* bone : m_Bones)
        {
            m_Rest.push_back(bone->GetLocalPosition());
            m_RestRotation.push_back(bone->GetLocalRotation());
        }
    }
    void TearDown() override
    {
        // The avatar was never added to m_Objects, so it is destroyed here, before the base class
        // does its own cleanup.
        DestroyObjectInstance(m_Avatar);
        AnimationHierarchyTest::TearDown();
    }

    template<class T>
    T* AddComponent(Transform& transform)
    {
        // Creates the component, resets it, attaches it to the GameObject and enters it in the
        // list of objects, in that order. The caller does not own the result.
        T* component = static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
        component->Reset();
        transform.GetGameObjectPtr()->AppendComponent(*component);
        m_Objects.push_back(component);
        return component;
    }
    /// The bones exposing "Bone2" destroys (all but 2, 4 and 7) leave the fixture's list.
    void ForgetDestroyedBones()
    {
        // Call this before optimising: it follows each bone to its GameObject, which needs the
        // bones alive. Both the Transform and the GameObject are removed. Bones 2, 4 and 7 stay
        // listed because they survive: one is exposed, one carries the prop and one has a
        // component.
        std::erase_if(m_Objects, [&](Object* object) {
            for (int i = 0; i < kBones; ++i)
                if ((object == m_Bones[i] || object == m_Bones[i]->GetGameObjectPtr()) && i != 2 && i != 4 && i != 7)
                    return true;
            return false;
        });
    }
    Mesh* MakeMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        m_Objects.push_back(mesh);
        return mesh;
    }
    void FillChainMesh(Mesh& mesh)
    {
        // Two vertices for each of the 12 bones, 24 in all.
        const uint32_t count = 2 * kBones;
        for (int i = 0; i < kBones; ++i)
        {
            for (float side : {-1.0f, 1.0f})
            {
                // The pair of bone i lies 0.1 above the bone's place in the straight chain, on
                // opposite sides in x and z. For bone 3 that is y = 1.1, with the bone at 1.0.
                m_Vertices.push_back(Vector3f(0.05f * side, 0.25f * float(i + 1) + 0.1f, 0.02f * side));
                BoneWeights4 weight;
                weight.boneIndex[0] = i;
                // The weights of a vertex add up to 1. The last bone has no next one, so it takes
                // the full weight and its second slot points at bone 0 with weight 0, which keeps
                // the index valid.
                weight.weight[0] = i + 1 < kBones ? 0.7f : 1.0f;
                weight.boneIndex[1] = i + 1 < kBones ? i + 1 : 0;
                weight.weight[1] = i + 1 < kBones ? 0.3f : 0.0f;
                m_Weights.push_back(weight);
            }
            Matrix4x4f bind = Matrix4x4f::identity;
            // In the straight chain bone i stands at y = 0.25·(i + 1), and the bind pose is the
            // inverse of that: a shift of -1.0 for bone 3. The real chain is bent, so skinning
            // does move the vertices.
            bind.Get(1, 3) = -0.25f * float(i + 1);
            m_BindPoses.push_back(bind);
        }
        // Each vertex starts a triangle with the two after it, up to vertex 21, which gives 22
        // triangles and 66 indices.
        for (uint32_t v = 0; v + 2 < count; ++v)
            m_Indices.insert(m_Indices.end(), {uint16_t(v), uint16_t(v + 1), uint16_t(v + 2)});
        mesh.ResizeVertices(count, 0x01);
        // The mesh is filled from members and not from locals, because the reference skinning
        // reads the same vertices, weights and bind poses again.
        mesh.SetBoneWeights(m_Weights.data(), count);
        mesh.SetVertices(m_Vertices.data(), count);
        mesh.SetBindposes(m_BindPoses.data(), kBones);
        mesh.SetIndices16(m_Indices.data(), uint32_t(m_Indices.size()), 0, 0, true);
        mesh.RecalculateBounds();
    }
    /// The renderer's own CPU skinning of its mesh, baked into a fresh mesh, in world space. The bake
    /// is in the frame of the renderer's Transform, which optimising moves onto the root bone.
    std::vector<Vector3f> BakedWorldVertices()
    {
        // Every call makes a new mesh, which stays in the fixture's list until the test ends.
        Mesh* target = MakeMesh();
        m_Renderer->BakeMesh(*target);
        std::vector<Vector3f> out(target->GetVertexCount());
        target->GetVertices(out.data());
        // Taken at the time of the call, after the bake, so vertices baked before and after the
        // renderer's Transform has moved can be compared in world space.
        const Matrix4x4f frame = m_Renderer->GetGameObjectPtr()->GetTransform()->GetLocalToWorldMatrixNoScale();
        for (Vector3f& v : out)
            v = frame.MultiplyPoint3(v);
        return out;
    }
    /// The same skinning done here in double precision, in world space, from the current world
    /// matrices of `bones`.
    std::vector<Vector3f> ReferenceVertices(const std::vector<Transform*>& bones)
    {
        std::vector<Vector3f> out;
        for (size_t v = 0; v < m_Vertices.size(); ++v)
        {
            double p[3] = {};
            // Two slots are enough, since FillChainMesh gives no vertex more than two bones.
            for (int k = 0; k < 2; ++k)
            {
                const int bone = m_Weights[v].boneIndex[k];
                const double w = m_Weights[v].weight[k];
                // The bones come from the caller and not from m_Bones, because after de-optimising
                // most of that list refers to destroyed Transforms. They must be in the mesh's
                // bone order.
                const Matrix4x4f world = bones[bone]->GetLocalToWorldMatrix();
                // Bind pose: a translation along y.
                const double local[3] = {m_Vertices[v].x, m_Vertices[v].y + double(m_BindPoses[bone].Get(1, 3)),
                    m_Vertices[v].z};
                // The world matrix applied to a point: three products and the translation in
                // column 3, scaled by the weight and summed over the bones.
                for (int row = 0; row < 3; ++row)
                    p[row] += w * (double(world.Get(row, 0)) * local[0] + double(world.Get(row, 1)) * local[1] +
                                      double(world.Get(row, 2)) * local[2] + double(world.Get(row, 3)));
            }
            out.push_back(Vector3f(float(p[0]), float(p[1]), float(p[2])));
        }
        return out;
    }
    static void ExpectVerticesNear(const std::vector<Vector3f>& actual, const std::vector<Vector3f>& expected,
        const char* what)
    {
        // ASSERT leaves just this helper. It protects the loop below from reading past the shorter
        // list, while the calling test goes on.
        ASSERT_EQ(actual.size(), expected.size()) << what;
        for (size_t v = 0; v < actual.size(); ++v)
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(actual[v][axis], expected[v][axis], 1e-5f) << what << ": vertex " << v << " axis " << axis;
    }
    std::vector<std::string> ChildNames(Transform& t)
    {
        std::vector<std::string> names;
        // Names come in the order of the children, so a caller that does not care about order has
        // to sort them.
        for (Transform* child : t.GetChildren())
            names.push_back(child->GetName());
        return names;
    }

    Transform* m_Root = nullptr;
    Transform* m_Prop = nullptr;
    // After an optimisation that exposes only bone 2, the entries other than 2, 4 and 7 are
    // dangling and must not be dereferenced.
    std::vector<Transform*> m_Bones;
    // Rest positions and rotations are local to the parent and indexed like m_Bones.
    std::vector<Vector3f> m_Rest;
    std::vector<Quaternionf> m_RestRotation;
    std::vector<Vector3f> m_Vertices;
    std::vector<BoneWeights4> m_Weights;
    std::vector<Matrix4x4f> m_BindPoses;
    std::vector<uint16_t> m_Indices;
    Avatar* m_Avatar = nullptr;
    Mesh* m_Mesh = nullptr;
    SkinnedMeshRenderer* m_Renderer = nullptr;
    TestAnimator m_Animator;
};
} // namespace

TEST_F(TransformHierarchyOptimizationTest, OptimisingKeepsTheExposedTheComponentCarryingAndThePropsBones)
{
    // Read before optimising, because afterwards the parents that produced these world positions
    // are gone.
    const Vector3f propWorld = m_Prop->GetPosition();
    const Vector3f bone7World = m_Bones[7]->GetPosition();
    dynamic_array<core::string> exposed(kMemTempAlloc);
    // Bone 2 is named by its full path here; the next test gives its bare name.
    exposed.push_back(core::string("Bone0/Bone1/Bone2"));
    // The objects the optimisation destroys must not be destroyed again by the fixture.
    const int32_t exposedID = m_Bones[2]->GetInstanceID();
    ForgetDestroyedBones();
    OptimizeTransformHierarchy(m_Animator, *m_Root->GetGameObjectPtr(), exposed);
    EXPECT_FALSE(m_Animator.hasHierarchy);
    EXPECT_EQ(m_Animator.rebuilds, 1);
    std::vector<std::string> children = ChildNames(*m_Root);
    // Sorted, so the test does not depend on the order in which the bones were moved under the
    // root.
    std::sort(children.begin(), children.end());
    EXPECT_EQ(children, (std::vector<std::string>{"Body", "Bone2", "Bone4", "Bone7"}));
    // The same instance ID shows that the exposed bone was moved and not replaced by a new one of
    // the same name.
    EXPECT_EQ(m_Root->Find("Bone2", false)->GetInstanceID(), exposedID);
    EXPECT_EQ(m_Prop->GetParent(), m_Bones[4]) << "the prop stays on its bone";
    // The prop kept its parent, so its world height is unchanged only if bone 4 kept its own world
    // pose when it was moved.
    EXPECT_NEAR(m_Prop->GetPosition().y, propWorld.y, 1e-5f);
    EXPECT_NEAR(m_Bones[7]->GetPosition().y, bone7World.y, 1e-5f) << "flattening keeps world poses";
    EXPECT_EQ(m_Renderer->GetRootBone(), nullptr);
    EXPECT_TRUE(m_Renderer->GetBones().empty());

    // A second optimisation finds the hierarchy gone and does nothing.
    OptimizeTransformHierarchy(m_Animator, *m_Root->GetGameObjectPtr(), exposed);
    // Still one rebuild, so the second call stopped before it reached the bindings.
    EXPECT_EQ(m_Animator.rebuilds, 1);
}

TEST_F(TransformHierarchyOptimizationTest, DeoptimisingRebuildsTheBonesAtTheirDefaultPoseAndGivesTheRendererItsBones)
{
    dynamic_array<core::string> exposed(kMemTempAlloc);
    exposed.push_back(core::string("Bone2"));
    // IDs and not pointers are kept, as they are what the rebuilt hierarchy is compared with.
    const int32_t reused[] = {m_Bones[2]->GetInstanceID(), m_Bones[4]->GetInstanceID(), m_Bones[7]->GetInstanceID()};
    // Optimising moves the renderer's Transform onto its root bone and de-optimising leaves it
    // there, so what must come back is the world-space shape: the bones' world matrices and the
    // renderer's own CPU skinning of the mesh, vertex by vertex.
    Matrix4x4f before[kBones];
    // ASSERT, because the matrices are the reference for the end of the test and would be
    // meaningless after a failure.
    ASSERT_TRUE(SkinnedMeshUpdateSystem::CalculateBoneWorldMatrices(*m_Renderer, before, kBones));
    const std::vector<Vector3f> drawnBefore = BakedWorldVertices();
    // Checks the test's own skinning against the renderer while the hierarchy is untouched, so
    // that a difference later on points to the optimisation and not to the reference.
    ExpectVerticesNear(drawnBefore, ReferenceVertices(m_Bones), "before optimising");
    ForgetDestroyedBones();
    OptimizeTransformHierarchy(m_Animator, *m_Root->GetGameObjectPtr(), exposed);
    DeoptimizeTransformHierarchy(m_Animator, *m_Root->GetGameObjectPtr());
    EXPECT_TRUE(m_Animator.hasHierarchy);
    std::vector<Transform*> rebuilt;
    Transform* t = m_Root;
    // Walks down one level per step: each bone is looked up by name below the one just found. That
    // proves the nesting as well as the names.
    for (int i = 0; i < kBones; ++i)
    {
        SCOPED_TRACE(i);
        Transform* bone = t->Find(("Bone" + std::to_string(i)).c_str(), false);
        // The next lines use the pointer, so a missing bone has to end the test here.
        ASSERT_NE(bone, nullptr);
        rebuilt.push_back(bone);
        const Vector3f p = bone->GetLocalPosition();
        EXPECT_NEAR(p.x, m_Rest[i].x, 1e-5f);
        EXPECT_NEAR(p.y, m_Rest[i].y, 1e-5f);
        EXPECT_NEAR(p.z, m_Rest[i].z, 1e-5f);
        const Quaternionf q = bone->GetLocalRotation();
        // A quaternion and its negative are the same rotation, so the test takes the absolute
        // value of the dot product: 1 means equal up to sign.
        EXPECT_NEAR(std::fabs(q.x * m_RestRotation[i].x + q.y * m_RestRotation[i].y + q.z * m_RestRotation[i].z +
                              q.w * m_RestRotation[i].w),
            1.0f, 1e-5f);
        // Guards the index below, which would otherwise read past an empty bone list.
        ASSERT_EQ(m_Renderer->GetBones().size(), size_t(kBones));
        EXPECT_EQ(m_Renderer->GetBones()[i], bone->GetInstanceID());
        // The rebuilt bones are new objects and join the fixture's list in place of those removed
        // earlier. Bones 2, 4 and 7 never left it, and adding them again would list them twice.
        if (i != 2 && i != 4 && i != 7)
        {
            m_Objects.push_back(bone);
            m_Objects.push_back(bone->GetGameObjectPtr());
        }
        t = bone;
    }
    // The reused bones are found at their old depth with their old IDs, so they were moved back
    // into the chain and not copied.
    EXPECT_EQ(m_Root->Find("Bone0/Bone1/Bone2", false)->GetInstanceID(), reused[0]) << "a same-named transform is reused";
    EXPECT_EQ(m_Root->Find("Bone0/Bone1/Bone2/Bone3/Bone4", false)->GetInstanceID(), reused[1]);
    EXPECT_EQ(m_Prop->GetParent()->GetInstanceID(), reused[1]);
    EXPECT_EQ(m_Renderer->GetRootBone(), m_Root->Find("Bone0", false));
    Matrix4x4f after[kBones];
    ASSERT_TRUE(SkinnedMeshUpdateSystem::CalculateBoneWorldMatrices(*m_Renderer, after, kBones));
    // Compares all 16 elements of each bone, which covers the order of the renderer's bone list as
    // well as the poses.
    for (int b = 0; b < kBones; ++b)
        for (int e = 0; e < 16; ++e)
            EXPECT_NEAR(after[b].GetPtr()[e], before[b].GetPtr()[e], 1e-5f) << "bone " << b << " element " << e;
    // Bone 0 stands 0.25 above the root, so that is the height the renderer's Transform must have
    // after its move.
    EXPECT_NEAR(m_Renderer->GetGameObjectPtr()->GetTransform()->GetPosition().y, 0.25f, 1e-6f)
        << "the renderer took its root bone's place";
    const std::vector<Vector3f> drawnAfter = BakedWorldVertices();
    // Two separate checks: the shape equals the one drawn before, and it also follows from the
    // rebuilt bones alone.
    ExpectVerticesNear(drawnAfter, drawnBefore, "the renderer's vertices after de-optimising");
    ExpectVerticesNear(drawnAfter, ReferenceVertices(rebuilt), "after de-optimising");
}

TEST_F(TransformHierarchyOptimizationTest, ARendererWithAHashTheSkeletonLacksKeepsAnEmptyBoneList)
{
    // Replaces one of the twelve hashes with a value the skeleton is expected not to contain.
    m_Mesh->GetBoneNameHashes()[5] = 0x12345678u;
    dynamic_array<core::string> exposed(kMemTempAlloc);
    // With every bone exposed none is destroyed, so this test does not call ForgetDestroyedBones
    // and may still use m_Bones at the end.
    for (int i = 0; i < kBones; ++i)
        exposed.push_back(core::string(("Bone" + std::to_string(i)).c_str()));
    OptimizeTransformHierarchy(m_Animator, *m_Root->GetGameObjectPtr(), exposed);
    DeoptimizeTransformHierarchy(m_Animator, *m_Root->GetGameObjectPtr());
    // One unknown hash leaves the whole list empty; the eleven bones that could be found are not
    // filled in. The root bone has a hash of its own and is still restored.
    EXPECT_TRUE(m_Renderer->GetBones().empty());
    EXPECT_EQ(m_Renderer->GetRootBone(), m_Root->Find("Bone0", false));
    // Every bone was exposed: none was destroyed, each reused in place.
    EXPECT_EQ(m_Root->Find("Bone0/Bone1/Bone2/Bone3/Bone4/Bone5/Bone6/Bone7/Bone8/Bone9/Bone10/Bone11", false), m_Bones[11]);
}

TEST_F(TransformHierarchyOptimizationTest, NothingHappensWithoutAnOptimizableAnimatorOrASkeleton)
{
    dynamic_array<core::string> exposed(kMemTempAlloc);
    // Each row takes away one condition: the permission to optimise, then the avatar root, then
    // the avatar.
    for (int row = 0; row < 3; ++row)
    {
        // A fresh copy per row, so the previous row's missing condition does not carry over and
        // hide this one.
        TestAnimator animator = m_Animator;
        if (row == 0)
            animator.optimizable = false;
        else if (row == 1)
            animator.root = nullptr;
        else
            animator.avatar = nullptr;
        OptimizeTransformHierarchy(animator, *m_Root->GetGameObjectPtr(), exposed);
        EXPECT_TRUE(animator.hasHierarchy) << row;
        // The flag alone could stay true while bones were moved, so the hierarchy is checked too.
        EXPECT_EQ(m_Bones[0]->GetParent(), m_Root) << row;
    }
}

TEST_F(TransformHierarchyOptimizationTest, TheModuleMapsEveryBoneOfTheRendererIntoTheSkeletonOfAnOptimisedAnimator)
{
    // Paired with the cleanup at the end of the test; the interface used below belongs to the
    // initialised module.
    InitializeAnimationModule();
    dynamic_array<core::string> exposed(kMemTempAlloc);
    exposed.push_back(core::string("Bone2"));
    ForgetDestroyedBones();
    OptimizeTransformHierarchy(m_Animator, *m_Root->GetGameObjectPtr(), exposed);
    // ASSERT, because the rest of the test is about the state after a successful optimisation.
    ASSERT_FALSE(m_Animator.hasHierarchy);

    // The tree's Animator cannot optimise itself yet: a stored flag gives it the optimised state.
    Animator& animator = *AddComponent<Animator>(*m_Root);
    // Written out and read back into the real Animator under that type's name, which sets the flag
    // without a setter.
    StoredHierarchyFlag flag;
    const StoredObject stored = StoreObject(flag);
    ReadTypeChecked(stored.tree, stored.bytes, animator, 0, nullptr, "Animator");
    ASSERT_FALSE(animator.GetHasTransformHierarchy());
    animator.SetAvatar(m_Avatar);

    const dynamic_array<uint32_t>& hashes = m_Mesh->GetBoneNameHashes();
    const Skeleton& skeleton = *m_Avatar->GetAvatarConstant()->m_AvatarSkeleton.Get();
    // Starts with the value for an unmapped bone, so an entry the module skipped is caught by the
    // check below.
    std::vector<uint16_t> out(hashes.size(), 0xFFFF);
    EXPECT_TRUE(GetAnimationModuleInterface().MapNameHashesToSkeletonIndices(animator, hashes.data(),
        int32_t(hashes.size()), out.data()));
    for (size_t i = 0; i < hashes.size(); ++i)
    {
        EXPECT_NE(out[i], 0xFFFF) << "bone " << i;
        // Compares each entry with the skeleton's own lookup of the same hash, so the mapping must
        // be right for every bone and not just filled in.
        EXPECT_EQ(int32_t(out[i]), skeleton.FindNodeIndex(hashes[i])) << "bone " << i;
        // Node 0 is the root of the skeleton, and none of the twelve bones is that node. An output
        // full of zeros would fail here.
        EXPECT_NE(out[i], 0) << "bone " << i << " is not the root node";
    }
    // The avatar is detached while it still exists; TearDown destroys it later.
    animator.SetAvatar(nullptr);
    CleanupAnimationModule();
}

// The renderer's binding case with this module installed: once the hierarchy is optimised away the
// renderer finds the Animator above it, maps its bones into the avatar's skeleton, and its CPU
// skinning takes the matrices the module's pose job makes of the Animator's pose.
TEST_F(TransformHierarchyOptimizationTest, AnOptimisedRendererIsSkinnedFromTheAnimatorsPose)
{
    InitializeAnimationModule();
    dynamic_array<core::string> exposed(kMemTempAlloc);
    exposed.push_back(core::string("Bone2"));
    ForgetDestroyedBones();
    OptimizeTransformHierarchy(m_Animator, *m_Root->GetGameObjectPtr(), exposed);
    // With an empty bone list the renderer has no Transforms to skin from, which is the case under
    // test.
    ASSERT_TRUE(m_Renderer->GetBones().empty());

    Animator& animator = *AddComponent<Animator>(*m_Root);
    StoredHierarchyFlag flag;
    const StoredObject stored = StoreObject(flag);
    ReadTypeChecked(stored.tree, stored.bytes, animator, 0, nullptr, "Animator");
    animator.SetAvatar(m_Avatar);
    const Skeleton& skeleton = *m_Avatar->GetAvatarConstant()->m_AvatarSkeleton.Get();
    // One random node per skeleton node, so any index the renderer maps to is valid. The fixture
    // is built after the module is initialised, so its access is the one in place when the bake
    // starts. Its poses are unrelated to the avatar's rest pose, so matching vertices can come
    // only from this pose.
    SkinPoseFixture pose(skeleton.m_Count);

    Mesh* target = MakeMesh();
    m_Renderer->BakeMesh(*target);
    EXPECT_EQ(m_Renderer->GetBoundAnimator(), &animator);
    // The bake reads the pose for its vertices and again for its bounds; every read is given back.
    EXPECT_GE(pose.acquired.load(), 1);
    EXPECT_EQ(pose.released.load(), pose.acquired.load());

    // The bake is in the root bone's node frame: each bone's matrix is that node's inverse pose,
    // times the bone's node, times its bind pose.
    const int32_t rootNode = skeleton.FindNodeIndex(m_Mesh->GetRootBoneNameHash());
    // Zero would be the skeleton's root node and a negative value could not be cast to the
    // unsigned index below, so both end the test.
    ASSERT_GT(rootNode, 0);
    // Indexed by the mesh's bone number and not by skeleton node, because that is what the vertex
    // weights refer to.
    std::vector<std::array<double, 16>> skin(kBones);
    for (int b = 0; b < kBones; ++b)
    {
        const int32_t node = skeleton.FindNodeIndex(m_Mesh->GetBoneNameHashes()[b]);
        ASSERT_GT(node, 0) << b;
        pose.Expected(uint32_t(node), uint32_t(rootNode), &m_BindPoses[b], skin[b].data());
    }
    std::vector<Vector3f> drawn(target->GetVertexCount());
    target->GetVertices(drawn.data());
    std::vector<Vector3f> reference;
    for (size_t v = 0; v < m_Vertices.size(); ++v)
    {
        double p[3] = {};
        for (int k = 0; k < 2; ++k)
        {
            // Column-major: x, y and z of the vertex multiply the columns starting at 0, 4 and 8,
            // and the translation starts at 12.
            const double* m = skin[m_Weights[v].boneIndex[k]].data();
            const double w = m_Weights[v].weight[k];
            for (int row = 0; row < 3; ++row)
                p[row] += w * (m[row] * m_Vertices[v].x + m[4 + row] * m_Vertices[v].y + m[8 + row] * m_Vertices[v].z +
                                  m[12 + row]);
        }
        reference.push_back(Vector3f(float(p[0]), float(p[1]), float(p[2])));
    }
    // Both sides are in the frame of the root bone's node, so no conversion to world space is made
    // here, unlike in BakedWorldVertices.
    ExpectVerticesNear(drawn, reference, "skinned from the Animator's pose");

    // The renderer lets go of the Animator first, then the Animator lets go of the avatar, and the
    // module is cleaned up last.
    m_Renderer->ClearAnimatorBinding();
    animator.SetAvatar(nullptr);
    CleanupAnimationModule();
}
