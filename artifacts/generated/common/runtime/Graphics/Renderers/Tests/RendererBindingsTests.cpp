// The renderer family's native side, called the way the runtime calls it (found by registered
// name) with wrappers that hold the native object at byte 16: the names each registrar binds,
// the 16-bit sorting order and lightmap indices, material slots, the static-batch warning and
// placement, property-block copies, the mesh references and the GI hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbeBlending.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"

namespace
{
/// The names a registrar registers, in order, repeats kept.
std::vector<std::string> RendererRegisteredNames(void (*registrar)())
{
    std::vector<std::string> names;
    for (const CapturedRegistration& registration : CaptureRegistrations(registrar))
        names.push_back(registration.name);
    return names;
}

// A managed object as the bindings read it: two header words, then the native pointer.
struct RendererTestWrapper
{
    // Takes a void pointer, so the caller must first convert to the exact type the binding reads
    // back. That is why the tests cast components to Object* before wrapping them.
    explicit RendererTestWrapper(void* object) : native(object) {}
    // The managed object is this struct's own address, so the wrapper has to outlive each call
    // that receives it.
    ScriptingObjectPtr Get() { return reinterpret_cast<ScriptingObjectPtr>(this); }

    // Two pointers take 16 bytes on a 64-bit platform, which places `native` at byte 16.
    // Reordering or adding members ahead of it would make the bindings read the wrong word.
    void* header[2] = {nullptr, nullptr};
    void* native;
};

// Finds a binding by its full name in what the registrar registers. The signature cannot be
// deduced from the arguments, so each use spells it out. The null check is a non-fatal EXPECT
// because gtest's ASSERT macros need a function returning void; the failure message names the
// binding.
template<class Function>
Function* RendererBinding(void (*registrar)(), const std::string& fullName)
{
    Function* function = FindRegisteredBindingAs<Function>(registrar, fullName);
    EXPECT_NE(function, nullptr) << fullName;
    return function;
}

// Shorthand for the bindings of the Renderer class itself: "get_enabled" is looked up as
// "QueltEngine.Renderer::get_enabled". Names of other classes, RendererExtensions among them, go
// through RendererBinding.
template<class Function>
Function* RendererCall(const char* method)
{
    return RendererBinding<Function>(&RegisterRendererBindings, std::string("QueltEngine.Renderer::") + method);
}

using RendererIntGetter = int32_t(ScriptingObjectPtr);
using RendererIntSetter = void(ScriptingObjectPtr, int32_t);
using RendererObjectSetter = void(ScriptingObjectPtr, ScriptingObjectPtr);
using RendererVectorCall = void(ScriptingObjectPtr, Vector4f*);
using RendererMatrixCall = void(ScriptingObjectPtr, Matrix4x4f*);

// Gives each test a fresh GameObject with a transform, a mesh renderer and a mesh filter, and
// destroys it afterwards together with the objects made by MakeObject. Objects that a test creates
// in another way are its own to destroy.
class RendererBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first, because the components below are created by class name and looked up by
        // type record.
        EnsureAllClassesRegistered();
        // The name is part of the static-batch warning that a test below compares word for word.
        m_GameObject = &CreateGameObject("Lamp Post", {"Transform", "MeshRenderer", "MeshFilter"});
        m_Renderer = static_cast<MeshRenderer*>(FindComponentOfType(*m_GameObject, *MeshRenderer::GetClassTypeRecord()));
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use m_Renderer
        // without checking it again. TearDown still runs.
        ASSERT_NE(m_Renderer, nullptr);
    }

    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObject(object);
        DestroyObject(m_GameObject);
    }

    // The fixture owns the result and destroys it in TearDown, so a test must not destroy it as
    // well.
    Object& MakeObject(const TypeRecord* type)
    {
        Object* object = CreateObjectOfType(type);
        m_Objects.push_back(object);
        return *object;
    }

    GameObject* m_GameObject = nullptr;
    MeshRenderer* m_Renderer = nullptr;
    std::vector<Object*> m_Objects;
};
} // namespace

TEST(RendererBindings, EachRegistrarBindsItsClassesNamesOnceInOrder)
{
    const std::vector<std::string> renderer = {"get_enabled", "set_enabled", "get_isVisible", "get_shadowCastingMode",
        "set_shadowCastingMode", "get_receiveShadows", "set_receiveShadows", "get_motionVectorGenerationMode",
        "set_motionVectorGenerationMode", "get_lightProbeUsage", "set_lightProbeUsage", "get_reflectionProbeUsage",
        "set_reflectionProbeUsage", "get_allowOcclusionWhenDynamic", "set_allowOcclusionWhenDynamic",
        "get_lightProbeProxyVolumeOverride", "set_lightProbeProxyVolumeOverride", "get_probeAnchor", "set_probeAnchor",
        "get_lightmapIndex", "set_lightmapIndex", "get_realtimeLightmapIndex", "set_realtimeLightmapIndex",
        "INTERNAL_get_lightmapScaleOffset", "INTERNAL_set_lightmapScaleOffset", "INTERNAL_get_realtimeLightmapScaleOffset",
        "INTERNAL_set_realtimeLightmapScaleOffset", "get_sortingLayerID", "set_sortingLayerID", "get_sortingLayerName",
        "set_sortingLayerName", "get_sortingOrder", "set_sortingOrder", "get_sortingGroupID", "get_sortingGroupOrder",
        "get_staticBatchRootTransform", "set_staticBatchRootTransform", "get_staticBatchIndex", "SetStaticBatchInfo",
        "get_isPartOfStaticBatch", "INTERNAL_get_worldToLocalMatrix", "INTERNAL_get_localToWorldMatrix", "INTERNAL_get_bounds",
        "get_material", "set_material", "get_sharedMaterial", "set_sharedMaterial", "get_materials", "set_materials",
        "get_sharedMaterials", "set_sharedMaterials", "SetPropertyBlock", "GetPropertyBlock",
        "GetClosestReflectionProbesInternal"};
    std::vector<std::string> expected;
    for (const std::string& name : renderer)
        expected.push_back("QueltEngine.Renderer::" + name);
    // The GI hook belongs to another class but is bound by the same registrar, after the
    // renderer's own names.
    expected.push_back("QueltEngine.RendererExtensions::UpdateGIMaterialsForRenderer");
    const std::vector<std::string> filter = {"QueltEngine.MeshFilter::get_sharedMesh", "QueltEngine.MeshFilter::set_sharedMesh",
        "QueltEngine.MeshFilter::get_mesh", "QueltEngine.MeshFilter::set_mesh"};
    const std::vector<std::string> meshRenderer = {"QueltEngine.MeshRenderer::get_additionalVertexStreams",
        "QueltEngine.MeshRenderer::set_additionalVertexStreams"};
    // `names` is a reference, so the three vectors above must stay alive as long as this table.
    const struct
    {
        void (*registrar)();
        const std::vector<std::string>& names;
    } registrars[] = {{&RegisterRendererBindings, expected}, {&RegisterMeshFilterBindings, filter},
        {&RegisterMeshRendererBindings, meshRenderer}};
    for (const auto& row : registrars)
    {
        EXPECT_TRUE(RegistersExactlyOnce(row.registrar, row.names));
        // Compares the whole sequence, so two swapped names fail here even when each is bound
        // once. Adding a binding means adding its name at the matching place in the lists above.
        EXPECT_EQ(RendererRegisteredNames(row.registrar), row.names) << "in the classes' order";
    }
}

