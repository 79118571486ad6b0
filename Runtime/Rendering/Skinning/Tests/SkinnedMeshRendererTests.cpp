// The skinned renderer component: blend-shape weights and their bounds, the active count, the mesh
// refusal and the mesh messages, the actual root, the settings, the class registration and the
// unload scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <span>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/SkinPoseBufferHolder.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Unloading/UnloadCandidates.h"
#include "Runtime/Player/Unloading/UnloadClassScans.h"
#include "Runtime/Player/Unloading/UnloadMarker.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Skinning/SkinnedBlendShapeBinding.h"
#include "Runtime/Rendering/Skinning/Tests/RecordingSkinAnimationModule.h"
#include "Runtime/Rendering/Skinning/Tests/RecordingSkinClothModule.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedRendererTestFixture.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

namespace
{
/// Adds `count` one-frame channels "Shape0", "Shape1", ... to a mesh of `vertexCount` vertices.
void AddSkinnedTestBlendShapes(Mesh& mesh, uint32_t vertexCount, int32_t count)
{
    // The same position deltas serve all the channels, since the tests look at channel counts and
    // weights and not at the deformed shape. The empty spans leave out the other two kinds of
    // delta.
    std::vector<Vector3f> deltas(vertexCount, Vector3f(0.0f, 0.01f, 0.0f));
    for (int32_t c = 0; c < count; ++c)
    {
        const std::string name = "Shape" + std::to_string(c);
        mesh.AddBlendShapeFrame(name.c_str(), 100.0f, std::span<const Vector3f>(deltas.data(), deltas.size()),
            std::span<const Vector3f>(), std::span<const Vector3f>());
    }
}
} // namespace

class SkinnedRendererComponentTest : public SkinnedRendererTestFixture
{
protected:
    /// A renderer of a cube mesh with `channels` blend-shape channels.
    SkinnedMeshRenderer& MakeRendererWithChannels(int32_t channels)
    {
        Mesh& mesh = MakeCubeMesh(false);
        AddSkinnedTestBlendShapes(mesh, mesh.GetVertexCount(), channels);
        SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
        renderer.SetMesh(&mesh);
        // Checks the set-up itself, so that a wrong channel count is reported here and not as a
        // puzzling weight further on.
        EXPECT_EQ(renderer.GetBlendShapeChannelCount(), channels);
        return renderer;
    }
};

TEST_F(SkinnedRendererComponentTest, BlendShapeWeightsOutsideTheChannelsAreRefusedAndInsideThemGrowTheArray)
{
    SkinnedMeshRenderer& renderer = MakeRendererWithChannels(3);
    {
        // Each refused write gets a capture of its own, so that a message from one case cannot
        // satisfy the check of the other.
        LogCapture capture;
        renderer.SetBlendShapeWeight(5, 10.0f);
        EXPECT_TRUE(capture.Contains("Array index (5) is out of bounds (size=3)"));
        // The refused write must not grow the array either; it is still empty, as no weight was
        // ever stored.
        EXPECT_TRUE(renderer.GetBlendShapeWeights().empty());
    }
    {
        LogCapture capture;
        // A negative script index arrives as a large unsigned one and is reported as it was given.
        renderer.SetBlendShapeWeight(uint32_t(-1), 10.0f);
        EXPECT_TRUE(capture.Contains("Array index (-1) is out of bounds (size=3)"));
    }
    // The first accepted write sizes the array to the mesh's channel count, not just up to the
    // index: writing index 1 of 3 gives three weights, the others zero.
    renderer.SetBlendShapeWeight(1, 42.0f);
    ASSERT_EQ(renderer.GetBlendShapeWeights().size(), 3u);
    EXPECT_EQ(renderer.GetBlendShapeWeights()[0], 0.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeights()[1], 42.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeights()[2], 0.0f);
    // Any value is kept, unclamped.
    renderer.SetBlendShapeWeight(2, -250.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(2), -250.0f);

    // Reads differ from writes here: an index outside the channels answers zero and logs nothing.
    LogCapture quiet;
    EXPECT_EQ(renderer.GetBlendShapeWeight(3), 0.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(uint32_t(-1)), 0.0f);
    EXPECT_TRUE(quiet.Empty());
}

