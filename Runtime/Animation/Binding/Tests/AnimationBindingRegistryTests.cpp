// The binding registry on the real object model with the installed animation module: the handlers
// the engine's classes register (renderer materials and flags, the light, the line width), the
// built-in Animator attributes, per-class field tables from type trees, the GameObject's active
// state, and legacy material writes into a renderer's own material instances.
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animation/Binding/BuiltinAnimatorAttributes.h"
#include "Runtime/Animation/Binding/CurveBinding.h"
#include "Runtime/Animation/Binding/Tests/AnimatedFieldsTestComponent.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"
#include "Runtime/Animation/Hierarchy/Tests/SkeletonFixture.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/Lights/LightAnimatedProperties.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RendererAnimationBindings.h"
#include "Runtime/Rendering/Renderers/TrailRendererAnimationBinding.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"


namespace
{
// A handler that takes every attribute of its class, to see who decides.
class AcceptingHandler final : public CustomFloatPropertyBinding
{
public:
    // Accepts any attribute and either sort of curve, so the resulting customType shows which
    // registration was asked first. The number 77 proves that the attribute came from a handler
    // and is not a hash of the text.
    bool GenerateBinding(const char*, bool, uint32_t& attribute) const override
    {
        attribute = 77;
        return true;
    }
    // Not exercised by the registration test, which only creates bindings and never binds them to
    // an object.
    const TypeRecord* BindValue(Object&, uint32_t, CustomBoundCurve&) const override { return nullptr; }
};

// A binder of one attribute on any object of its class: it binds, typed float.
class FloatBinder final : public CustomFloatPropertyBinding
{
public:
    // Returning false declines the attribute, and the binding then keeps customType 0, as the
    // "m_Other" check shows. The attribute is written only on acceptance.
    bool GenerateBinding(const char* path, bool isPPtrCurve, uint32_t& attribute) const override
    {
        if (isPPtrCurve || std::strcmp(path, "m_Glow") != 0)
            return false;
        attribute = 5;
        return true;
    }
    // Leaves the attribute number in the curve and returns the value's type. A non-null type is
    // what marks the bind as successful. Target and handler index are not set here, yet the test
    // finds them in the bound curve.
    const TypeRecord* BindValue(Object&, uint32_t attribute, CustomBoundCurve& curve) const override
    {
        curve.attribute = attribute;
        return MessageParameterType(kFloatParameterID);
    }
};
} // namespace

// Runs each test on a freshly installed module with the engine classes' own bindings. The helpers
// list what they create in m_Objects, and TearDown destroys those objects while their classes are
// still initialised.
class AnimationBindingRegistryTest : public AnimationHierarchyTest
{
protected:
    void SetUp() override
    {
        // Taken before anything else is set up, so the comparison at the end of TearDown covers
        // the base fixture too.
        m_AnimationBytes = GetMemoryLabelLiveBytes(kMemAnimation);
        AnimationHierarchyTest::SetUp();
        CreateLightManager();
        // The module comes before the classes, so they can register their handlers directly. The
        // reverse order has its own test further down.
        InitializeAnimationModule();
        Renderer::InitializeClass();
        Light::InitializeClass();
        LineRenderer::InitializeClass();
    }
    void TearDown() override
    {
        // Objects go first, while the classes, the module and the light manager they may use are
        // still there. Clearing the list drops pointers to objects that no longer exist.
        DestroyObjectsMadeForTest(m_Objects);
        m_Objects.clear();
        // From here on the order is the reverse of SetUp.
        LineRenderer::CleanupClass();
        Light::CleanupClass();
        Renderer::CleanupClass();
        CleanupAnimationModule();
        DestroyLightManager();
        AnimationHierarchyTest::TearDown();
        // Checked after the base class has cleaned up as well, so a binding table that outlives
        // the module shows as a difference in bytes.
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), m_AnimationBytes) << "the module left Animation memory";
    }

    // Valid only while the module is installed, because the pointer is used without a check.
    AnimationBindingRegistry& Registry() { return *GetAnimationBindingRegistry(); }

    // Creates a component of the given class, resets it and attaches it to the transform's
    // GameObject. It enters m_Objects at once, so TearDown destroys it even when an assertion ends
    // the test early.
    template<class Class>
    Class& AddComponent(Transform& transform)
    {
        Class* component = static_cast<Class*>(CreateObjectOfType(Class::GetClassTypeRecord()));
        m_Objects.push_back(component);
        component->Reset();
        transform.GetGameObjectPtr()->AppendComponent(*component);
        return *component;
    }

    // The material belongs to no renderer yet; a test attaches it by instance ID.
    Material* MakeMaterial()
    {
        Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
        m_Objects.push_back(material);
        return material;
    }

    // Makes the hashed form of a curve from text and class alone. No object is involved, so a
    // binding can be made even for an attribute that nothing has; only the later bind on a
    // transform fails.
    GenericBinding Binding(const char* path, const TypeRecord& type, const char* attribute, bool isPPtr = false)
    {
        GenericBinding binding;
        Registry().CreateGenericBinding(path, type, 0, attribute, isPPtr, binding);
        return binding;
    }

    int64_t m_AnimationBytes = 0;
};