TEST_F(RendererBindingsTest, SortingOrderAndLightmapIndicesKeepSixteenBits)
{
    // The cast to Object* matters: the wrapper stores a void pointer, and a derived pointer may
    // differ in address from its Object base.
    RendererTestWrapper self(static_cast<Object*>(m_Renderer));
    auto getOrder = RendererCall<RendererIntGetter>("get_sortingOrder");
    auto setOrder = RendererCall<RendererIntSetter>("set_sortingOrder");
    // Given orders wrap to a signed 16-bit value: 40000 - 65536 = -25536, -40000 + 65536 = 25536,
    // and 65536 becomes 0. The two limits, -32768 and 32767, are kept as they are.
    const struct
    {
        int32_t given;
        int32_t stored;
    } orders[] = {{40000, -25536}, {-32768, -32768}, {32767, 32767}, {65536, 0}, {-40000, 25536}};
    // Moving the order by 32768 keeps the sequence when keys are compared as unsigned numbers:
    // -32768 gives 0, 0 gives 32768 and 32767 gives 65535. For the first row, -25536 gives 7232.
    for (const auto& order : orders)
    {
        setOrder(self.Get(), order.given);
        EXPECT_EQ(getOrder(self.Get()), order.stored) << order.given;
        // The key's low half is the order moved into unsigned range.
        EXPECT_EQ(m_Renderer->GetSortingKey() & 0xFFFFu, uint32_t(uint16_t(order.stored + 32768))) << order.given;
    }

    // `slot` is the position in m_LightmapIndex that the pair of bindings must reach: 0 for the
    // lightmap index, 1 for the realtime one.
    const struct
    {
        const char* get;
        const char* set;
        int32_t slot;
    } slots[] = {{"get_lightmapIndex", "set_lightmapIndex", 0}, {"get_realtimeLightmapIndex", "set_realtimeLightmapIndex", 1}};
    for (const auto& slot : slots)
    {
        auto get = RendererCall<RendererIntGetter>(slot.get);
        auto set = RendererCall<RendererIntSetter>(slot.set);
        // A reference into the renderer's data, so the checks below see the value after each set
        // without fetching it again.
        const uint16_t& stored = m_Renderer->GetRendererData().m_LightmapIndex[slot.slot];
        set(self.Get(), 7);
        EXPECT_EQ(stored, 7u);
        EXPECT_EQ(get(self.Get()), 7);
        set(self.Get(), -1);
        // -1 means no lightmap. It is stored as 0xFFFF and must read back as -1, not as 65535.
        EXPECT_EQ(stored, 0xFFFFu) << slot.set;
        EXPECT_EQ(get(self.Get()), -1) << slot.get;
        set(self.Get(), 65534);
        // The highest index that is still a real one. It comes back positive, so the getter does
        // not sign-extend as the sorting order does; 0xFFFF alone is turned into -1.
        EXPECT_EQ(get(self.Get()), 65534);
        // Opened just before the bad call, so the count below covers that call and not the sets
        // above.
        LogCapture capture;
        set(self.Get(), 70000);
        // Cutting 70000 to 16 bits would give 70000 - 65536 = 4464, a valid-looking index. The
        // expected 0xFFFF shows that the range is tested before the value is narrowed.
        EXPECT_EQ(stored, 0xFFFFu) << "a too large index stores none";
        EXPECT_EQ(capture.CountContaining("Lightmap index must be less than 65535"), 1u);
    }
    // The two slots are apart.
    RendererCall<RendererIntSetter>("set_lightmapIndex")(self.Get(), 3);
    // Both slots are set, to different values, before either is read, so a setter or getter that
    // used the other slot would show.
    RendererCall<RendererIntSetter>("set_realtimeLightmapIndex")(self.Get(), 9);
    EXPECT_EQ(RendererCall<RendererIntGetter>("get_lightmapIndex")(self.Get()), 3);
    EXPECT_EQ(RendererCall<RendererIntGetter>("get_realtimeLightmapIndex")(self.Get()), 9);
}