TEST_F(SkinnedRendererComponentTest, ReadingAWeightPastTheStoredArrayAnswersZero)
{
    SkinnedMeshRenderer& renderer = MakeRendererWithChannels(3);
    // The mesh has three channels but no weight has been stored yet, so the getter has to check
    // the array's length as well as the channel count.
    EXPECT_EQ(renderer.GetBlendShapeWeight(0), 0.0f) << "empty array";
    renderer.SetBlendShapeWeight(0, 7.0f);
    // A mesh with fewer channels: the stored weights past its channels are not read.
    Mesh& smaller = MakeCubeMesh(false);
    AddSkinnedTestBlendShapes(smaller, smaller.GetVertexCount(), 1);
    // The new mesh has one channel while the array still dates from a mesh with three, so index 0
    // is the last one in range.
    renderer.SetMesh(&smaller);
    renderer.SetBlendShapeWeight(0, 9.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(0), 9.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(2), 0.0f);
}

// The count is the index of the last weight above the threshold plus one, so smaller or negative
// weights in front of it are counted along. It is also limited by the channels of the current
// mesh.
TEST_F(SkinnedRendererComponentTest, TheActiveCountEndsAtTheLastWeightAboveTheThreshold)
{
    struct Case
    {
        std::vector<float> weights;
        int32_t channels;
        int32_t expected;
    };
    // The threshold is 0.0001 and has to be exceeded: 0.0001 itself gives 0, while 0.00011 at
    // index 2 gives 3. A negative weight does not count as above it, so -5, 20, -1 ends at index 1
    // and gives 2.
    const Case cases[] = {
        {{50.0f, 0.00005f, 0.0f}, 3, 1},
        {{0.0f, 0.0f, 0.0f}, 3, 0},
        {{0.0f, 0.0001f, 0.0f}, 3, 0},
        {{0.0f, 0.0f, 0.00011f}, 3, 3},
        {{-5.0f, 20.0f, -1.0f}, 3, 2},
        // Weights past the mesh's channels are not applied.
        {{0.0f, 30.0f}, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "channels " << c.channels << ", expected " << c.expected);
        // Starts with three channels in each case, because the setter would refuse weights outside
        // the channels of a smaller mesh.
        SkinnedMeshRenderer& renderer = MakeRendererWithChannels(3);
        for (size_t i = 0; i < c.weights.size(); ++i)
            renderer.SetBlendShapeWeight(uint32_t(i), c.weights[i]);
        // The smaller mesh comes in after the weights are stored. In the last case the 30 at index
        // 1 then lies past the single channel, and the zero at index 0 leaves a count of 0.
        if (c.channels != 3)
        {
            Mesh& other = MakeCubeMesh(false);
            AddSkinnedTestBlendShapes(other, other.GetVertexCount(), c.channels);
            renderer.SetMesh(&other);
        }
        EXPECT_EQ(renderer.GetActiveBlendShapeCount(), c.expected);
    }
}