// Checks that each renderer handler claims its own attributes and leaves the rest with plain
// hashes.
TEST_F(AnimationBindingRegistryTest, TheRendererHandlersEachTakeTheirOwnAttributes)
{
    ASSERT_TRUE(GetAnimationModuleInterface().IsModulePresent());
    const TypeRecord& meshRenderer = *MeshRenderer::GetClassTypeRecord();
    EXPECT_EQ(Binding("", meshRenderer, "material._Color.r").customType, kRendererMaterialPropertyBinding);
    EXPECT_EQ(Binding("", meshRenderer, "m_ReceiveShadows").customType, kRendererFloatPropertiesBinding);
    // This is a reference curve, which the last argument says. The two attributes above are float
    // curves.
    EXPECT_EQ(Binding("", meshRenderer, "m_Materials.Array.data[1]", true).customType, kRendererMaterialReferenceBinding);
    // With customType 0 the path and attribute remain CRC-32 values of their texts, and the type
    // ID is that of the class asked for.
    const GenericBinding plain = Binding("Hips", meshRenderer, "m_Enabled");
    EXPECT_EQ(plain.customType, 0) << "no handler takes it: left to the class table";
    EXPECT_EQ(plain.path, ReferenceCrc("Hips"));
    EXPECT_EQ(plain.attribute, ReferenceCrc("m_Enabled"));
    EXPECT_EQ(plain.typeID, meshRenderer.persistentTypeID);
    EXPECT_EQ(Binding("", meshRenderer, "x").path, 0u) << "the root's path";
}

TEST_F(AnimationBindingRegistryTest, TheFirstHandlerInRegistrationOrderThatAcceptsDecides)
{
    AcceptingHandler first;
    AcceptingHandler second;
    // A registry of its own keeps the test handlers apart from those the engine classes registered
    // with the module.
    AnimationBindingRegistry registry;
    registry.RegisterHandler(*Renderer::GetClassTypeRecord(), 22, &first);
    registry.RegisterHandler(*Renderer::GetClassTypeRecord(), 21, &second);
    GenericBinding binding;
    // The class asked for is MeshRenderer while the handlers are registered for Renderer, so this
    // also shows that a base class's handlers are considered.
    registry.CreateGenericBinding("", *MeshRenderer::GetClassTypeRecord(), 0, "anything", false, binding);
    EXPECT_EQ(binding.customType, 22) << "registered first, though its index is higher";
    EXPECT_EQ(binding.attribute, 77u);

    // The same binding object is passed again, so the expected 0 also proves that the earlier 22
    // is overwritten.
    registry.CreateGenericBinding("", *Light::GetClassTypeRecord(), 0, "anything", false, binding);
    EXPECT_EQ(binding.customType, 0) << "a Light is no Renderer";

    // Removing index 22 leaves the second handler in place, which now answers the same request
    // with 21.
    registry.UnregisterHandler(*Renderer::GetClassTypeRecord(), 22);
    registry.CreateGenericBinding("", *MeshRenderer::GetClassTypeRecord(), 0, "anything", false, binding);
    EXPECT_EQ(binding.customType, 21);
    // The last handler index is 30. A registration beyond it is ignored, and asking for it gives
    // null.
    registry.RegisterHandler(*Renderer::GetClassTypeRecord(), 31, &first);
    EXPECT_EQ(registry.GetHandler(31), nullptr) << "index 31 is past the slots";
}