TEST_F(RendererBindingsTest, SettingOneMaterialMakesSlotZeroOrReplacesOnlyIt)
{
    RendererTestWrapper self(static_cast<Object*>(m_Renderer));
    Object& first = MakeObject(Material::GetClassTypeRecord());
    Object& second = MakeObject(Material::GetClassTypeRecord());
    Object& third = MakeObject(Material::GetClassTypeRecord());
    RendererTestWrapper firstWrapper(&first);
    // A wrapper that exists but holds no native object, as a script sees a destroyed material.
    // This is a different case from a null reference.
    RendererTestWrapper gone(nullptr);
    for (const char* setter : {"set_material", "set_sharedMaterial"})
    {
        auto set = RendererCall<RendererObjectSetter>(setter);
        // Each setter starts without slots, so the second pass does not profit from what the first
        // one left.
        m_Renderer->SetMaterialArray(nullptr, 0);
        set(self.Get(), firstWrapper.Get());
        ASSERT_EQ(m_Renderer->GetMaterialCount(), 1) << setter << " without slots";
        // Slots hold instance IDs rather than pointers, and 0 stands for an empty slot.
        EXPECT_EQ(m_Renderer->GetMaterial(0), first.GetInstanceID());

        // The same material sits in slots 0 and 2. After slot 0 is replaced, slot 2 must still
        // hold it, which would fail if the setter replaced by material instead of by slot.
        const int32_t three[] = {second.GetInstanceID(), third.GetInstanceID(), second.GetInstanceID()};
        m_Renderer->SetMaterialArray(three, 3);
        set(self.Get(), firstWrapper.Get());
        ASSERT_EQ(m_Renderer->GetMaterialCount(), 3) << setter;
        EXPECT_EQ(m_Renderer->GetMaterial(0), first.GetInstanceID());
        EXPECT_EQ(m_Renderer->GetMaterial(1), third.GetInstanceID());
        EXPECT_EQ(m_Renderer->GetMaterial(2), second.GetInstanceID());
        // Null, and a wrapper whose material is gone, both empty the slot.
        set(self.Get(), gone.Get());
        EXPECT_EQ(m_Renderer->GetMaterial(0), 0);
        set(self.Get(), firstWrapper.Get());
        set(self.Get(), nullptr);
        // The slot was filled again just before, so the 0 here comes from the null reference and
        // not from the gone wrapper earlier.
        EXPECT_EQ(m_Renderer->GetMaterial(0), 0);
        // Emptying slot 0 does not remove it: the count stays 3 and the other materials keep their
        // places.
        EXPECT_EQ(m_Renderer->GetMaterialCount(), 3);
    }
    m_Renderer->SetMaterialArray(nullptr, 0);
    EXPECT_EQ(RendererCall<ScriptingObjectPtr(ScriptingObjectPtr)>("get_sharedMaterial")(self.Get()), nullptr)
        << "no slot, no material";
}

TEST_F(RendererBindingsTest, ScaleOffsetOfAStaticallyBatchedRendererWarnsOnceAndIsStoredAllTheSame)
{
    RendererTestWrapper self(static_cast<Object*>(m_Renderer));
    auto setBatch = RendererCall<void(ScriptingObjectPtr, int32_t, int32_t)>("SetStaticBatchInfo");
    auto batched = RendererCall<bool(ScriptingObjectPtr)>("get_isPartOfStaticBatch");
    auto setStatic = RendererCall<void(ScriptingObjectPtr, const Vector4f*)>("INTERNAL_set_lightmapScaleOffset");
    auto getStatic = RendererCall<RendererVectorCall>("INTERNAL_get_lightmapScaleOffset");
    auto setRealtime = RendererCall<void(ScriptingObjectPtr, const Vector4f*)>("INTERNAL_set_realtimeLightmapScaleOffset");
    auto getRealtime = RendererCall<RendererVectorCall>("INTERNAL_get_realtimeLightmapScaleOffset");

    // The 16-bit range: 65537 sub-meshes from 65536 is the range (0, 1).
    setBatch(self.Get(), 65536, 65537);
    // Both numbers are cut to 16 bits: 65536 becomes 0 and 65537 becomes 1. The count is still
    // non-zero, so the renderer counts as batched.
    EXPECT_EQ(m_Renderer->GetStaticBatchInfo().firstSubMesh, 0u);
    EXPECT_EQ(m_Renderer->GetStaticBatchInfo().subMeshCount, 1u);
    EXPECT_TRUE(batched(self.Get()));

    // All four values are exact in binary, so the reads below can be compared with == and need no
    // tolerance.
    const Vector4f value(2.0f, 3.0f, 0.25f, 0.5f);
    const std::string warning = "The renderer Lamp Post is a part of a static batch. Setting the lightmap scale and offset will not "
                                "affect the rendering. The scale and offset is already burnt into the lightmapping UVs in the "
                                "static batch.";
    {
        // The inner scope ends this capture before the unbatched case further down opens its own.
        LogCapture capture;
        setStatic(self.Get(), &value);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        // Fatal, because the next lines index the first entry.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, warning);
        EXPECT_EQ(entries[0].type, kLogTypeWarning);
        EXPECT_EQ(entries[0].instanceID, m_Renderer->GetInstanceID()) << "the renderer is the entry's context";
        setRealtime(self.Get(), &value);
        // The same capture is still open, so the total staying at 1 means that the realtime setter
        // added nothing.
        EXPECT_EQ(capture.Entries().size(), 1u) << "the realtime slot warns of nothing";
    }
    Vector4f read;
    // The warning does not stop the store: the value set while batched is read back in full, from
    // both slots.
    getStatic(self.Get(), &read);
    EXPECT_TRUE(read.x == 2.0f && read.y == 3.0f && read.z == 0.25f && read.w == 0.5f);
    getRealtime(self.Get(), &read);
    EXPECT_TRUE(read.x == 2.0f && read.y == 3.0f && read.z == 0.25f && read.w == 0.5f);

    // A sub-mesh count of 0 takes the renderer out of its batch.
    setBatch(self.Get(), 0, 0);
    EXPECT_FALSE(batched(self.Get()));
    LogCapture capture;
    const Vector4f other(1.0f, 1.0f, 0.0f, 0.0f);
    setStatic(self.Get(), &other);
    EXPECT_EQ(capture.Entries().size(), 0u) << "an unbatched renderer warns of nothing";
    // `other` differs from the earlier value in each component, so the read cannot pass on what
    // was stored before.
    getStatic(self.Get(), &read);
    EXPECT_TRUE(read.x == 1.0f && read.y == 1.0f && read.z == 0.0f && read.w == 0.0f);
}