TEST_F(SkinnedRendererComponentTest, AMeshWhoseVerticesWereReleasedIsRefusedByName)
{
    Mesh& kept = MakeCubeMesh(true);
    Mesh& released = MakeCubeMesh(false);
    released.SetName("Released");
    // Uploading with this argument drops the vertex data from main memory, which is the state the
    // renderer has to refuse. The assertion below makes sure that it was reached.
    released.UploadMeshData(*m_Device, true);
    ASSERT_EQ(released.GetVertexData().GetDataPtr(), nullptr);
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
    // A usable mesh is set first, so that the refusal can be seen to leave the earlier mesh in
    // place instead of clearing it.
    renderer.SetMesh(&kept);

    LogCapture capture;
    renderer.SetMesh(&released);
    EXPECT_TRUE(capture.Contains("SkinnedMeshRenderer: Trying to set a mesh (\"Released\") that is unfit for use "
                                 "with SkinnedMeshRenderer. Most likely it doesn't have Skin information and/or is "
                                 "only assigned to the renderer during runtime, in which case Quelt isn't aware of "
                                 "its use with SkinnedMeshRenderer. Mark the mesh as Readable or assign it to the "
                                 "renderer in the Editor before building."));
    // Both the stored ID and the resolved pointer have to stay on the earlier mesh; a change to
    // one alone would leave them naming different meshes.
    EXPECT_EQ(renderer.GetMeshID(), kept.GetInstanceID());
    EXPECT_EQ(renderer.GetCachedMesh(), &kept);

    // Null is not treated as an unfit mesh: it clears the ID, the pointer and the channel count.
    renderer.SetMesh(nullptr);
    EXPECT_EQ(renderer.GetMeshID(), 0);
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer.GetBlendShapeChannelCount(), 0);
}

TEST_F(SkinnedRendererComponentTest, TheMeshMessagesForgetADeletedMeshAndItsChannels)
{
    Mesh& mesh = MakeCubeMesh(false);
    AddSkinnedTestBlendShapes(mesh, mesh.GetVertexCount(), 2);
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
    renderer.SetMesh(&mesh);
    ASSERT_EQ(renderer.GetCachedMesh(), &mesh);
    ASSERT_EQ(renderer.GetBlendShapeChannelCount(), 2);

    // A change keeps the mesh.
    mesh.MarkDataChanged(0x1, false);
    EXPECT_EQ(renderer.GetCachedMesh(), &mesh);

    // The test destroys this mesh itself, so the fixture's list must not keep a pointer to it.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &mesh));
    // The device buffers are released while the mesh still exists; after the next call the pointer
    // is dead.
    mesh.ReleaseDeviceBuffers(*m_Device);
    DestroyObjectInstance(&mesh);
    // The renderer is not told directly: the mesh's own deletion message has to make it drop the
    // pointer, which would dangle otherwise.
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer.GetBlendShapeChannelCount(), 0);
    LogCapture capture;
    renderer.SetBlendShapeWeight(0, 1.0f);
    // With the channel count back at zero, even index 0 is refused, so a write cannot reach for
    // channels of the deleted mesh.
    EXPECT_TRUE(capture.Contains("Array index (0) is out of bounds (size=0)"));
}

TEST_F(SkinnedRendererComponentTest, TheActualRootIsALoadedRootBoneElseTheRenderersOwnTransform)
{
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
    Transform& own = TransformOf(renderer);
    // With no root bone set, the renderer's own Transform is the answer, which is why the function
    // can return a reference and not a pointer.
    EXPECT_EQ(&renderer.GetActualRootBone(), &own);

    Transform& root = MakeTransformNode("Root", nullptr);
    renderer.SetRootBone(&root);
    EXPECT_EQ(renderer.GetRootBoneID(), root.GetInstanceID());
    EXPECT_EQ(renderer.GetRootBone(), &root);
    EXPECT_EQ(&renderer.GetActualRootBone(), &root);

    // A root bone that names nothing in memory (an unloaded Transform) falls back, quietly.
    Transform& gone = MakeTransformNode("Gone", nullptr);
    renderer.SetRootBone(&gone);
    // The ID is taken while the Transform is alive, as destroying its GameObject on the next line
    // ends it too.
    const int32_t goneID = gone.GetInstanceID();
    DestroyGameObjectNow(*gone.GetGameObjectPtr());
    LogCapture capture;
    // The stored ID outlives the object. Only the resolved root falls back, so the setting itself
    // is not lost while the Transform is out of memory.
    EXPECT_EQ(renderer.GetRootBoneID(), goneID);
    EXPECT_EQ(&renderer.GetActualRootBone(), &own);
    EXPECT_TRUE(capture.Empty());

    renderer.SetRootBone(nullptr);
    EXPECT_EQ(renderer.GetRootBoneID(), 0);
}

