// The skinned mesh renderer family's native side on the fake runtime over a real renderer on a
// GameObject: bones in and out (null arrays, null and destroyed elements), blend-shape
// weights at and past the mesh's channels and below zero, the stored fields, the bounds, baking
// and a missing receiver.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"

namespace
{
// Looks up the registered native functions by member name and calls them through plain function
// pointers, as a script call would, then checks the outcome through the matching getter, on the
// renderer itself, or both. The fixture gives every test a fresh renderer on its own GameObject
// and passes its wrapper, m_Self, as the receiver. Bones and meshes built by the helpers are
// recorded in the fixture, so TearDown can destroy them whether or not the test body finished. The
// function signature is spelled out by the caller of the lookup and has to agree with the
// binding's real one.
template<class Function>
Function* SkinnedMeshRendererCall(const char* member)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterSkinnedMeshRendererBindings,
        std::string("QueltEngine.SkinnedMeshRenderer::") + member);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function must return a pointer. An unknown name is therefore reported here, before the
    // caller uses the null result.
    EXPECT_NE(function, nullptr) << member;
    return function;
}

using SkinnedMeshRendererObjectSetter = void(ScriptingObjectPtr, ScriptingObjectPtr);
using SkinnedMeshRendererObjectGetter = ScriptingObjectPtr(ScriptingObjectPtr);

class SkinnedMeshRendererBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        // Classes have to be registered before the GameObject below can be created from type
        // names.
        EnsureAllClassesRegistered();
        SkinnedMeshRenderer::InitializeClass();
        m_GameObject = &CreateGameObject("Skinned Binding", {"Transform", "SkinnedMeshRenderer"});
        m_Renderer = static_cast<SkinnedMeshRenderer*>(FindComponentOfType(*m_GameObject, *SkinnedMeshRenderer::GetClassTypeRecord()));
        // A fatal failure in SetUp makes the test body be skipped, so no test runs with a null
        // renderer; TearDown still runs.
        ASSERT_NE(m_Renderer, nullptr);
        m_Self = m_Runtime.WrapperOf(*m_Renderer);
    }
    void TearDown() override
    {
        // The renderer goes away with its GameObject, and everything is destroyed before
        // CleanupClass undoes the InitializeClass from SetUp. The fake runtime is a member, so it
        // is still alive during all of this.
        DestroyObject(m_GameObject);
        for (GameObject* bone : m_Bones)
            DestroyObject(bone);
        for (Object* object : m_Objects)
            DestroyObject(object);
        SkinnedMeshRenderer::CleanupClass();
    }

    // Returns the Transform, which is what the bone bindings take, but records the owning
    // GameObject, since that is what TearDown destroys.
    Transform& MakeBone(const char* name)
    {
        GameObject& bone = CreateGameObject(name, {"Transform"});
        m_Bones.push_back(&bone);
        return *static_cast<Transform*>(FindComponentOfType(bone, *Transform::GetClassTypeRecord()));
    }

    /// A three-vertex mesh with CPU positions and `channels` one-frame blend shapes.
    Mesh& MakeMeshWithChannels(int32_t channels)
    {
        Mesh& mesh = *static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        m_Objects.push_back(&mesh);
        mesh.ResizeVertices(3, 0x01);
        // One delta per vertex, matching the three vertices above.
        const std::vector<Vector3f> deltas(3, Vector3f(0.0f, 0.01f, 0.0f));
        // The index in the name keeps the shapes distinct: two channels give SkinnedBindingShape0
        // and SkinnedBindingShape1. With zero channels the loop adds nothing and the mesh has no
        // blend shapes.
        for (int32_t channel = 0; channel < channels; ++channel)
            mesh.AddBlendShapeFrame(("SkinnedBindingShape" + std::to_string(channel)).c_str(), 100.0f,
                std::span<const Vector3f>(deltas.data(), deltas.size()), std::span<const Vector3f>(), std::span<const Vector3f>());
        return mesh;
    }

    // Builds a managed Transform array in the order given. Null elements are stored as null, and
    // an empty list gives a real array of length zero, which is a different input from a null
    // array.
    ScriptingArrayPtr TransformArray(std::initializer_list<ScriptingObjectPtr> elements)
    {
        ScriptingArrayPtr array = m_Runtime.NewArray(m_Runtime.EngineClass("Transform"), sizeof(void*), int32_t(elements.size()));
        int index = 0;
        for (ScriptingObjectPtr element : elements)
            SetScriptingArrayElementObject(array, index++, element);
        return array;
    }

    FakeScriptingRuntime m_Runtime;
    GameObject* m_GameObject = nullptr;
    SkinnedMeshRenderer* m_Renderer = nullptr;
    ScriptingObjectPtr m_Self = nullptr;
    std::vector<GameObject*> m_Bones;
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(SkinnedMeshRendererBindings, BonesGoInAsInstanceIDsAndComeBackAsWrappersWithNullForTheGone)
{
    auto setBones = SkinnedMeshRendererCall<void(ScriptingObjectPtr, ScriptingArrayPtr)>("set_bones");
    auto getBones = SkinnedMeshRendererCall<ScriptingArrayPtr(ScriptingObjectPtr)>("get_bones");
    Transform& hip = MakeBone("Hip");
    Transform& knee = MakeBone("Knee");
    ScriptingObjectPtr hipWrapper = m_Runtime.WrapperOf(hip);
    ScriptingObjectPtr kneeWrapper = m_Runtime.WrapperOf(knee);
    // Live, null, destroyed, live: the two unusable elements sit between good ones, so a setter
    // that dropped them would move the knee from slot 3 to slot 1.
    setBones(m_Self, TransformArray({hipWrapper, nullptr, m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("Transform")), kneeWrapper}));
    // Null and destroyed elements both become ID 0 and keep their slots. The extra parentheses
    // around the expected vector stop the macro from splitting it at the commas.
    EXPECT_EQ(std::vector<int32_t>(m_Renderer->GetBones().begin(), m_Renderer->GetBones().end()),
        (std::vector<int32_t> {hip.GetInstanceID(), 0, 0, knee.GetInstanceID()}));
    ScriptingArrayPtr bones = getBones(m_Self);
    ASSERT_EQ(GetScriptingArrayLength(bones), 4);
    EXPECT_EQ(GetScriptingArrayElementObject(bones, 0), hipWrapper);
    EXPECT_EQ(GetScriptingArrayElementObject(bones, 1), nullptr);
    // The destroyed wrapper does not come back: its slot held ID 0, so it reads as plain null.
    EXPECT_EQ(GetScriptingArrayElementObject(bones, 2), nullptr);
    EXPECT_EQ(GetScriptingArrayElementObject(bones, 3), kneeWrapper);

    setBones(m_Self, nullptr);
    EXPECT_TRUE(m_Renderer->GetBones().empty()) << "null empties the bones";
    EXPECT_EQ(GetScriptingArrayLength(getBones(m_Self)), 0);
    // Puts one bone in first; the list is already empty after the null call, so otherwise the
    // empty array would prove nothing.
    setBones(m_Self, TransformArray({kneeWrapper}));
    setBones(m_Self, TransformArray({}));
    EXPECT_TRUE(m_Renderer->GetBones().empty());

    auto setRoot = SkinnedMeshRendererCall<SkinnedMeshRendererObjectSetter>("set_rootBone");
    // The bone list is empty at this point, so the root bone is accepted without being one of the
    // bones.
    setRoot(m_Self, kneeWrapper);
    EXPECT_EQ(m_Renderer->GetRootBoneID(), knee.GetInstanceID());
    EXPECT_EQ(SkinnedMeshRendererCall<SkinnedMeshRendererObjectGetter>("get_rootBone")(m_Self), kneeWrapper);
    setRoot(m_Self, nullptr);
    EXPECT_EQ(SkinnedMeshRendererCall<SkinnedMeshRendererObjectGetter>("get_rootBone")(m_Self), nullptr);
}

