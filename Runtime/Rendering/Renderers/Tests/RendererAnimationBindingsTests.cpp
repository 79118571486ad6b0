// The renderer's custom animation bindings, driven through a recording animation module the way the
// animation system binds and evaluates clip curves.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <utility>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Lines/TrailRenderer.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/RendererAnimationBindings.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

/// Stands in for the sprite asset: only its class matters here.
class SpriteStandIn : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(SpriteStandIn, NamedObject)
public:
    SpriteStandIn(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

/// Stands in for the sprite renderer: a renderer holding the instance ID of the sprite it draws.
class SpriteRendererStandIn : public Renderer
{
    QUELT_DECLARE_OBJECT_CLASS(SpriteRendererStandIn, Renderer)
public:
    SpriteRendererStandIn(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(kRendererTypeNone, label, mode) {}

    /// Nothing for the ID already held; counts real changes.
    void SetSprite(int32_t instanceID)
    {
        // The held ID starts at 0, so writing 0 to a fresh object is not counted, while writing
        // 4242 twice counts once. The sprite curve test relies on this to see that writes come
        // through here.
        if (instanceID == m_Sprite)
            return;
        m_Sprite = instanceID;
        ++m_SpriteChanges;
    }

    int32_t m_Sprite = 0;
    int32_t m_SpriteChanges = 0;
};

QUELT_IMPLEMENT_OBJECT_CLASS(SpriteStandIn, 1991421, false)
QUELT_IMPLEMENT_OBJECT_CLASS(SpriteRendererStandIn, 1991422, false)

namespace
{
/// The animation module's side: registrations by (class, custom type); a curve binds when its
/// target is of the registered class and the binding takes the path for that curve kind.
class RecordingAnimationModule final : public AnimationModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    void RegisterCustomFloatPropertyBinding(const TypeRecord& type, int32_t customType, CustomFloatPropertyBinding* binding) override
    {
        // Assigning through the map index replaces an earlier entry under the same key without
        // changing the count. A repeated registration therefore shows up as a different pointer,
        // not as a larger count.
        m_Registrations[{&type, customType}] = binding;
    }
    void UnregisterCustomFloatPropertyBinding(const TypeRecord& type, int32_t customType) override
    {
        m_Registrations.erase({&type, customType});
    }

    const CustomFloatPropertyBinding* Find(const TypeRecord& type, int32_t customType) const
    {
        // The lookup matches the exact type record, so a derived class finds nothing here. Bind is
        // the one that accepts derived targets.
        const auto found = m_Registrations.find({&type, customType});
        return found != m_Registrations.end() ? found->second : nullptr;
    }

    /// The value type of the bound curve, or null when the clip binding does not bind.
    const TypeRecord* Bind(Object& target, int32_t customType, const char* path, bool isPPtrCurve, CustomBoundCurve& curve) const
    {
        for (const auto& [key, binding] : m_Registrations)
        {
            // The custom type must be equal, but the class may be a base of the target's. That is
            // how a binding registered for Renderer also serves a LineRenderer.
            if (key.second != customType || !target.IsDerivedFrom(*key.first))
                continue;
            uint32_t attribute = 0;
            // A refused path ends the search with null and leaves the caller's curve untouched,
            // because the curve is reset only below this point.
            if (!binding->GenerateBinding(path, isPPtrCurve, attribute))
                return nullptr;
            curve = CustomBoundCurve();
            curve.target = &target;
            curve.customType = customType;
            curve.binding = binding;
            // The attribute must be in the curve before BindValue runs, because the binding may
            // rewrite it there. The material property binding swaps the name hash for the property
            // id, and callers read the final value from the curve.
            curve.attribute = attribute;
            return binding->BindValue(target, attribute, curve);
        }
        return nullptr;
    }

    size_t GetRegistrationCount() const { return m_Registrations.size(); }

private:
    // The pointers are borrowed: erasing an entry does not free the binding. The custom type is
    // part of the key, so bindings 21, 22 and 26 can share the Renderer class.
    std::map<std::pair<const TypeRecord*, int32_t>, CustomFloatPropertyBinding*> m_Registrations;
};

/// The GI runtime manager's side: counts the emission updates it is given.
class CountingGIRuntimeManager final : public GIRuntimeManager
{
public:
    bool IsModulePresent() const override { return true; }
    void SetEmissive(Object* renderer, const ColorRGBAf& color) override
    {
        // The counter is what tests reset between cases. The last renderer and colour keep their
        // old values, so they mean something only after a counted update.
        ++m_EmissionUpdates;
        m_LastRenderer = renderer;
        m_LastColor = color;
    }

    int32_t m_EmissionUpdates = 0;
    Object* m_LastRenderer = nullptr;
    ColorRGBAf m_LastColor;
};

int32_t GetStandInSprite(const Object& renderer)
{
    // The cast is unchecked. It holds because the binding is registered for SpriteRendererStandIn
    // and Bind tests the target's class before it hands the object over.
    return static_cast<const SpriteRendererStandIn&>(renderer).m_Sprite;
}

void SetStandInSprite(Object& renderer, int32_t instanceID)
{
    // Going through SetSprite instead of assigning the field keeps the change count correct.
    static_cast<SpriteRendererStandIn&>(renderer).SetSprite(instanceID);
}

class RendererAnimationBindings : public RendererTest
{
protected:
    void SetUp() override
    {
        // Both interfaces are handed over as pointers to fixture members, so they have to be reset
        // in TearDown before the fixture is destroyed.
        SetAnimationModuleInterface(&m_Animation);
        SetGIRuntimeManager(&m_GI);
        // The Renderer class set-up registers the bindings with the installed module.
        RendererTest::SetUp();
        // The Renderer class set-up does not cover the sprite binding, so it is registered by
        // hand. The first type is the class it binds on, the second is the value type Bind
        // returns, and the function pair reads and writes the ID.
        RegisterSpriteRendererAnimationBinding(
            *SpriteRendererStandIn::GetClassTypeRecord(), *SpriteStandIn::GetClassTypeRecord(), {&GetStandInSprite, &SetStandInSprite});
    }
    void TearDown() override
    {
        // The class clean-up withdraws only the Renderer bindings, so without this call the count
        // below would be 1. A test may already have withdrawn the sprite binding, so a repeated
        // call has to be harmless.
        UnregisterSpriteRendererAnimationBinding();
        // The module must still be installed here, since the clean-up's withdrawals have to reach
        // m_Animation for the count to fall to zero.
        RendererTest::TearDown();
        // The class clean-up withdrew everything it had registered before freeing it.
        EXPECT_EQ(m_Animation.GetRegistrationCount(), 0u);
        SetGIRuntimeManager(nullptr);
        SetAnimationModuleInterface(nullptr);
    }

    Material* MakeMaterialWith(const char* floatName, float value)
    {
        Material* material = Make<Material>();
        material->SetFloat(PropertyNameToId(floatName), value);
        return material;
    }

    RecordingAnimationModule m_Animation;
    CountingGIRuntimeManager m_GI;
};
} // namespace

TEST_F(RendererAnimationBindings, TheRendererClassRegistersItsThreeBindingsOnceAndTheSpriteRendererItsOwn)
{
    const TypeRecord& renderer = *Renderer::GetClassTypeRecord();
    EXPECT_NE(m_Animation.Find(renderer, 21), nullptr);
    EXPECT_NE(m_Animation.Find(renderer, 22), nullptr);
    EXPECT_NE(m_Animation.Find(renderer, 26), nullptr);
    EXPECT_NE(m_Animation.Find(*SpriteRendererStandIn::GetClassTypeRecord(), 23), nullptr);
    EXPECT_EQ(m_Animation.GetRegistrationCount(), 4u);
    // The pointer and the byte count are kept together: the pointer reveals a replaced binding,
    // the bytes reveal an extra allocation that the registration count would miss.
    const CustomFloatPropertyBinding* first = m_Animation.Find(renderer, 21);
    const int64_t animationBytes = GetMemoryLabelLiveBytes(kMemAnimation);
    RegisterRendererAnimationBindings();
    EXPECT_EQ(m_Animation.Find(renderer, 21), first) << "a second registration while registered does nothing";
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), animationBytes);

    // Withdrawn first, freed after: the module holds nothing of the renderer afterwards.
    UnregisterRendererAnimationBindings();
    EXPECT_EQ(m_Animation.Find(renderer, 21), nullptr);
    // The one left is the sprite binding, which has its own register and unregister pair.
    EXPECT_EQ(m_Animation.GetRegistrationCount(), 1u);
    // The sprite binding is still registered at this point, so the check asks only for a drop.
    EXPECT_LT(GetMemoryLabelLiveBytes(kMemAnimation), animationBytes);
    UnregisterSpriteRendererAnimationBinding();
    EXPECT_EQ(m_Animation.GetRegistrationCount(), 0u);
    // Registering must work again after a withdrawal. The three bindings made here are left for
    // the class clean-up in TearDown, which expects to end at zero.
    RegisterRendererAnimationBindings();
    EXPECT_EQ(m_Animation.GetRegistrationCount(), 3u);
}