TEST_F(SkinnedRendererComponentTest, SettingsResetAndLocalBounds)
{
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
    EXPECT_TRUE(renderer.GetSkinnedMotionVectors());
    EXPECT_TRUE(renderer.IsAABBDirty());

    const AABB bounds(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.25f, 2.0f));
    renderer.SetLocalAABB(bounds);
    EXPECT_FALSE(renderer.IsAABBDirty());
    // Without update-when-offscreen the stored bounds are answered, whatever the drawn ones.
    renderer.GetRendererData().m_LocalBounds = AABB(Vector3f(9.0f, 9.0f, 9.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // The drawn bounds were just set to a different box, so an exact match with the first one
    // proves which of the two was answered.
    ExpectBoundsNear(renderer.GetLocalAABB(), bounds, 0.0f);

    renderer.SetQuality(2);
    renderer.SetUpdateWhenOffscreen(true);
    renderer.SetSkinnedMotionVectors(false);
    EXPECT_EQ(renderer.GetEffectiveQuality(), 2);
    EXPECT_TRUE(renderer.GetUpdateWhenOffscreen());
    EXPECT_FALSE(renderer.GetSkinnedMotionVectors());

    // All settings were moved off their defaults above, so the checks below can tell a real reset
    // from values that never changed.
    renderer.Reset();
    EXPECT_EQ(renderer.GetQuality(), 0);
    EXPECT_FALSE(renderer.GetUpdateWhenOffscreen());
    EXPECT_TRUE(renderer.GetSkinnedMotionVectors());
    ExpectBoundsNear(renderer.GetAABB(), AABB::zero, 0.0f);
    // SetLocalAABB cleared the flag earlier. The reset puts the bounds back to zero but leaves the
    // flag cleared, so it does not return the renderer fully to its fresh state.
    EXPECT_FALSE(renderer.IsAABBDirty()) << "the reset keeps the dirty flag";
}

TEST_F(SkinnedRendererComponentTest, TheClassRegistersItsRenamesItsSkinningEntryAndItsUnloadScan)
{
    FieldRenameRegistry* renames = GetFieldRenameRegistry();
    ASSERT_NE(renames, nullptr);
    // The lookup goes from the current field name to the set of its old names. The test that reads
    // an old layout with m_LodMesh depends on this entry.
    EXPECT_TRUE(FieldRenameSetContains(FindFieldRenames(renames, "SkinnedMeshRenderer", "m_Mesh"), "m_LodMesh"));
    EXPECT_TRUE(FieldRenameSetContains(
        FindFieldRenames(renames, "SkinnedMeshRenderer", "m_DisableAnimationWhenOffscreen"), "m_Animation"));
    // Compares the function's address in the slot table: the player loop's skinning entry has to
    // point at this class's update.
    EXPECT_EQ(GetPlayerLoopSlots().entries[kPlayerLoopEntrySkinnedMeshSkinning], &SkinnedMeshRendererSkinningUpdate);

    Transform* lower = nullptr;
    Transform* upper = nullptr;
    SkinnedMeshRenderer& renderer = MakeCylinderRenderer(lower, upper);
    Transform& root = MakeTransformNode("Root", nullptr);
    Transform& other = MakeTransformNode("Other", nullptr);
    renderer.SetRootBone(&root);

    // The order of this list fixes the indices used in the checks below: mesh, two bones, root
    // bone, and an unrelated Transform.
    UnloadCandidateList candidates(kMemTempAlloc);
    for (Object* object : {static_cast<Object*>(renderer.GetCachedMesh()), static_cast<Object*>(lower),
             static_cast<Object*>(upper), static_cast<Object*>(&root), static_cast<Object*>(&other)})
    {
        UnloadCandidate candidate{};
        candidate.object = object;
        candidate.classIndex = object->GetTypeRecord()->runtimeTypeIndex;
        candidates.push_back(candidate);
    }
    UnloadCandidateMap map;
    // The map is built once the candidate list is complete, since the marker uses the two
    // together.
    map.Build(candidates);
    UnloadMarker marker(candidates, map, false);
    // The scan is looked up by the renderer's runtime type index, so this also covers its
    // registration and not just its marking.
    const UnloadClassScan scan = GetUnloadClassScan(renderer.GetTypeRecord()->runtimeTypeIndex);
    ASSERT_NE(scan, nullptr);
    scan(renderer, false, marker);
    EXPECT_TRUE(candidates[0].marked) << "the mesh";
    EXPECT_TRUE(candidates[1].marked) << "bone 0";
    EXPECT_TRUE(candidates[2].marked) << "bone 1";
    EXPECT_TRUE(candidates[3].marked) << "the root bone";
    // Nothing refers to this Transform from the renderer. It shows that the scan marks what the
    // renderer uses and not simply the whole list.
    EXPECT_FALSE(candidates[4].marked);
    marker.Release();
}

namespace
{
/// An animation module that keeps the bindings handed to it.
class SkinnedBindingCaptureModule final : public AnimationModuleInterface
{
public:
    // The object fills the global module slot for as long as it lives, so its scope decides when a
    // registration can reach it.
    SkinnedBindingCaptureModule() { SetAnimationModuleInterface(this); }
    ~SkinnedBindingCaptureModule() override { SetAnimationModuleInterface(nullptr); }
    // A copy would empty the global slot when destroyed while the first object still counted on
    // being there, so copying is ruled out.
    SkinnedBindingCaptureModule(const SkinnedBindingCaptureModule&) = delete;
    SkinnedBindingCaptureModule& operator=(const SkinnedBindingCaptureModule&) = delete;

    bool IsModulePresent() const override { return true; }
    void RegisterCustomFloatPropertyBinding(const TypeRecord& type, int32_t bindingIdentifier,
        CustomFloatPropertyBinding* binding) override
    {
        m_Type = &type;
        m_Kind = bindingIdentifier;
        // Keeps the pointer without owning it, and just the latest registration: a second one
        // would replace the first.
        m_Binding = binding;
    }
    void UnregisterCustomFloatPropertyBinding(const TypeRecord& type, int32_t bindingIdentifier) override
    {
        // Clears the binding only for the same type and kind as registered, so a mismatched
        // unregistration leaves the pointer set and the test's last check fails.
        if (&type == m_Type && bindingIdentifier == m_Kind)
            m_Binding = nullptr;
    }

    const TypeRecord* m_Type = nullptr;
    int32_t m_Kind = 0;
    CustomFloatPropertyBinding* m_Binding = nullptr;
};
} // namespace

TEST_F(SkinnedRendererComponentTest, TheBlendShapeBindingResolvesChannelNamesByTheirHash)
{
    Transform* lower = nullptr;
    Transform* upper = nullptr;
    SkinnedMeshRenderer& renderer = MakeCylinderRenderer(lower, upper);
    // This renderer never gets a mesh, so it has no channel names to resolve; it serves for a
    // failing case below.
    SkinnedMeshRenderer& meshless = MakeSkinnedRenderer();
    {
        // The class registered with the empty slot at set-up; it registers again with a module.
        UnregisterSkinnedBlendShapeBinding();
        // The module has to be in place before the registration on the next line, which would
        // otherwise meet an empty slot again.
        SkinnedBindingCaptureModule module;
        RegisterSkinnedBlendShapeBinding();
        ASSERT_NE(module.m_Binding, nullptr);
        EXPECT_EQ(module.m_Type, SkinnedMeshRenderer::GetClassTypeRecord());
        EXPECT_EQ(module.m_Kind, 20);
        const CustomFloatPropertyBinding& binding = *module.m_Binding;

        uint32_t attribute = 0;
        // The property lacks the blend-shape prefix, so the binding leaves it to others by
        // answering false.
        EXPECT_FALSE(binding.GenerateBinding("material._Color.r", false, attribute));
        EXPECT_FALSE(binding.GenerateBinding("blendShape.Bulge", true, attribute)) << "not an object curve";
        ASSERT_TRUE(binding.GenerateBinding("blendShape.Bulge", false, attribute));
        // The attribute is the hash of the channel name alone, without the "blendShape." prefix.
        EXPECT_EQ(attribute, Crc32OfText("Bulge"));

        CustomBoundCurve curve;
        curve.target = &renderer;
        // Binding swaps the name's hash for the index of the channel, so later reads and writes
        // need no search by name. The cylinder's "Bulge" channel is number 0.
        EXPECT_NE(binding.BindValue(renderer, attribute, curve), nullptr);
        EXPECT_EQ(curve.attribute, 0u) << "the channel index";
        curve.binding = &binding;
        // The write goes through the bound curve and lands in the renderer's own weights, as the
        // next check shows.
        binding.SetFloatValue(curve, 30.0f);
        EXPECT_EQ(renderer.GetBlendShapeWeight(0), 30.0f);
        EXPECT_EQ(binding.GetFloatValue(curve), 30.0f);

        // The three failures answer null: a hash that matches no channel, a renderer without a
        // mesh, and an object of another class, which must be recognised before it is used as a
        // renderer.
        CustomBoundCurve unbound;
        EXPECT_EQ(binding.BindValue(renderer, Crc32OfText("Missing"), unbound), nullptr);
        EXPECT_EQ(binding.BindValue(meshless, attribute, unbound), nullptr) << "no mesh";
        EXPECT_EQ(binding.BindValue(*lower, attribute, unbound), nullptr) << "not a skinned renderer";

        // Unregistered while the module still exists, so that it can see its binding taken back.
        UnregisterSkinnedBlendShapeBinding();
        EXPECT_EQ(module.m_Binding, nullptr);
    }
    // Registers the class again once the module is gone, which restores the state from the set-up
    // for the tests that follow.
    RegisterSkinnedBlendShapeBinding();
}

TEST_F(SkinnedRendererComponentTest, TransformBonesTakeOverFromABoundAnimatorAndAnEmptyListKeepsIt)
{
    RecordingSkinAnimationModule animation;
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
    renderer.SetMesh(&MakeCylinderMesh());
    // The animator sits on the renderer's own GameObject, so that object is the one expected as
    // the bound animator below.
    animation.SetAnimatorGameObject(renderer.GetGameObjectPtr());
    // Maps the hashes of the two bone paths to skeleton indices 3 and 4, different from the bones'
    // own numbers, so that an unmapped index would be noticed.
    for (uint16_t bone = 0; bone < 2; ++bone)
        animation.MapHash(Crc32OfText(kSkinnedCylinderBonePaths[bone]), uint16_t(bone + 3));

    // Asking for the bound animator is what makes the binding; the skeleton indices and the call
    // count below depend on this having come first.
    ASSERT_EQ(renderer.GetBoundAnimator(), renderer.GetGameObjectPtr());
    ASSERT_EQ(renderer.GetBoneSkeletonIndices().size(), 2u);
    EXPECT_EQ(renderer.GetBoneSkeletonIndices()[1], 4);
    const int32_t mapsWhenBound = animation.GetMapCallCount();

    // An empty bone list gives the renderer no Transforms to take over with, so the animator stays
    // bound. The unchanged call count tells this apart from dropping the binding and making it
    // anew.
    renderer.SetBones(nullptr, 0);
    EXPECT_EQ(renderer.GetBoundAnimator(), renderer.GetGameObjectPtr());
    EXPECT_EQ(animation.GetMapCallCount(), mapsWhenBound) << "still bound: no new mapping";

    Transform& bone = MakeTransformNode("Bone", nullptr);
    const int32_t bones[1] = {bone.GetInstanceID()};
    renderer.SetBones(bones, 1);
    // The binding went: asking for it binds again.
    EXPECT_EQ(renderer.GetBoundAnimator(), renderer.GetGameObjectPtr());
    // The same animator is answered before and after, so the higher count is the evidence that the
    // binding had been dropped by SetBones.
    EXPECT_GT(animation.GetMapCallCount(), mapsWhenBound);
    // The binding is cleared while the recording module is alive, since the fixture's renderer
    // outlasts this local object.
    renderer.ClearAnimatorBinding();
}

TEST_F(SkinnedRendererComponentTest, LoadingMakesTheComputeRecordAndDestructionFreesIt)
{
    GpuCapabilities& caps = GetGpuCapabilities();
    // The capabilities are global, so the value is saved here and put back at the end, where other
    // tests will read it.
    const bool savedCompute = caps.hasComputeSkinning;
    // The baseline is taken before the renderer exists, so the last check covers everything it
    // allocated under this label.
    const int64_t liveBefore = GetMemoryLabelLiveBytes(kMemGfxDevice);
    {
        SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
        // Without compute skinning, loading must make no record. The same renderer is then loaded
        // again with the capability on, which leaves the capability as the single difference.
        caps.hasComputeSkinning = false;
        renderer.ApplyLoadedState(0);
        EXPECT_EQ(renderer.GetComputeSkinBuffers(), nullptr);
        caps.hasComputeSkinning = true;
        renderer.ApplyLoadedState(0);
        ASSERT_NE(renderer.GetComputeSkinBuffers(), nullptr);
        // The record starts empty: no bones counted and no buffer made.
        EXPECT_EQ(renderer.GetComputeSkinBuffers()->m_BoneCount, 0);
        EXPECT_EQ(renderer.GetComputeSkinBuffers()->m_Buffer, nullptr);
        // The pointer is kept to show that loading a second time reuses the record; replacing it
        // would leak the first or leave its users with a dead pointer.
        SkinPoseBufferHolder* first = renderer.GetComputeSkinBuffers();
        renderer.ApplyLoadedState(0);
        EXPECT_EQ(renderer.GetComputeSkinBuffers(), first) << "made once";
        EXPECT_GT(GetMemoryLabelLiveBytes(kMemGfxDevice), liveBefore);
        // The null device has no GPU skinning: no pose buffer.
        EXPECT_EQ(renderer.GetGpuSkinPoseBuffer(), nullptr);
        EXPECT_EQ(renderer.GetPreviousSkinnedVertexBuffer(), nullptr);

        // Destroying the GameObject takes the renderer with it, so the reference must not be used
        // after this line.
        DestroyGameObjectNow(*renderer.GetGameObjectPtr());
    }
    caps.hasComputeSkinning = savedCompute;
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemGfxDevice), liveBefore);
}