TEST_F(RendererBindingsTest, MatricesFollowTheTransformOrTheStaticBatchRoot)
{
    RendererTestWrapper self(static_cast<Object*>(m_Renderer));
    auto localToWorld = RendererCall<RendererMatrixCall>("INTERNAL_get_localToWorldMatrix");
    auto worldToLocal = RendererCall<RendererMatrixCall>("INTERNAL_get_worldToLocalMatrix");
    auto setRoot = RendererCall<RendererObjectSetter>("set_staticBatchRootTransform");
    auto setBatch = RendererCall<void(ScriptingObjectPtr, int32_t, int32_t)>("SetStaticBatchInfo");
    // Compares the 16 numbers exactly. The binding is expected to hand back the transform's own
    // matrix, so no rounding difference is allowed for.
    auto same = [](const Matrix4x4f& a, const Matrix4x4f& b) {
        for (int i = 0; i < 16; ++i)
            if (a.m_Data[i] != b.m_Data[i])
                return false;
        return true;
    };

    Transform& own = *m_GameObject->GetTransform();
    // The renderer's transform and the root get different positions, so each matrix read below
    // tells which of the two it came from.
    own.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    // Not owned by the fixture: the root is destroyed further down, as a step of the test.
    GameObject& rootObject = CreateGameObject("Batch Root", {"Transform"});
    Transform& root = *rootObject.GetTransform();
    root.SetPosition(Vector3f(-4.0f, 0.0f, 8.0f));
    RendererTestWrapper rootWrapper(static_cast<Object*>(&root));

    Matrix4x4f read;
    localToWorld(self.Get(), &read);
    EXPECT_TRUE(same(read, own.GetLocalToWorldMatrix())) << "not batched: the renderer's own transform";
    worldToLocal(self.Get(), &read);
    EXPECT_TRUE(same(read, own.GetWorldToLocalMatrix()));

    setRoot(self.Get(), rootWrapper.Get());
    // The root is kept as an instance ID. That is how a destroyed root can later be noticed
    // without following a dead pointer.
    EXPECT_EQ(m_Renderer->GetStaticBatchRoot(), root.GetInstanceID());
    localToWorld(self.Get(), &read);
    EXPECT_TRUE(same(read, own.GetLocalToWorldMatrix())) << "a root alone changes nothing while not batched";

    m_Renderer->SetMaterialCount(1);
    // One sub-mesh from 0 makes the renderer batched. With the root already set, both conditions
    // now hold and the matrices switch to the root's.
    setBatch(self.Get(), 0, 1);
    localToWorld(self.Get(), &read);
    EXPECT_TRUE(same(read, root.GetLocalToWorldMatrix())) << "batched: the root's matrix";
    worldToLocal(self.Get(), &read);
    EXPECT_TRUE(same(read, root.GetWorldToLocalMatrix()));

    // The renderer stays batched and keeps a root that no longer resolves. It must not fall back
    // to its own transform, which still stands at (1, 2, 3) and would give a different matrix.
    DestroyObject(&rootObject);
    localToWorld(self.Get(), &read);
    EXPECT_TRUE(same(read, Matrix4x4f::identity)) << "batched with its root gone: the identity";
    worldToLocal(self.Get(), &read);
    EXPECT_TRUE(same(read, Matrix4x4f::identity));
    // A null root is accepted and stored as ID 0.
    setRoot(self.Get(), nullptr);
    EXPECT_EQ(m_Renderer->GetStaticBatchRoot(), 0);
}

TEST_F(RendererBindingsTest, BoundsOfARendererWithoutExtentAreTheZeroBox)
{
    RendererTestWrapper self(static_cast<Object*>(m_Renderer));
    // Away from the origin, so a box placed at the transform's position would be seen: the
    // expected center is (0, 0, 0), not (5, 6, 7).
    m_GameObject->GetTransform()->SetPosition(Vector3f(5.0f, 6.0f, 7.0f));
    // Starts with ones, so the zeros below must have been written by the binding.
    AABB bounds(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f));
    RendererCall<void(ScriptingObjectPtr, AABB*)>("INTERNAL_get_bounds")(self.Get(), &bounds);
    EXPECT_TRUE(bounds.m_Center == Vector3f(0.0f, 0.0f, 0.0f) && bounds.m_Extent == Vector3f(0.0f, 0.0f, 0.0f))
        << "a renderer without a mesh has no extent";
}

TEST_F(RendererBindingsTest, PropertyBlocksAreCopiedBothWaysAndANullBlockDropsTheRenderersOwn)
{
    RendererTestWrapper self(static_cast<Object*>(m_Renderer));
    auto setBlock = RendererCall<RendererObjectSetter>("SetPropertyBlock");
    auto getBlock = RendererCall<RendererObjectSetter>("GetPropertyBlock");

    ShaderParameterSheet source(kMemShader);
    source.SetFloat(11, 0.5f);
    source.SetVector(12, Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    // A property block's wrapper holds the sheet directly, so there is no cast to Object* here.
    RendererTestWrapper sourceBlock(&source);
    setBlock(self.Get(), sourceBlock.Get());
    const ShaderParameterSheet* kept = m_Renderer->GetPropertyBlock();
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, &source) << "the renderer keeps its own copy";
    // Two properties were set, one float and one vector.
    EXPECT_EQ(kept->GetCount(), 2);
    // Brings the source's hash up to date for the comparison. The kept copy's hash is read as it
    // is, without computing it here.
    source.ComputeHash();
    EXPECT_EQ(kept->GetHash(), source.GetHash()) << "the block's hash was brought up to date before the copy";

    // Changing the block afterwards leaves the renderer's copy alone.
    source.SetFloat(13, 2.0f);
    // The source now has three properties. A count still at 2 shows that the renderer shares no
    // storage with it.
    EXPECT_EQ(m_Renderer->GetPropertyBlock()->GetCount(), 2);

    ShaderParameterSheet dest(kMemShader);
    // A property the renderer's block does not have. If the get merged instead of replacing, the
    // count below would be 3 rather than 2.
    dest.SetFloat(20, 9.0f);
    RendererTestWrapper destBlock(&dest);
    getBlock(self.Get(), destBlock.Get());
    EXPECT_EQ(dest.GetCount(), 2) << "the destination became a copy of the renderer's block";
    dest.ComputeHash();
    EXPECT_EQ(dest.GetHash(), m_Renderer->GetPropertyBlock()->GetHash());

    // A block without a sheet, like null, drops the renderer's block; the destination then comes
    // back empty.
    RendererTestWrapper released(nullptr);
    setBlock(self.Get(), released.Get());
    EXPECT_EQ(m_Renderer->GetPropertyBlock(), nullptr);
    // Gives the renderer a block again, so that the null reference has something to drop.
    setBlock(self.Get(), sourceBlock.Get());
    setBlock(self.Get(), nullptr);
    EXPECT_EQ(m_Renderer->GetPropertyBlock(), nullptr);
    getBlock(self.Get(), destBlock.Get());
    // The destination still held the two properties copied earlier, so 0 shows that a renderer
    // without a block clears it and does not leave it alone.
    EXPECT_EQ(dest.GetCount(), 0);
}