TEST_F(RendererTest, WithoutAnAnimationModuleNoRendererBindingIsMade)
{
    // This test uses the plain RendererTest fixture, so the recording module is not installed.
    // Unchanged animation bytes show that the calls allocated nothing they kept.
    const int64_t animationBytes = GetMemoryLabelLiveBytes(kMemAnimation);
    RegisterRendererAnimationBindings();
    RegisterSpriteRendererAnimationBinding(
        *SpriteRendererStandIn::GetClassTypeRecord(), *SpriteStandIn::GetClassTypeRecord(), {&GetStandInSprite, &SetStandInSprite});
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), animationBytes);
    // A module installed later hears nothing from the clean-ups: nothing was registered.
    RecordingAnimationModule animation;
    SetAnimationModuleInterface(&animation);
    UnregisterSpriteRendererAnimationBinding();
    UnregisterRendererAnimationBindings();
    // The module is a local variable, so the global pointer has to be cleared before it goes out
    // of scope.
    SetAnimationModuleInterface(nullptr);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), animationBytes);
}

TEST_F(RendererAnimationBindings, MaterialSlotsBindOnlyAsReferenceCurvesOfAWellFormedPath)
{
    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    struct Row
    {
        const char* path;
        bool isPPtrCurve;
        bool binds;
        uint32_t slot;
    };
    // The number in brackets becomes the slot. Digits are read up to the first other character, so
    // "12x" gives 12, but the closing bracket is required. -1 is refused while -2 binds and wraps
    // to 4294967294, which leaves range checking to the reads and writes.
    const Row rows[] = {
        {"m_Materials.Array.data[2]", true, true, 2},
        {"m_Materials.Array.data[2]", false, false, 0},
        {"m_Materials.Array.data[-1]", true, false, 0},
        {"m_Materials.Array.data[2", true, false, 0},
        {"m_Materials.Array.data[-2]", true, true, uint32_t(-2)},
        {"m_Materials.Array.data[12x]", true, true, 12},
        {"m_Material.Array.data[2]", true, false, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.path) + (row.isPPtrCurve ? " (reference)" : " (float)"));
        CustomBoundCurve curve;
        const TypeRecord* type = m_Animation.Bind(*renderer, 21, row.path, row.isPPtrCurve, curve);
        EXPECT_EQ(type, row.binds ? Material::GetClassTypeRecord() : nullptr);
        if (row.binds)
        {
            // For material slots the attribute is the plain slot index, with no packed bits.
            EXPECT_EQ(curve.attribute, row.slot);
        }
    }
}