TEST_F(SkinnedMeshRendererBindings, BlendShapeWeightsAnswerZeroOutsideTheChannelsAndBelowZero)
{
    auto getWeight = SkinnedMeshRendererCall<float(ScriptingObjectPtr, int32_t)>("GetBlendShapeWeight");
    auto setWeight = SkinnedMeshRendererCall<void(ScriptingObjectPtr, int32_t, float)>("SetBlendShapeWeight");
    Mesh& mesh = MakeMeshWithChannels(2);
    SkinnedMeshRendererCall<SkinnedMeshRendererObjectSetter>("set_sharedMesh")(m_Self, m_Runtime.WrapperOf(mesh));
    ASSERT_EQ(m_Renderer->GetBlendShapeChannelCount(), 2);
    EXPECT_EQ(SkinnedMeshRendererCall<SkinnedMeshRendererObjectGetter>("get_sharedMesh")(m_Self), m_Runtime.WrapperOf(mesh));

    setWeight(m_Self, 0, 30.0f);
    setWeight(m_Self, 1, 70.0f);
    ASSERT_EQ(m_Renderer->GetBlendShapeWeights().size(), 2u);
    // Two channels make 0 and 1 the valid indices, and 2 the first one past the end. The INT32
    // extremes would expose a range check that wraps or narrows the index.
    const struct
    {
        int32_t index;
        float weight;
    } reads[] = {{0, 30.0f}, {1, 70.0f}, {2, 0.0f}, {-1, 0.0f}, {INT32_MIN, 0.0f}, {INT32_MAX, 0.0f}};
    for (const auto& read : reads)
        EXPECT_EQ(getWeight(m_Self, read.index), read.weight) << read.index;

    // Unlike reads, which quietly answer zero, writes outside the channels log an error naming the
    // index and the size.
    for (int32_t index : {2, -1})
    {
        // A new capture for each index, so the message for 2 cannot satisfy the check for -1.
        LogCapture capture;
        setWeight(m_Self, index, 5.0f);
        EXPECT_TRUE(capture.Contains("Array index (" + std::to_string(index) + ") is out of bounds (size=2)")) << index;
    }
    // The last valid channel keeps its 70, so the rejected writes were not clamped onto it.
    EXPECT_EQ(getWeight(m_Self, 1), 70.0f);
}