TEST_F(SkinnedRendererComponentTest, AClothRendererHasItsClothCompletedBeforeItIsDeactivated)
{
    RecordingSkinClothModule cloth;
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
    // A renderer without cloth has nothing to wait for, so its deactivation must not reach the
    // cloth module at all.
    renderer.Deactivate(0);
    EXPECT_TRUE(cloth.GetCalls().empty()) << "no cloth, no call";
    Transform& clothObject = MakeTransformNode("Cloth", nullptr);
    renderer.SetCloth(&clothObject);
    EXPECT_EQ(renderer.GetCloth(), &clothObject);
    renderer.Deactivate(0);
    // The list holds exactly one call, so setting the cloth made none and the deactivation
    // completed it once.
    EXPECT_EQ(cloth.GetCalls(), (std::vector<std::string>{"complete"}));
    // The cloth is taken off before the recording module goes out of scope, as the renderer itself
    // lives on in the fixture.
    renderer.SetCloth(nullptr);
}

TEST_F(SkinnedRendererComponentTest, AClothRendererDestroyedBeforeItsClothSkinningLeavesNoFrameRecords)
{
    RecordingSkinClothModule cloth;
    Transform* lower = nullptr;
    Transform* upper = nullptr;
    // The baseline for the temporary job memory, which has to be reached again after the renderer
    // is destroyed between preparing and skinning.
    const int64_t liveBefore = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    // The bones live elsewhere, so that the renderer's GameObject goes alone.
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
    renderer.SetMesh(&MakeCylinderMesh());
    // These bones hang under a separate object, so they are still alive after the renderer's
    // GameObject is destroyed.
    MakeCylinderBones(MakeTransformNode("Skeleton", nullptr), lower, upper);
    const int32_t bones[2] = {lower->GetInstanceID(), upper->GetInstanceID()};
    renderer.SetBones(bones, 2);
    Transform& clothObject = MakeTransformNode("Cloth", nullptr);
    renderer.SetCloth(&clothObject);
    // Prepares the skinning but never runs it. The records it allocates, confirmed by the next
    // check, are left for the renderer's destruction to free.
    ASSERT_TRUE(renderer.PrepareClothSkin());
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemTempJobAlloc), liveBefore);
    // The count of earlier calls is kept because preparing may have recorded some; the growth
    // checked at the end shows that the final "complete" came from the destruction.
    const size_t callsBefore = cloth.GetCalls().size();
    DestroyGameObjectNow(*renderer.GetGameObjectPtr());
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), liveBefore);
    // The cloth was completed before the renderer went.
    ASSERT_GT(cloth.GetCalls().size(), callsBefore);
    EXPECT_EQ(cloth.GetCalls().back(), "complete");
}