TEST_F(RendererAnimationBindings, MaterialSlotsReadAndWriteOnlyInsideTheMaterialList)
{
    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    // No materials are created for these IDs. The list stores the numbers as given, which is all
    // this test compares.
    const int32_t ids[3] = {101, 102, 103};
    renderer->SetMaterialArray(ids, 3);
    struct Row
    {
        const char* path;
        int32_t read;
        bool written;
    };
    // With three materials, slot 2 is the last valid one. Slot 5 and the wrapped -2 both bind, yet
    // they must read as 0 and ignore writes.
    const Row rows[] = {
        {"m_Materials.Array.data[2]", 103, true},
        {"m_Materials.Array.data[5]", 0, false},
        {"m_Materials.Array.data[-2]", 0, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        CustomBoundCurve curve;
        ASSERT_NE(m_Animation.Bind(*renderer, 21, row.path, true, curve), nullptr);
        EXPECT_EQ(curve.binding->GetPPtrValue(curve), row.read);
        curve.binding->SetPPtrValue(curve, 777);
        // A write past the end must not grow the list.
        EXPECT_EQ(renderer->GetMaterialCount(), 3);
        if (row.written)
        {
            EXPECT_EQ(renderer->GetMaterial(2), 777);
        }
        // A reference binding has no float value, so it answers 0.
        EXPECT_EQ(curve.binding->GetFloatValue(curve), 0.0f);
    }
    // The neighbouring slots are checked after all the writes, to catch one that landed in the
    // wrong place.
    EXPECT_EQ(renderer->GetMaterial(0), 101);
    EXPECT_EQ(renderer->GetMaterial(1), 102);
}

TEST_F(RendererAnimationBindings, MaterialPropertyPathsGiveTheirKindAndComponent)
{
    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    struct Row
    {
        const char* path;
        bool isPPtrCurve;
        bool binds;
        const char* name;
        uint32_t kind;
        uint32_t component;
    };
    // One letter after the last dot picks both kind and component: r, g, b, a give a colour and x,
    // y, z, w a vector, numbered 0 to 3. No suffix means a float with component 0. An empty,
    // longer or unknown suffix is refused, as is a reference curve.
    const Row rows[] = {
        {"material._EmissionColor.a", false, true, "_EmissionColor", kMaterialPropertyColor, 3},
        {"material._EmissionColor.g", false, true, "_EmissionColor", kMaterialPropertyColor, 1},
        {"material._MainTex_ST.z", false, true, "_MainTex_ST", kMaterialPropertyVector, 2},
        {"material._Cutoff", false, true, "_Cutoff", kMaterialPropertyFloat, 0},
        {"material._EmissionColor.ab", false, false, "", 0, 0},
        {"material._EmissionColor.q", false, false, "", 0, 0},
        {"material._EmissionColor.", false, false, "", 0, 0},
        {"material._Cutoff", true, false, "", 0, 0},
        {"materials._Cutoff", false, false, "", 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.path) + (row.isPPtrCurve ? " (reference)" : " (float)"));
        uint32_t attribute = 0;
        // The binding is called directly here because Bind would return the attribute only after
        // BindValue had rewritten it.
        const CustomFloatPropertyBinding* binding = m_Animation.Find(*Renderer::GetClassTypeRecord(), 22);
        ASSERT_NE(binding, nullptr);
        ASSERT_EQ(binding->GenerateBinding(row.path, row.isPPtrCurve, attribute), row.binds);
        if (!row.binds)
            continue;
        // The attribute packs the kind in the top two bits, the component in the next two and a
        // 28-bit name hash below. For "_EmissionColor.g" the component is 1, which adds 0x10000000
        // to the hash and the kind bits.
        EXPECT_EQ(attribute & 0x0FFFFFFFu, PropertyNameHash28(row.name));
        EXPECT_EQ(attribute >> 30, row.kind);
        EXPECT_EQ((attribute >> 28) & 3u, row.component);
        // Bound, the low bits name the property by its id; the kind and component stay.
        CustomBoundCurve curve;
        // Each curve drives a single component, so even colour and vector paths bind as float.
        EXPECT_EQ(m_Animation.Bind(*renderer, 22, row.path, false, curve), MessageParameterType(kFloatParameterID));
        EXPECT_EQ(int32_t(curve.attribute & 0x0FFFFFFFu), PropertyNameToId(row.name));
        // Shifting by 28 keeps kind and component together, so one comparison covers both.
        EXPECT_EQ(curve.attribute >> 28, attribute >> 28);
    }
}