TEST_F(RendererBindingsTest, MeshReferencesReachTheMeshRendererAndAGoneMeshStoresNone)
{
    RendererTestWrapper self(static_cast<Object*>(m_Renderer));
    // The filter sits on the same GameObject as m_Renderer, which is how a mesh set on the one
    // reaches the other.
    MeshFilter* filter = static_cast<MeshFilter*>(FindComponentOfType(*m_GameObject, *MeshFilter::GetClassTypeRecord()));
    ASSERT_NE(filter, nullptr);
    RendererTestWrapper filterWrapper(static_cast<Object*>(filter));
    Object& mesh = MakeObject(Mesh::GetClassTypeRecord());
    Object& other = MakeObject(Mesh::GetClassTypeRecord());
    RendererTestWrapper meshWrapper(&mesh);
    RendererTestWrapper otherWrapper(&other);
    RendererTestWrapper gone(nullptr);

    // Both setters must do the same: store the mesh in the filter and pass it on to the renderer.
    for (const char* setter : {"set_sharedMesh", "set_mesh"})
    {
        auto set = RendererBinding<RendererObjectSetter>(&RegisterMeshFilterBindings, std::string("QueltEngine.MeshFilter::") + setter);
        set(filterWrapper.Get(), meshWrapper.Get());
        EXPECT_EQ(filter->GetSharedMesh(), mesh.GetInstanceID()) << setter;
        EXPECT_EQ(m_Renderer->GetCachedMeshID(), mesh.GetInstanceID()) << setter << " hands the mesh to the renderer";
        set(filterWrapper.Get(), gone.Get());
        // A mesh was set just before, so the zeros show that a gone one really clears both places,
        // the filter and the renderer's cached ID.
        EXPECT_EQ(filter->GetSharedMesh(), 0) << setter;
        EXPECT_EQ(m_Renderer->GetCachedMeshID(), 0) << setter;
    }

    auto setStreams = RendererBinding<RendererObjectSetter>(&RegisterMeshRendererBindings,
        "QueltEngine.MeshRenderer::set_additionalVertexStreams");
    // The streams take a different mesh from the filter's, so a mix-up of the two references would
    // show.
    setStreams(self.Get(), otherWrapper.Get());
    EXPECT_EQ(m_Renderer->GetAdditionalVertexStreamsID(), other.GetInstanceID());
    setStreams(self.Get(), gone.Get());
    EXPECT_EQ(m_Renderer->GetAdditionalVertexStreamsID(), 0);
}

namespace
{
// A GI runtime that notes the IDs it is asked to update, in order, and does nothing else.
class RendererTestGIManager : public GIRuntimeManager
{
public:
    bool IsModulePresent() const override { return true; }
    void UpdateGIMaterialsForRenderer(int32_t rendererInstanceID) override { updated.push_back(rendererInstanceID); }

    std::vector<int32_t> updated;
};
} // namespace

TEST_F(RendererBindingsTest, TheGIHookAsksThePublishedGIRuntimeByTheRenderersID)
{
    auto update = RendererBinding<void(ScriptingObjectPtr)>(&RegisterRendererBindings,
        "QueltEngine.RendererExtensions::UpdateGIMaterialsForRenderer");
    RendererTestWrapper self(static_cast<Object*>(m_Renderer));
    // Without a GI runtime the call does nothing.
    update(self.Get());
    // A null renderer raises nothing here, unlike the other bindings tested with a missing
    // renderer below.
    update(nullptr);

    RendererTestGIManager manager;
    // Publishes a pointer to a local object. It has to be withdrawn before `manager` goes out of
    // scope, or later calls would reach a dead object.
    SetGIRuntimeManager(&manager);
    update(self.Get());
    update(nullptr);
    SetGIRuntimeManager(nullptr);
    // The null renderer is passed on as ID 0 and not skipped. The exact list also shows that the
    // two calls made before publishing were not kept for later.
    EXPECT_EQ(manager.updated, (std::vector<int32_t>{m_Renderer->GetInstanceID(), 0}));
}

namespace
{
// The same calls on the fake runtime, for what reaches the runtime: raises, arrays, lists and
// the wrappers of stored references.
class RendererBindingsOnFakeRuntimeTest : public RendererBindingsTest
{
protected:
    // The renderer's wrapper as the fake runtime makes it, used where the plain wrapper above is
    // not enough because the binding raises or returns managed objects.
    ScriptingObjectPtr Self() { return m_Runtime.WrapperOf(*m_Renderer); }

    // A member, so it is built before SetUp and destroyed after TearDown: the runtime is there
    // during the whole life of the test objects.
    FakeScriptingRuntime m_Runtime;
};

// Checks one caught exception against its class and message. The failed ASSERT leaves this helper
// before the empty optional is read, but the calling test goes on with its next case.
void ExpectRendererRaised(const std::optional<FakeManagedException>& raised, const char* className, const char* message,
    const std::string& what)
{
    ASSERT_TRUE(raised.has_value()) << what;
    EXPECT_EQ(raised->nameSpace, "System") << what;
    EXPECT_EQ(raised->className, className) << what;
    EXPECT_EQ(raised->message, message) << what;
}
} // namespace