// Built-in attributes are stored as a slot index instead of a hash, and only for float curves of
// class Animator.
TEST_F(AnimationBindingRegistryTest, BuiltinAnimatorAttributesGetCustomType8OnFloatCurvesOnly)
{
    const TypeRecord* animator = FindTypeByPersistentID(kAnimatorPersistentID);
    ASSERT_NE(animator, nullptr);
    const GenericBinding rootX = Binding("", *animator, "RootT.x");
    EXPECT_EQ(rootX.customType, kCustomTypeAnimatorBuiltin);
    // "RootT.x" sits in slot 7 of the muscle table, and that number replaces the CRC-32 as the
    // attribute.
    EXPECT_EQ(rootX.attribute, 7u);
    EXPECT_TRUE(IsAnimatorBuiltinBinding(rootX));
    // The same text on a reference curve skips the built-in table and keeps its hash.
    const GenericBinding reference = Binding("", *animator, "RootT.x", true);
    EXPECT_EQ(reference.customType, 0);
    EXPECT_EQ(reference.attribute, ReferenceCrc("RootT.x"));
    EXPECT_FALSE(IsAnimatorBuiltinBinding(reference));
    // The name has the right form but no such component, so the lookup fails and the curve is left
    // to the class table.
    EXPECT_EQ(Binding("", *animator, "RootT.q").customType, 0);
    ASSERT_EQ(GetBuiltinAnimatorAttributeCount(), kMuscleBindingSlotCount);
    // Goes from index to name to hash and back to the index. Two names with the same hash, or a
    // table out of step with its names, would break the round trip.
    for (int32_t i = 0; i < GetBuiltinAnimatorAttributeCount(); ++i)
    {
        EXPECT_EQ(GetBuiltinAnimatorAttributeIndex(ReferenceCrc(GetBuiltinAnimatorAttributeName(i))), i);
    }
    // One step outside either end of the table gives null.
    EXPECT_EQ(GetBuiltinAnimatorAttributeName(-1), nullptr);
    EXPECT_EQ(GetBuiltinAnimatorAttributeName(kMuscleBindingSlotCount), nullptr);
    // Goals, muscles, fingers and translation DoF are built-in attributes too, each at its slot.
    for (const int32_t slot : {kMuscleBindingGoalBegin, kMuscleBindingMuscleBegin, kMuscleBindingRightFingerBegin,
             kMuscleBindingSlotCount - 1})
    {
        // The samples are the first slots of three groups and the last slot of the table, where a
        // wrong group boundary would show.
        const GenericBinding muscle = Binding("", *animator, GetMuscleBindingName(slot).c_str());
        EXPECT_EQ(muscle.customType, kCustomTypeAnimatorBuiltin) << GetMuscleBindingName(slot).c_str();
        EXPECT_EQ(muscle.attribute, uint32_t(slot)) << GetMuscleBindingName(slot).c_str();
    }
}