TEST_F(RendererAnimationBindings, AnimatedPropertiesGoIntoThePropertyBlockAndReadBackFromBlockThenMaterials)
{
    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    Material* plain = Make<Material>();
    Material* cutout = MakeMaterialWith("_Cutoff", 0.25f);
    // An empty slot and a material without the property come first, so the lookup has to pass over
    // both to reach the 0.25 in the third.
    const int32_t ids[3] = {0, plain->GetInstanceID(), cutout->GetInstanceID()};
    renderer->SetMaterialArray(ids, 3);
    CustomBoundCurve cutoff;
    ASSERT_NE(m_Animation.Bind(*renderer, 22, "material._Cutoff", false, cutoff), nullptr);
    CustomBoundCurve missing;
    ASSERT_NE(m_Animation.Bind(*renderer, 22, "material._NeverSetAnywhere", false, missing), nullptr);

    // The first material that has the property answers while the block lacks it.
    EXPECT_EQ(cutoff.binding->GetFloatValue(cutoff), 0.25f);
    EXPECT_EQ(missing.binding->GetFloatValue(missing), 0.0f);
    cutoff.binding->SetFloatValue(cutoff, 0.75f);
    // The block now holds the property and takes precedence over the material's 0.25.
    EXPECT_EQ(cutoff.binding->GetFloatValue(cutoff), 0.75f);
    EXPECT_EQ(cutout->GetFloat(PropertyNameToId("_Cutoff")), 0.25f) << "the shared material is left alone";
    const ShaderParameterSheet* block = renderer->GetPropertyBlock();
    ASSERT_NE(block, nullptr);
    // Kept to compare with the hash after the second write, which has to differ.
    const uint32_t hash = block->GetHash();
    EXPECT_NE(hash, 0u) << "the block's hash is recomputed after the write";

    CustomBoundCurve offsetZ;
    ASSERT_NE(m_Animation.Bind(*renderer, 22, "material._MainTex_ST.z", false, offsetZ), nullptr);
    offsetZ.binding->SetFloatValue(offsetZ, 3.0f);
    // The sheet is read through the pointer fetched before this write, so the test also relies on
    // later writes reusing the same block.
    const int32_t index = block->Find(kShaderParamVector, PropertyNameToId("_MainTex_ST"));
    ASSERT_GE(index, 0);
    const Vector4f vector = block->GetVectorAt(index);
    // Only z was written; x reads 0 because the curve fills one component of the vector and leaves
    // the rest at zero.
    EXPECT_EQ(vector.x, 0.0f);
    EXPECT_EQ(vector.z, 3.0f);
    EXPECT_EQ(offsetZ.binding->GetFloatValue(offsetZ), 3.0f);
    EXPECT_NE(block->GetHash(), hash);
}