TEST_F(RendererBindingsOnFakeRuntimeTest, AMissingRendererRaisesAnEmptyNullReferenceAfterTheArgumentChecks)
{
    MeshFilter* filter = static_cast<MeshFilter*>(FindComponentOfType(*m_GameObject, *MeshFilter::GetClassTypeRecord()));
    ASSERT_NE(filter, nullptr);
    // The two ways a renderer can be missing: no reference at all, and a wrapper whose native
    // object is destroyed. Both must raise the same exception.
    const ScriptingObjectPtr missing[] = {nullptr, m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("MeshRenderer"))};
    ScriptingClassPtr recordClass = m_Runtime.Class("QueltEngine.Rendering", "ReflectionProbeBlendInfo");
    // Given two items, so that a call which emptied or filled it before noticing the missing
    // renderer is caught by the size check at the end.
    ScriptingObjectPtr list = m_Runtime.NewList(recordClass, GetScriptingArrayElementSize(recordClass), 2, 2);
    ScriptingObjectPtr materialWrapper = m_Runtime.WrapperOf(MakeObject(Material::GetClassTypeRecord()));
    ScriptingArrayPtr materials = m_Runtime.NewArray(m_Runtime.EngineClass("Material"), sizeof(ScriptingObjectPtr), 1);
    // A block wrapper without a sheet, for the argument checks further down.
    ScriptingObjectPtr detachedBlock = m_Runtime.NewWrapper(m_Runtime.EngineClass("MaterialPropertyBlock"), nullptr);
    ShaderParameterSheet sheet(kMemShader);
    ScriptingObjectPtr block = m_Runtime.NewWrapper(m_Runtime.EngineClass("MaterialPropertyBlock"), &sheet);
    for (ScriptingObjectPtr self : missing)
    {
        const std::string which = self == nullptr ? "null renderer: " : "destroyed renderer: ";
        // Each call gets arguments that are valid by themselves, so the missing renderer is the
        // one thing left to raise for. The functions capture by reference and run within the same
        // pass of the loop.
        const struct
        {
            const char* call;
            std::function<void()> run;
        } calls[] = {
            {"get_sortingOrder", [&] { RendererCall<RendererIntGetter>("get_sortingOrder")(self); }},
            {"set_lightmapIndex", [&] { RendererCall<RendererIntSetter>("set_lightmapIndex")(self, 2); }},
            {"INTERNAL_get_bounds", [&] { AABB bounds; RendererCall<void(ScriptingObjectPtr, AABB*)>("INTERNAL_get_bounds")(self, &bounds); }},
            {"get_sharedMaterials", [&] { RendererCall<ScriptingArrayPtr(ScriptingObjectPtr)>("get_sharedMaterials")(self); }},
            {"set_sharedMaterials", [&] { RendererCall<void(ScriptingObjectPtr, ScriptingArrayPtr)>("set_sharedMaterials")(self, materials); }},
            {"set_material", [&] { RendererCall<RendererObjectSetter>("set_material")(self, materialWrapper); }},
            {"SetPropertyBlock", [&] { RendererCall<RendererObjectSetter>("SetPropertyBlock")(self, block); }},
            {"GetPropertyBlock", [&] { RendererCall<RendererObjectSetter>("GetPropertyBlock")(self, block); }},
            {"GetClosestReflectionProbesInternal",
                [&] { RendererCall<RendererObjectSetter>("GetClosestReflectionProbesInternal")(self, list); }},
            {"set_additionalVertexStreams",
                [&] {
                    // Null is a valid value for the streams, so it does not raise on its own
                    // account.
                    RendererBinding<RendererObjectSetter>(&RegisterMeshRendererBindings,
                        "QueltEngine.MeshRenderer::set_additionalVertexStreams")(self, nullptr);
                }},
            {"MeshFilter.get_sharedMesh",
                [&] {
                    // This binding belongs to the mesh filter, so the destroyed case needs a
                    // destroyed filter's wrapper in place of `self`.
                    RendererBinding<ScriptingObjectPtr(ScriptingObjectPtr)>(&RegisterMeshFilterBindings,
                        "QueltEngine.MeshFilter::get_sharedMesh")(self == nullptr ? nullptr
                                                                                    : m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("MeshFilter")));
                }},
        };
        // The expected message is empty: the exception carries no text when the object itself is
        // missing, unlike the argument errors below.
        for (const auto& call : calls)
            ExpectRendererRaised(CatchManaged(call.run), "NullReferenceException", "", which + call.call);

        // A bad argument is reported before the missing renderer.
        auto getBlock = RendererCall<RendererObjectSetter>("GetPropertyBlock");
        // Both the renderer and the argument are missing here, so the message tells which was
        // looked at first.
        ExpectRendererRaised(CatchManaged([&] { getBlock(self, nullptr); }), "NullReferenceException", "dest property block is null",
            which + "GetPropertyBlock(null)");
        // For GetPropertyBlock a wrapper without a sheet counts as null and raises, since there is
        // nothing to copy into. SetPropertyBlock takes the same wrapper as a request to drop the
        // renderer's block.
        ExpectRendererRaised(CatchManaged([&] { getBlock(self, detachedBlock); }), "NullReferenceException",
            "dest property block is null", which + "GetPropertyBlock of a detached block");
        for (const char* setter : {"set_materials", "set_sharedMaterials"})
            ExpectRendererRaised(CatchManaged([&] { RendererCall<void(ScriptingObjectPtr, ScriptingArrayPtr)>(setter)(self, nullptr); }),
                "NullReferenceException", "material array is null", which + setter + "(null)");
    }
    EXPECT_EQ(m_Runtime.ListSize(list), 2) << "the list of a refused call is untouched";

    // On a live renderer a null array changes nothing.
    m_Renderer->SetMaterialCount(2);
    ExpectRendererRaised(CatchManaged([&] { RendererCall<void(ScriptingObjectPtr, ScriptingArrayPtr)>("set_materials")(Self(), nullptr); }),
        "NullReferenceException", "material array is null", "set_materials(null) on a live renderer");
    // Two slots before and two after: the array is checked before the slots are resized.
    EXPECT_EQ(m_Renderer->GetMaterialCount(), 2);
}