// Binds each sort of field the test component offers and compares the address with the real
// member. The plain byte, the locked float, the struct as a whole and the unknown name must all
// stay unbound.
TEST_F(AnimationBindingRegistryTest, ClassTablesHoldFloatBoolAndFlaggedByteFields)
{
    Transform& root = MakeTransform("Root");
    AnimatedFieldsTestComponent& fields = AddComponent<AnimatedFieldsTestComponent>(root);
    const TypeRecord& type = *AnimatedFieldsTestComponent::GetClassTypeRecord();
    const struct
    {
        const char* attribute;
        bool isPPtr;
        uint32_t kind;
        const void* address;
    } rows[] = {
        {"m_Speed", false, kBindFloat, &fields.m_Speed},
        {"m_Visible", false, kBindBool, &fields.m_Visible},
        {"m_Flag", false, kBindBool, &fields.m_Flag},
        {"m_Count", false, kBindUnbound, nullptr},
        {"m_Locked", false, kBindUnbound, nullptr},
        {"m_Offset.y", false, kBindFloat, &fields.m_Offset.y},
        {"m_Offset", false, kBindUnbound, nullptr},
        {"m_Speed", true, kBindUnbound, nullptr},
        {"m_Missing", false, kBindUnbound, nullptr},
    };
    for (const auto& row : rows)
    {
        // A new curve for each row, so an address or kind left from an earlier row can't hide a
        // failure.
        BoundCurve bound;
        const GenericBinding binding = Binding("", type, row.attribute, row.isPPtr);
        // m_Speed appears twice in the table: as a float curve it binds, as a reference curve it
        // must not.
        const TypeRecord* value = row.isPPtr ? Registry().BindGenericPPtrCurve(binding, root, bound)
                                             : Registry().BindGenericCurve(binding, root, bound);
        EXPECT_EQ(bound.kind, row.kind) << row.attribute;
        // The returned type and the kind have to agree: both say bound or both say unbound.
        EXPECT_EQ(value != nullptr, row.kind != kBindUnbound) << row.attribute;
        EXPECT_EQ(bound.targetAddress, row.address) << row.attribute;
        if (row.kind != kBindUnbound)
        {
            EXPECT_EQ(bound.targetObject, &fields) << row.attribute;
        }
    }
    const TypeBindingTable* table = Registry().FindClassTable(type);
    ASSERT_NE(table, nullptr);
    // Starts at 1 to compare each entry with the one before it. The strict comparison also rules
    // out two fields with the same hash.
    for (uint32_t i = 1; i < table->count; ++i)
    {
        EXPECT_LT(table->Entries()[i - 1].hash, table->Entries()[i].hash) << "entries sorted by hash";
    }

    BoundCurve speed;
    ASSERT_NE(Registry().BindGenericCurve(Binding("", type, "m_Speed"), root, speed), nullptr);
    // The field starts at 0, so writing 3.5 is a change and the result is true.
    EXPECT_TRUE(speed.SetFloatValue(3.5f));
    EXPECT_FLOAT_EQ(fields.m_Speed, 3.5f);
    // The component may already have received modes while it was created, so the check counts from
    // here instead of expecting a total of one.
    const size_t applied = fields.appliedModes.size();
    // The write above went straight to memory; the component learns of it only through this call,
    // which arrives as mode 16.
    BoundCurve::NotifyTargetChanged(*speed.targetObject);
    ASSERT_EQ(fields.appliedModes.size(), applied + 1);
    EXPECT_EQ(fields.appliedModes.back(), kAnimationWroteFieldsMode);
}

// An object's active state can be animated by a curve of an ancestor, but the animated root can't
// switch itself.
TEST_F(AnimationBindingRegistryTest, TheActiveStateBindsBelowTheRootOnly)
{
    const std::vector<Transform*> t = MakeTree({{"Root", -1}, {"Hips", 0}});
    const TypeRecord& gameObject = *GameObject::GetClassTypeRecord();
    BoundCurve child;
    EXPECT_NE(Registry().BindGenericCurve(Binding("Hips", gameObject, "m_IsActive"), *t[1], child), nullptr);
    EXPECT_EQ(child.kind, uint32_t(kBindGameObjectActive));
    // The target is the GameObject, not the transform the curve was bound on.
    EXPECT_EQ(child.targetObject, t[1]->GetGameObjectPtr());
    BoundCurve root;
    // The root has a GameObject too, so null here is a refusal of the root path and not a missing
    // target.
    EXPECT_EQ(Registry().BindGenericCurve(Binding("", gameObject, "m_IsActive"), *t[0], root), nullptr);
    EXPECT_EQ(root.kind, uint32_t(kBindUnbound));
}