TEST_F(RendererAnimationBindings, OnlyTheBlueEmissionOfARealtimeLightmappedRendererReachesGlobalIllumination)
{
    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    struct Row
    {
        const char* path;
        int32_t realtimeLightmap;
        int32_t updates;
    };
    // An update needs a realtime lightmap index, the _EmissionColor name and component 2. Indices
    // -1 and 0xFFFE count as having no lightmap, while 3 and 0xFFFD are accepted. The suffix z is
    // also component 2, so it triggers the update just as b does.
    const Row rows[] = {
        {"material._EmissionColor.b", -1, 0},
        {"material._EmissionColor.b", 0xFFFE, 0},
        {"material._EmissionColor.r", 3, 0},
        {"material._EmissionColor.g", 3, 0},
        {"material._EmissionColor.b", 3, 1},
        {"material._EmissionColor.z", 0xFFFD, 1},
        {"material._OtherColor.b", 3, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.path) + " lightmap " + std::to_string(row.realtimeLightmap));
        // Emptying the block for each row makes the later null check prove that this row's write
        // filled it.
        renderer->ClearPropertyBlock();
        renderer->SetLightmapIndex(row.realtimeLightmap, 1);
        m_GI.m_EmissionUpdates = 0;
        CustomBoundCurve curve;
        ASSERT_NE(m_Animation.Bind(*renderer, 22, row.path, false, curve), nullptr);
        curve.binding->SetFloatValue(curve, 0.5f);
        EXPECT_EQ(m_GI.m_EmissionUpdates, row.updates);
        ASSERT_NE(renderer->GetPropertyBlock(), nullptr) << "the block changes in every case";
        if (row.updates != 0)
        {
            EXPECT_EQ(m_GI.m_LastRenderer, renderer);
            EXPECT_NEAR(m_GI.m_LastColor.b, 0.5f, 1e-5f);
        }
    }
}