TEST_F(RendererBindingsOnFakeRuntimeTest, MaterialArraysGoInAsInstanceIDsAndComeOutAsTheirWrappers)
{
    Object& first = MakeObject(Material::GetClassTypeRecord());
    Object& second = MakeObject(Material::GetClassTypeRecord());
    ScriptingClassPtr materialClass = m_Runtime.EngineClass("Material");
    // Four elements, of which element 1 is left null. With the destroyed one in place 2, the array
    // holds both kinds of empty entry between two live materials.
    ScriptingArrayPtr given = m_Runtime.NewArray(materialClass, sizeof(ScriptingObjectPtr), 4);
    SetScriptingArrayElementObject(given, 0, m_Runtime.WrapperOf(first));
    SetScriptingArrayElementObject(given, 2, m_Runtime.DestroyedWrapper(materialClass));
    SetScriptingArrayElementObject(given, 3, m_Runtime.WrapperOf(second));
    for (const char* setter : {"set_materials", "set_sharedMaterials"})
    {
        // Clears the slots, so the second setter cannot pass on what the first one stored.
        m_Renderer->SetMaterialArray(nullptr, 0);
        RendererCall<void(ScriptingObjectPtr, ScriptingArrayPtr)>(setter)(Self(), given);
        // Empty entries keep their place. If they were skipped, the count would be 2 and `second`
        // would land in slot 1.
        ASSERT_EQ(m_Renderer->GetMaterialCount(), 4) << setter;
        EXPECT_EQ(m_Renderer->GetMaterial(0), first.GetInstanceID()) << setter;
        EXPECT_EQ(m_Renderer->GetMaterial(1), 0) << setter << ": a null element";
        EXPECT_EQ(m_Renderer->GetMaterial(2), 0) << setter << ": an element whose material is gone";
        EXPECT_EQ(m_Renderer->GetMaterial(3), second.GetInstanceID()) << setter;
    }

    ScriptingArrayPtr read = RendererCall<ScriptingArrayPtr(ScriptingObjectPtr)>("get_sharedMaterials")(Self());
    ASSERT_EQ(GetScriptingArrayLength(read), 4);
    // Compares pointers: reading a material must give the wrapper the runtime already has for it,
    // not a new one.
    EXPECT_EQ(GetScriptingArrayElementObject(read, 0), m_Runtime.WrapperOf(first));
    EXPECT_EQ(GetScriptingArrayElementObject(read, 1), nullptr);
    // The destroyed wrapper does not come back. Its slot holds 0, as for a plain null, so both are
    // read as null.
    EXPECT_EQ(GetScriptingArrayElementObject(read, 2), nullptr);
    EXPECT_EQ(GetScriptingArrayElementObject(read, 3), m_Runtime.WrapperOf(second));
    // The single shared material is the one in slot 0.
    EXPECT_EQ(RendererCall<ScriptingObjectPtr(ScriptingObjectPtr)>("get_sharedMaterial")(Self()), m_Runtime.WrapperOf(first));

    // An empty array empties the slots.
    RendererCall<void(ScriptingObjectPtr, ScriptingArrayPtr)>("set_sharedMaterials")(Self(),
        m_Runtime.NewArray(materialClass, sizeof(ScriptingObjectPtr), 0));
    EXPECT_EQ(m_Renderer->GetMaterialCount(), 0);
    // Without slots the getter gives an array of length 0, not null.
    EXPECT_EQ(GetScriptingArrayLength(RendererCall<ScriptingArrayPtr(ScriptingObjectPtr)>("get_sharedMaterials")(Self())), 0);
    EXPECT_EQ(RendererCall<ScriptingObjectPtr(ScriptingObjectPtr)>("get_sharedMaterial")(Self()), nullptr);
}

TEST_F(RendererBindingsOnFakeRuntimeTest, StoredReferencesComeBackAsWrappersAndGoneOnesAsNull)
{
    GameObject& anchorObject = CreateGameObject("Anchor", {"Transform"});
    Transform& anchor = *anchorObject.GetTransform();
    ScriptingObjectPtr anchorWrapper = m_Runtime.WrapperOf(anchor);
    // The proxy volume override refers to a GameObject, while the other two references are to a
    // Transform.
    ScriptingObjectPtr volumeWrapper = m_Runtime.WrapperOf(anchorObject);
    const struct
    {
        const char* get;
        const char* set;
        ScriptingObjectPtr value;
    } references[] = {
        {"get_probeAnchor", "set_probeAnchor", anchorWrapper},
        {"get_lightProbeProxyVolumeOverride", "set_lightProbeProxyVolumeOverride", volumeWrapper},
        {"get_staticBatchRootTransform", "set_staticBatchRootTransform", anchorWrapper},
    };
    for (const auto& reference : references)
    {
        auto get = RendererCall<ScriptingObjectPtr(ScriptingObjectPtr)>(reference.get);
        // Without a reference set, the getter gives null and does not raise.
        EXPECT_EQ(get(Self()), nullptr) << reference.get << " before any";
        RendererCall<RendererObjectSetter>(reference.set)(Self(), reference.value);
        // Checked by identity: the wrapper given to the setter is the one that comes back.
        EXPECT_EQ(get(Self()), reference.value) << reference.get;
    }
    Object& mesh = MakeObject(Mesh::GetClassTypeRecord());
    ScriptingObjectPtr meshWrapper = m_Runtime.WrapperOf(mesh);
    MeshFilter* filter = static_cast<MeshFilter*>(FindComponentOfType(*m_GameObject, *MeshFilter::GetClassTypeRecord()));
    ScriptingObjectPtr filterWrapper = m_Runtime.WrapperOf(*filter);
    // The same mesh goes into the filter here and into the renderer's additional streams below;
    // each getter resolves its own stored reference.
    RendererBinding<RendererObjectSetter>(&RegisterMeshFilterBindings, "QueltEngine.MeshFilter::set_sharedMesh")(filterWrapper, meshWrapper);
    EXPECT_EQ(RendererBinding<ScriptingObjectPtr(ScriptingObjectPtr)>(&RegisterMeshFilterBindings,
                  "QueltEngine.MeshFilter::get_sharedMesh")(filterWrapper),
        meshWrapper);
    RendererBinding<RendererObjectSetter>(&RegisterMeshRendererBindings, "QueltEngine.MeshRenderer::set_additionalVertexStreams")(Self(),
        meshWrapper);
    EXPECT_EQ(RendererBinding<ScriptingObjectPtr(ScriptingObjectPtr)>(&RegisterMeshRendererBindings,
                  "QueltEngine.MeshRenderer::get_additionalVertexStreams")(Self()),
        meshWrapper);

    // Takes the Transform with it, so all three references go stale in one step. They were not set
    // to null, so the getters have to find out by themselves that the object is gone.
    DestroyObject(&anchorObject);
    for (const auto& reference : references)
        EXPECT_EQ(RendererCall<ScriptingObjectPtr(ScriptingObjectPtr)>(reference.get)(Self()), nullptr) << reference.get << " once gone";
}