// Follows two handler curves through the legacy path: bind, write through the handler, then look
// at the component itself.
TEST_F(AnimationBindingRegistryTest, TheLightAndTheLineWidthBindThroughTheirHandlers)
{
    Transform& root = MakeTransform("Root");
    Light& light = AddComponent<Light>(root);
    light.OnSettingChanged();
    LineRenderer& line = AddComponent<LineRenderer>(root);

    LegacyBoundCurve green;
    TypeTreeCache& cache = GetTypeTreeCache();
    CurveID curve;
    // The path keeps its default, so both curves bind on the root's own components.
    curve.type = Light::GetClassTypeRecord();
    curve.attribute = "m_Color.g";
    ASSERT_TRUE(BindCurve(cache, curve, green, root));
    // For a handler curve the kind is the handler's index, which selects the route in the
    // accessors.
    EXPECT_EQ(green.kind, uint32_t(kLightAnimationBinding));
    ASSERT_NE(green.handler, nullptr);
    // The legacy setter returns true for any curve with a handler, so the write is proved by the
    // two lines below: the light's data and the value read back.
    EXPECT_TRUE(green.SetFloatValue(0.25f));
    EXPECT_FLOAT_EQ(light.GetLightData().m_Color.g, 0.25f);
    EXPECT_FLOAT_EQ(green.GetFloatValue(), 0.25f);

    LegacyBoundCurve width;
    // Only the class and attribute change. The result goes into a second curve, which leaves the
    // light's binding as it was.
    curve.type = LineRenderer::GetClassTypeRecord();
    curve.attribute = "m_Parameters.widthMultiplier";
    ASSERT_TRUE(BindCurve(cache, curve, width, root));
    EXPECT_EQ(width.kind, uint32_t(kLineRendererWidthBinding));
    width.SetFloatValue(2.5f);
    EXPECT_FLOAT_EQ(line.GetParameters().widthMultiplier, 2.5f);
}

// A class without handlers or fields to bind here must fail without a log entry.
TEST_F(AnimationBindingRegistryTest, AParticleCurveHasNoOwnerAndStaysUnboundQuietly)
{
    const TypeRecord* particles = FindTypeByName("ParticleSystem");
    ASSERT_NE(particles, nullptr);
    Transform& root = MakeTransform("Root");
    // Capturing starts before the binding is created, so both creation and binding are covered by
    // the final check.
    LogCapture log;
    const GenericBinding binding = Binding("", *particles, "InitialModule.startSize.scalar");
    EXPECT_EQ(binding.customType, 0);
    BoundCurve bound;
    EXPECT_EQ(Registry().BindGenericCurve(binding, root, bound), nullptr);
    EXPECT_EQ(bound.kind, uint32_t(kBindUnbound));
    // A handler index is forced onto a binding that no handler produced. The bind must still
    // answer null and leave the curve unbound.
    GenericBinding handlerKind = binding;
    handlerKind.customType = 27;
    EXPECT_EQ(Registry().BindGenericCurve(handlerKind, root, bound), nullptr);
    EXPECT_EQ(bound.kind, uint32_t(kBindUnbound));
    EXPECT_TRUE(log.Entries().empty());
}