TEST_F(RendererAnimationBindings, TheSpriteBindsOnlyAsAReferenceCurveOfExactlyItsPath)
{
    SpriteRendererStandIn* spriteRenderer = Make<SpriteRendererStandIn>();
    SceneTestRenderer* other = Make<SceneTestRenderer>();
    struct Row
    {
        const char* path;
        bool isPPtrCurve;
        bool binds;
    };
    // The name must match in full and in case: a shortened name and a longer one that starts with
    // "m_Sprite" both fail.
    const Row rows[] = {
        {"m_Sprite", true, true},
        {"m_Sprite", false, false},
        {"m_sprite", true, false},
        {"m_Sprit", true, false},
        {"m_SpriteTileMode", true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.path) + (row.isPPtrCurve ? " (reference)" : " (float)"));
        CustomBoundCurve curve;
        // A non-zero starting value. Bind resets the curve once the path is accepted, so the zero
        // checked below is the attribute the binding reported.
        curve.attribute = 55;
        EXPECT_EQ(m_Animation.Bind(*spriteRenderer, 23, row.path, row.isPPtrCurve, curve),
            row.binds ? SpriteStandIn::GetClassTypeRecord() : nullptr);
        if (row.binds)
        {
            EXPECT_EQ(curve.attribute, 0u);
        }
    }
    CustomBoundCurve curve;
    // The target is a Renderer but not a SpriteRendererStandIn, so the class test in Bind skips
    // the registration and the loop ends without a match.
    EXPECT_EQ(m_Animation.Bind(*other, 23, "m_Sprite", true, curve), nullptr) << "registered for the sprite renderer only";
}

TEST_F(RendererAnimationBindings, TheSpriteCurveReadsTheStoredIDAndWritesThroughTheRenderer)
{
    SpriteRendererStandIn* spriteRenderer = Make<SpriteRendererStandIn>();
    CustomBoundCurve curve;
    ASSERT_NE(m_Animation.Bind(*spriteRenderer, 23, "m_Sprite", true, curve), nullptr);
    EXPECT_EQ(curve.binding->GetPPtrValue(curve), 0);
    // The renderer already holds 0, so this write must not count as a change.
    curve.binding->SetPPtrValue(curve, 0);
    EXPECT_EQ(spriteRenderer->m_SpriteChanges, 0);
    curve.binding->SetPPtrValue(curve, 4242);
    curve.binding->SetPPtrValue(curve, 4242);
    // Two equal writes give one change, which shows that the curve calls the renderer's setter.
    EXPECT_EQ(spriteRenderer->m_SpriteChanges, 1);
    EXPECT_EQ(curve.binding->GetPPtrValue(curve), 4242);
    EXPECT_EQ(curve.binding->GetFloatValue(curve), 0.0f);
}

TEST_F(RendererAnimationBindings, ReceiveShadowsIsSetOutsideTheDeadBandAroundZero)
{
    SceneTestRenderer* renderer = Make<SceneTestRenderer>();
    CustomBoundCurve refused;
    EXPECT_EQ(m_Animation.Bind(*renderer, 26, "m_ReceiveShadows", true, refused), nullptr);
    EXPECT_EQ(m_Animation.Bind(*renderer, 26, "m_CastShadows", false, refused), nullptr);
    struct Row
    {
        float value;
        bool set;
    };
    // The flag is on when the value's magnitude exceeds 0.001. The limit itself is off, so 0.001
    // and -0.001 clear the flag while 0.0011 and -0.5 set it. NaN clears it too, as it does not
    // compare greater than anything.
    const Row rows[] = {{0.0005f, false}, {-0.5f, true}, {0.001f, false}, {0.0011f, true}, {-0.001f, false}, {2.0f, true},
        {std::numeric_limits<float>::quiet_NaN(), false}};
    // Every renderer type shares the binding, the line and trail renderers too.
    Renderer* renderers[] = {renderer, Make<LineRenderer>(), Make<TrailRenderer>()};
    for (Renderer* target : renderers)
    {
        SCOPED_TRACE(target->GetTypeRecord()->className);
        CustomBoundCurve curve;
        // The value type is bool, yet the curve is still written and read through the float calls.
        ASSERT_EQ(m_Animation.Bind(*target, 26, "m_ReceiveShadows", false, curve), MessageParameterType(kBoolParameterID));
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.value);
            // From the opposite state, so that a row that leaves the flag alone fails.
            target->SetReceiveShadows(!row.set);
            curve.binding->SetFloatValue(curve, row.value);
            EXPECT_EQ(target->GetReceiveShadows(), row.set);
            // Reading back gives exactly 1 or 0, not the value written: after 2.0 or -0.5 the
            // answer is 1.
            EXPECT_EQ(curve.binding->GetFloatValue(curve), row.set ? 1.0f : 0.0f);
        }
    }
}