TEST_F(RendererBindingsOnFakeRuntimeTest, TheClosestReflectionProbesEmptyTheListAndAdvanceItsVersion)
{
    auto closest = RendererCall<RendererObjectSetter>("GetClosestReflectionProbesInternal");
    ScriptingClassPtr recordClass = m_Runtime.Class("QueltEngine.Rendering", "ReflectionProbeBlendInfo");
    // Size 0 matters as much as 3: the version must advance even when the list was empty already
    // and its contents do not change.
    for (int32_t size : {0, 3})
    {
        ScriptingObjectPtr list = m_Runtime.NewList(recordClass, GetScriptingArrayElementSize(recordClass), 4, size);
        const int32_t version = m_Runtime.ListVersion(list);
        closest(Self(), list);
        EXPECT_EQ(m_Runtime.ListSize(list), 0) << "no probe exists";
        // One step per call, however many items were removed.
        EXPECT_EQ(m_Runtime.ListVersion(list), version + 1) << "enumerators see the change";
    }
    // On a live renderer a null list raises nothing, unlike the null material arrays and the null
    // destination block above.
    EXPECT_FALSE(CatchManaged([&] { closest(Self(), nullptr); }).has_value()) << "a null list is left alone";
}

TEST_F(RendererBindingsOnFakeRuntimeTest, TheClosestReflectionProbesFillTheListWithTheProbesWrappersAndWeights)
{
    // Read before the manager is created, so the end of the test destroys it only if none existed
    // before.
    const bool ownsManager = GetReflectionProbes() == nullptr;
    CreateReflectionProbes();
    // Two probes over the renderer; the more important one comes first whatever the overlap.
    std::vector<GameObject*> probeObjects;
    // The renderer stays at the origin. The probe of importance 1 is centered on it and the one of
    // importance 2 stands at x = 1. With a box size of 4 they span -2 to 2 and -1 to 3 in x, so
    // both contain the renderer.
    for (int16_t importance : {1, 2})
    {
        GameObject& probeObject = CreateGameObject("Probe", {"Transform", "ReflectionProbe"});
        probeObject.GetTransform()->SetPosition(Vector3f(float(importance) - 1.0f, 0.0f, 0.0f));
        auto* probe = static_cast<ReflectionProbe*>(FindComponentOfType(probeObject, *ReflectionProbe::GetClassTypeRecord()));
        ASSERT_NE(probe, nullptr);
        probe->GetSettings().m_BoxSize = Vector3f(4.0f, 4.0f, 4.0f);
        probe->GetSettings().m_Importance = importance;
        probeObjects.push_back(&probeObject);
    }
    // The expected records come from the native search with the renderer's own box. What is tested
    // is the way they are carried into the list, not the weights as such.
    dynamic_array<ReflectionProbeBlendInfo> expected(kMemTempAlloc);
    GetReflectionProbes()->GetClosestProbes(m_Renderer->GetWorldAABB(), nullptr, kReflectionProbeUsageBlend, expected);
    ASSERT_EQ(expected.size(), 2u);
    // The probe of importance 2 was made second, hence index 1, and is expected first although the
    // other is centered on the renderer.
    EXPECT_EQ(expected[0].probe->GetGameObjectPtr(), probeObjects[1]);

    // Mirrors the managed record: a wrapper pointer, then the weight. The field order must match
    // it, because the list's items are read through this struct.
    struct ScriptBlendInfo
    {
        ScriptingObjectPtr probe;
        float weight;
    };
    auto closest = RendererCall<RendererObjectSetter>("GetClosestReflectionProbesInternal");
    ScriptingClassPtr recordClass = m_Runtime.Class("QueltEngine.Rendering", "ReflectionProbeBlendInfo");
    // On a 64-bit platform the struct is 16 bytes: 8 for the pointer, 4 for the weight and 4 of
    // padding. A different element size would shift the second record, so this is fatal.
    ASSERT_EQ(GetScriptingArrayElementSize(recordClass), int(sizeof(ScriptBlendInfo)));
    // Starts with one item, fewer than the two probes, so the binding has to enlarge the list and
    // write over the old item.
    ScriptingObjectPtr list = m_Runtime.NewList(recordClass, int32_t(sizeof(ScriptBlendInfo)), 1, 1);
    closest(Self(), list);
    ASSERT_EQ(m_Runtime.ListSize(list), 2) << "the list grows to hold both probes";
    for (uint32_t i = 0; i < 2; ++i)
    {
        // The items are fetched from the list after the call, since growing may have given it
        // another array.
        const auto* record =
            static_cast<const ScriptBlendInfo*>(GetScriptingArrayElementPtr(m_Runtime.ListItems(list), int(i), sizeof(ScriptBlendInfo)));
        EXPECT_EQ(record->probe, m_Runtime.WrapperOf(*expected[i].probe)) << "record " << i;
        EXPECT_EQ(record->weight, expected[i].weight) << "record " << i;
    }

    // Usage Off leaves the script's list as it was.
    m_Renderer->SetReflectionProbeUsage(kReflectionProbeUsageOff);
    const int32_t version = m_Runtime.ListVersion(list);
    closest(Self(), list);
    EXPECT_EQ(m_Runtime.ListSize(list), 2);
    // An unchanged version sets this apart from finding no probe, where the list is emptied and
    // its version advances.
    EXPECT_EQ(m_Runtime.ListVersion(list), version);

    for (GameObject* probeObject : probeObjects)
        DestroyObject(probeObject);
    if (ownsManager)
        DestroyReflectionProbes();
}

TEST_F(RendererBindingsOnFakeRuntimeTest, TheSortingLayerNameIsTheDefaultOneForNullAndUnknownNames)
{
    auto getName = RendererCall<ScriptingStringPtr(ScriptingObjectPtr)>("get_sortingLayerName");
    auto setName = RendererCall<void(ScriptingObjectPtr, ScriptingStringPtr)>("set_sortingLayerName");
    EXPECT_EQ(m_Runtime.StringText(getName(Self())), "Default");
    setName(Self(), nullptr);
    EXPECT_EQ(m_Runtime.StringText(getName(Self())), "Default");
    // The default layer has ID 0, which a null name also leads to.
    EXPECT_EQ(RendererCall<RendererIntGetter>("get_sortingLayerID")(Self()), 0);
    // Opened after the name checks, so the single expected message belongs to the unknown ID
    // alone.
    LogCapture capture;
    RendererCall<RendererIntSetter>("set_sortingLayerID")(Self(), 5);
    EXPECT_EQ(capture.CountContaining("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list)."),
        1u);
    EXPECT_EQ(RendererCall<RendererIntGetter>("get_sortingLayerID")(Self()), 0) << "an unknown ID keeps the layer";
}