// Material curves bind to the renderer and write to its own material instance, with the slot
// checked only when writing.
TEST_F(AnimationBindingRegistryTest, MaterialCurvesWriteTheRenderersOwnInstancesInRange)
{
    Transform& root = MakeTransform("Root");
    MeshRenderer& renderer = AddComponent<MeshRenderer>(root);
    Material* shared[] = {MakeMaterial(), MakeMaterial()};
    const int32_t ids[] = {shared[0]->GetInstanceID(), shared[1]->GetInstanceID()};
    // The renderer takes instance IDs, not pointers. Two materials make 0 and 1 the valid slots.
    renderer.SetMaterialArray(ids, 2);

    TypeTreeCache& cache = GetTypeTreeCache();
    CurveID curve;
    curve.type = Material::GetClassTypeRecord();
    // Parsed as slot 1, property "_Tint" and component 1. The green channel is the vector's y,
    // which is read back below.
    curve.attribute = "[1]._Tint.g";
    LegacyBoundCurve tint;
    ASSERT_TRUE(BindCurve(cache, curve, tint, root));
    EXPECT_EQ(tint.targetObject, &renderer);
    EXPECT_TRUE(tint.SetFloatValue(0.75f));
    const int32_t id = PropertyNameToId("_Tint");
    // The write above already made the instance for slot 1, so this call hands back the same
    // material with the written value.
    Material* instance = renderer.GetInstantiatedMaterial(1, true);
    ASSERT_NE(instance, nullptr);
    // The renderer made this material, not a helper, so it is added to the list by hand for
    // TearDown to destroy.
    m_Objects.push_back(instance);
    EXPECT_NE(instance, shared[1]) << "the shared material is left alone";
    EXPECT_FLOAT_EQ(instance->GetVector(id).y, 0.75f);

    const char* outOfRange[] = {"[5]._Tint.g", "[-1]._Tint"};
    for (const char* attribute : outOfRange)
    {
        LegacyBoundCurve bound;
        curve.attribute = attribute;
        // Binding succeeds because the parser doesn't know how many materials there are. The write
        // then fails: 5 is not below 2, and -1 is negative.
        ASSERT_TRUE(BindCurve(cache, curve, bound, root)) << attribute;
        EXPECT_FALSE(bound.SetFloatValue(1.0f)) << attribute;
    }
}

// Covers the start-up order opposite to SetUp: the class is initialised first and the module is
// installed later.
TEST_F(AnimationBindingRegistryTest, AModuleInstalledAfterTheClassesAsksThemForTheirBindings)
{
    // Renderer is taken down while the module still exists, as in TearDown. Light and LineRenderer
    // stay initialised throughout.
    Renderer::CleanupClass();
    CleanupAnimationModule();
    Renderer::InitializeClass();
    // The interface can be asked even without the module, and then says that it is absent.
    EXPECT_FALSE(GetAnimationModuleInterface().IsModulePresent());
    InitializeAnimationModule();
    // Renderer isn't initialised a second time, so its handlers can only have come from the
    // installation asking for them. The test ends with class and module both present, as TearDown
    // expects.
    EXPECT_EQ(Binding("", *MeshRenderer::GetClassTypeRecord(), "material._Color").customType, kRendererMaterialPropertyBinding);
    EXPECT_NE(Registry().GetHandler(kRendererFloatPropertiesBinding), nullptr);
}