TEST_F(SkinnedMeshRendererBindings, StoredFieldsFlagsBoundsAndTheMeshReadBackAsSet)
{
    auto setQuality = SkinnedMeshRendererCall<void(ScriptingObjectPtr, int32_t)>("set_quality");
    // The negative value shows that the setter neither clamps nor rejects.
    for (int32_t quality : {4, 3, -7})
    {
        setQuality(m_Self, quality);
        EXPECT_EQ(SkinnedMeshRendererCall<int32_t(ScriptingObjectPtr)>("get_quality")(m_Self), quality) << "stored unchanged";
    }
    auto setMotion = SkinnedMeshRendererCall<void(ScriptingObjectPtr, uint8_t)>("set_skinnedMotionVectors");
    auto getMotion = SkinnedMeshRendererCall<bool(ScriptingObjectPtr)>("get_skinnedMotionVectors");
    // Covers setting the same value twice as well as a change from off to on.
    for (uint8_t value : {0, 0, 1})
    {
        setMotion(m_Self, value);
        EXPECT_EQ(getMotion(m_Self), value != 0);
        // Switching the flag does not by itself create a previous-frame buffer.
        EXPECT_EQ(m_Renderer->GetPreviousSkinnedVertexBuffer(), nullptr);
    }
    SkinnedMeshRendererCall<void(ScriptingObjectPtr, uint8_t)>("set_updateWhenOffscreen")(m_Self, 1);
    EXPECT_TRUE(SkinnedMeshRendererCall<bool(ScriptingObjectPtr)>("get_updateWhenOffscreen")(m_Self));
    SkinnedMeshRendererCall<void(ScriptingObjectPtr, uint8_t)>("set_updateWhenOffscreen")(m_Self, 0);

    // All six numbers differ, so swapped components, or a center exchanged with the extent, would
    // show. The box travels by pointer both ways, and the getter writes into the caller's AABB.
    const AABB box(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.25f, 4.0f));
    SkinnedMeshRendererCall<void(ScriptingObjectPtr, const AABB*)>("INTERNAL_set_localBounds")(m_Self, &box);
    AABB read;
    SkinnedMeshRendererCall<void(ScriptingObjectPtr, AABB*)>("INTERNAL_get_localBounds")(m_Self, &read);
    EXPECT_EQ(read.m_Center, box.m_Center);
    EXPECT_EQ(read.m_Extent, box.m_Extent);

    Mesh& kept = MakeMeshWithChannels(0);
    SkinnedMeshRendererCall<SkinnedMeshRendererObjectSetter>("set_sharedMesh")(m_Self, m_Runtime.WrapperOf(kept));
    EXPECT_EQ(m_Renderer->GetMeshID(), kept.GetInstanceID());
    // A null mesh is a valid value here and clears the stored ID to 0.
    SkinnedMeshRendererCall<SkinnedMeshRendererObjectSetter>("set_sharedMesh")(m_Self, nullptr);
    EXPECT_EQ(m_Renderer->GetMeshID(), 0);
}

TEST_F(SkinnedMeshRendererBindings, AMissingReceiverOrBakeTargetRaisesAnEmptyNullReference)
{
    Mesh& target = MakeMeshWithChannels(0);
    ScriptingObjectPtr destroyed = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("SkinnedMeshRenderer"));
    ScriptingObjectPtr destroyedMesh = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("Mesh"));
    AABB bounds;
    auto bake = SkinnedMeshRendererCall<SkinnedMeshRendererObjectSetter>("BakeMesh");
    // Each row has one bad argument that matters: the first two bake from a live renderer into a
    // bad target, the third bakes into a live mesh from a destroyed renderer. The set_bones and
    // GetBlendShapeWeight rows pass a null array and index -1, which a live renderer accepts, so
    // the exception must come from the receiver. The lambdas capture locals by reference and run
    // before this scope ends.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"BakeMesh(null)", [&] { bake(m_Self, nullptr); }},
        {"BakeMesh(destroyed mesh)", [&] { bake(m_Self, destroyedMesh); }},
        {"BakeMesh on a destroyed renderer", [&] { bake(destroyed, m_Runtime.WrapperOf(target)); }},
        {"get_bones", [&] { SkinnedMeshRendererCall<ScriptingArrayPtr(ScriptingObjectPtr)>("get_bones")(destroyed); }},
        {"set_bones", [&] { SkinnedMeshRendererCall<void(ScriptingObjectPtr, ScriptingArrayPtr)>("set_bones")(destroyed, nullptr); }},
        {"GetBlendShapeWeight", [&] { SkinnedMeshRendererCall<float(ScriptingObjectPtr, int32_t)>("GetBlendShapeWeight")(destroyed, -1); }},
        {"INTERNAL_get_localBounds",
            [&] { SkinnedMeshRendererCall<void(ScriptingObjectPtr, AABB*)>("INTERNAL_get_localBounds")(nullptr, &bounds); }},
        {"get_sharedMesh", [&] { SkinnedMeshRendererCall<SkinnedMeshRendererObjectGetter>("get_sharedMesh")(destroyed); }},
    };
    for (const auto& call : calls)
    {
        SCOPED_TRACE(call.first);
        const auto raised = CatchManaged(call.second);
        // Fatal because the lines below dereference the result; a call that raises nothing ends
        // the test, and the trace above names the row.
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "NullReferenceException");
        EXPECT_EQ(raised->message, "");
    }
}