TEST_F(SkinnedRendererComponentTest, MotionVectorsOffDropThePreviousFrameAndOnAgainBringNoneBack)
{
    Transform* lower = nullptr;
    Transform* upper = nullptr;
    SkinnedMeshRenderer& renderer = MakeCylinderRenderer(lower, upper);
    // The current buffer has to exist first: it is what the end of the frame turns into the
    // previous one.
    renderer.EnsureSkinnedVertexBuffer(false);
    ASSERT_NE(renderer.GetSkinnedVertexBuffer(), nullptr);
    // The frame's end makes this frame's buffer the previous one.
    renderer.KeepPreviousFrameTransform();
    ASSERT_NE(renderer.GetPreviousSkinnedVertexBuffer(), nullptr);

    // Motion vectors are already on by default, so this sets the same value and must not throw the
    // previous buffer away.
    renderer.SetSkinnedMotionVectors(true);
    EXPECT_NE(renderer.GetPreviousSkinnedVertexBuffer(), nullptr) << "unchanged: nothing happens";
    // Switching off is a real change and drops the previous buffer. Switching on again below must
    // not bring it back, as it would hold vertices from before the pause.
    renderer.SetSkinnedMotionVectors(false);
    EXPECT_EQ(renderer.GetPreviousSkinnedVertexBuffer(), nullptr);
    renderer.SetSkinnedMotionVectors(true);
    EXPECT_EQ(renderer.GetPreviousSkinnedVertexBuffer(), nullptr);

    // Loading starts without a previous frame too.
    SkinnedMeshRenderer& loaded = MakeCylinderRenderer(lower, upper);
    loaded.EnsureSkinnedVertexBuffer(false);
    loaded.KeepPreviousFrameTransform();
    ASSERT_NE(loaded.GetPreviousSkinnedVertexBuffer(), nullptr);
    loaded.ApplyLoadedState(0);
    EXPECT_EQ(loaded.GetPreviousSkinnedVertexBuffer(), nullptr);
}