// The field table has to follow the class of the object found, not the class named in the binding.
TEST_F(AnimationBindingRegistryTest, ClassTablesAreKeptPerClassOfTheBoundObject)
{
    // SetUp doesn't initialise this class, so the test does it and undoes it at the end.
    RectTransform::InitializeClass();
    // Built by hand because the object needs a RectTransform as its transform, while MakeTransform
    // is used below for a plain one.
    GameObject* uiObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    m_Objects.push_back(uiObject);
    uiObject->Reset();
    RectTransform* rect = static_cast<RectTransform*>(CreateObjectOfType(RectTransform::GetClassTypeRecord()));
    m_Objects.push_back(rect);
    rect->Reset();
    uiObject->AppendComponent(*rect);
    const TypeRecord& transformType = *Transform::GetClassTypeRecord();
    BoundCurve onRect;
    // The binding names Transform, yet the anchor exists only in RectTransform. It is found
    // because the object's own class supplies the table.
    ASSERT_NE(Registry().BindGenericCurve(Binding("", transformType, "m_AnchorMin.x"), *rect, onRect), nullptr);
    EXPECT_EQ(onRect.targetAddress, static_cast<const void*>(&rect->GetAnchorMin().x));

    // The RectTransform's own z handler answers its float curve on the local position's z.
    EXPECT_EQ(Binding("", *RectTransform::GetClassTypeRecord(), "m_LocalPosition.z").customType, 28);

    Transform& plain = MakeTransform("Plain");
    BoundCurve onPlain;
    // The same binding on a plain Transform must fail. A table kept under the named class would
    // wrongly offer the anchor's offset here.
    EXPECT_EQ(Registry().BindGenericCurve(Binding("", transformType, "m_AnchorMin.x"), plain, onPlain), nullptr);
    EXPECT_EQ(onPlain.kind, uint32_t(kBindUnbound));
    BoundCurve positionX;
    // A single component is bound by its address in the serialized copy; the float accessors
    // redirect it when the transform is in a hierarchy.
    ASSERT_NE(Registry().BindGenericCurve(Binding("", transformType, "m_LocalPosition.x"), plain, positionX), nullptr);
    EXPECT_EQ(positionX.targetAddress, static_cast<const void*>(&plain.GetLocalPositionCopy().x));
    // Done here and not left to TearDown, because the RectTransform has to be gone before its
    // class is cleaned up.
    DestroyObjectsMadeForTest(m_Objects);
    m_Objects.clear();
    RectTransform::CleanupClass();
}

// Takes a custom binder from registration through the module interface to a bound curve and back
// out.
TEST_F(AnimationBindingRegistryTest, ACurveBinderRegisteredThroughTheModuleBindsItsSlot)
{
    Transform& root = MakeTransform("Root");
    const TypeRecord& type = *Transform::GetClassTypeRecord();
    // The registry keeps a pointer to this local object, so it has to be unregistered before the
    // test ends.
    FloatBinder binder;
    GetAnimationModuleInterface().RegisterCustomCurveBinder(type, 27, &binder);
    ASSERT_EQ(Registry().GetHandler(27), &binder);
    const GenericBinding glow = Binding("", type, "m_Glow");
    // The binding carries the handler's index and the binder's own attribute number 5 in place of
    // a hash.
    EXPECT_EQ(glow.customType, 27);
    EXPECT_EQ(glow.attribute, 5u);
    BoundCurve bound;
    // The type returned by the binder's BindValue comes back to the caller unchanged.
    EXPECT_EQ(Registry().BindGenericCurve(glow, root, bound), MessageParameterType(kFloatParameterID));
    EXPECT_EQ(bound.kind, 27u);
    EXPECT_EQ(bound.handler, &binder);
    EXPECT_EQ(bound.targetObject, &root);
    EXPECT_EQ(Binding("", type, "m_Other").customType, 0) << "the binder declines other attributes";
    GetAnimationModuleInterface().UnregisterCustomFloatPropertyBinding(type, 27);
    EXPECT_EQ(Registry().GetHandler(27), nullptr);
}

// A new Animator still has its hierarchy, so mapping is refused before anything is written to
// `out`.
TEST_F(AnimationBindingRegistryTest, TheModuleMapsBonesOnlyForAnAnimatorWithoutItsHierarchy)
{
    Transform& root = MakeTransform("Root");
    Animator& animator = AddComponent<Animator>(root);
    const uint32_t hashes[] = {Crc32OfText("Hips")};
    uint16_t out[] = {7};
    AnimationModuleInterface& module = GetAnimationModuleInterface();
    // An empty list succeeds only after the Animator has passed its checks. Here the hierarchy
    // check comes first and the answer is false.
    EXPECT_FALSE(module.MapNameHashesToSkeletonIndices(animator, hashes, 0, out)) << "an empty list too";
    EXPECT_FALSE(module.MapNameHashesToSkeletonIndices(animator, hashes, 1, out));
    EXPECT_EQ(out[0], 7) << "untouched";
    // A Transform in place of an Animator is refused in the same way, without touching `out`.
    EXPECT_FALSE(module.MapNameHashesToSkeletonIndices(root, hashes, 1, out)) << "no Animator";
    EXPECT_EQ(out[0], 7);
}

namespace
{
// The one field of an Animator that its transform optimisation changes, as a file stores it.
struct StoredHierarchyFlag
{
    // False is the state of an optimised Animator, the opposite of what a new one reports.
    bool m_HasTransformHierarchy = false;
    static const char* GetTypeString() { return "Animator"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy");
        transfer.Align();
    }
};
} // namespace

// With the hierarchy flag off and an avatar present, hashes map to node indices until one is
// missing.
TEST_F(AnimationBindingRegistryTest, TheModuleMapsBonesIntoTheSkeletonOfAnOptimisedAnimatorsAvatar)
{
    const uint32_t kHips = Crc32OfText("Hips");
    const uint32_t kSpine = Crc32OfText("Hips/Spine");
    Transform& root = MakeTransform("Root");
    Animator& animator = AddComponent<Animator>(root);
    StoredHierarchyFlag flag;
    const StoredObject stored = StoreObject(flag);
    // The flag reaches the Animator by reading stored data that holds this one field, as if it
    // were loaded from a file.
    ReadTypeChecked(stored.tree, stored.bytes, animator, 0, nullptr, "Animator");
    // If the flag had not arrived, mapping would also return false, but for the wrong reason, so
    // the test stops here.
    ASSERT_FALSE(animator.GetHasTransformHierarchy());

    // An avatar whose skeleton holds the root, Hips and Hips/Spine.
    ChainedBlobAllocator blobs(kMemAnimation);
    AvatarConstant constant;
    Skeleton* skeleton = CreateSkeleton(3, 0, blobs);
    // The position in this array is the node index: the root is 0, Hips 1 and Spine 2.
    const uint32_t ids[] = {0, kHips, kSpine};
    for (uint32_t i = 0; i < 3; ++i)
        skeleton->m_ID[i] = ids[i];
    constant.m_AvatarSkeleton.Set(skeleton);
    Avatar* avatar = static_cast<Avatar*>(CreateObjectOfType(Avatar::GetClassTypeRecord()));
    m_Objects.push_back(avatar);
    avatar->SetName("Robot");
    avatar->SetAsset(constant, AvatarPathTable());
    animator.SetAvatar(avatar);

    AnimationModuleInterface& module = GetAnimationModuleInterface();
    // Known hashes stand before and after an unknown one, to show that the loop stops there and
    // doesn't skip ahead.
    const uint32_t bones[] = {kSpine, kHips, 0x12345678u, 0};
    // Filled with 7, which is no node of this skeleton, so an entry that was never written can be
    // recognised.
    uint16_t out[4] = {7, 7, 7, 7};
    LogCapture log;
    EXPECT_FALSE(module.MapNameHashesToSkeletonIndices(animator, bones, 4, out));
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 0xFFFF) << "the first hash the skeleton lacks";
    EXPECT_EQ(out[3], 7) << "entries after it are left";
    // Exactly one message, naming the avatar, although an entry is still left unprocessed after
    // the failure.
    EXPECT_EQ(log.CountContaining("The input bones do not match the skeleton of the Avatar(Robot)."), 1u);
    const uint32_t found[] = {kHips, 0};
    // Without an unknown hash the call succeeds and overwrites the first two entries left by the
    // failed call.
    EXPECT_TRUE(module.MapNameHashesToSkeletonIndices(animator, found, 2, out));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 0);
    // The Animator lets go of the avatar before the skeleton is destroyed. The skeleton's memory
    // carries the Animation label, which TearDown measures.
    animator.SetAvatar(nullptr);
    DestroySkeleton(skeleton, blobs);
}
