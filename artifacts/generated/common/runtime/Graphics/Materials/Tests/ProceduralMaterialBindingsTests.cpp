// The procedural material family's native side on the fake runtime over procedural records: the
// names in order, the frozen check of every changing binding (the material's and the binding's
// names in the message, nothing changed) while readers still work, the neutral answers for
// unknown inputs, inputs by type, the cache size without a cache object, load-time generation,
// descriptions, generated textures and their material, format and pixels, and the static calls.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Materials/ProceduralMaterialRecord.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/WorldState.h"

namespace
{
const std::vector<std::string> kProceduralMaterialCallOrder = {"GetProceduralPropertyDescriptions", "HasProceduralProperty",
    "GetProceduralBoolean", "IsProceduralPropertyVisible", "SetProceduralBoolean", "GetProceduralFloat", "SetProceduralFloat",
    "INTERNAL_CALL_GetProceduralVector", "INTERNAL_CALL_SetProceduralVector", "INTERNAL_CALL_GetProceduralColor",
    "INTERNAL_CALL_SetProceduralColor", "GetProceduralEnum", "SetProceduralEnum", "GetProceduralTexture", "SetProceduralTexture",
    "GetProceduralString", "SetProceduralString", "IsProceduralPropertyCached", "CacheProceduralProperty", "ClearCache",
    "get_cacheSize", "set_cacheSize", "get_animationUpdateRate", "set_animationUpdateRate", "RebuildTextures",
    "RebuildTexturesImmediately", "get_isProcessing", "StopRebuilds", "get_isCachedDataAvailable", "get_isLoadTimeGenerated",
    "set_isLoadTimeGenerated", "get_loadingBehavior", "get_isSupported", "get_substanceProcessorUsage",
    "set_substanceProcessorUsage", "get_preset", "set_preset", "GetGeneratedTextures", "GetGeneratedTexture", "get_isReadable",
    "set_isReadable", "FreezeAndReleaseSourceData", "get_isFrozen"};
const std::vector<std::string> kProceduralTextureCallOrder = {"GetProceduralOutputType", "GetProceduralMaterial", "get_hasAlpha",
    "HasBeenGenerated", "get_format", "GetPixels32"};

template<class Function>
Function* MaterialCall(const char* member)
{
    Function* function = FindRegisteredBindingAs<Function>(
        &RegisterProceduralMaterialBindings, std::string("QueltEngine.ProceduralMaterial::") + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

template<class Function>
Function* TextureCall(const char* member)
{
    Function* function = FindRegisteredBindingAs<Function>(
        &RegisterProceduralMaterialBindings, std::string("QueltEngine.ProceduralTexture::") + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

using NameCall = void(ScriptingObjectPtr, ScriptingStringPtr);
using SelfCall = void(ScriptingObjectPtr);

/// The managed description's fields after its header.
struct ManagedDescription
{
    ScriptingStringPtr name;
    ScriptingStringPtr label;
    ScriptingStringPtr group;
    int32_t type;
    uint8_t hasRange;
    float minimum;
    float maximum;
    float step;
    ScriptingArrayPtr enumOptions;
    ScriptingArrayPtr componentLabels;
};

ProceduralInputRecord Input(const char* name, ProceduralInputType type, Vector4f value = {0, 0, 0, 0})
{
    ProceduralInputRecord input;
    input.name = name;
    input.type = type;
    input.value = value;
    return input;
}

class ProceduralMaterialBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Material.name = "Bricks";
        m_Material.inputs.push_back(Input("roughness", kProceduralInputFloat, {0.25f, 0, 0, 0}));
        m_Material.inputs.push_back(Input("tiled", kProceduralInputBoolean, {1, 0, 0, 0}));
        m_Material.inputs.push_back(Input("tint", kProceduralInputColor4, {0.1f, 0.2f, 0.3f, 1}));
        m_Material.inputs.push_back(Input("offset", kProceduralInputVector2, {2, 3, 0, 0}));
        ProceduralInputRecord pattern = Input("pattern", kProceduralInputEnum, {20, 0, 0, 0});
        pattern.enumOptions = {{10, "Running"}, {20, "Stack"}, {30, "Herringbone"}};
        m_Material.inputs.push_back(pattern);
        m_Material.inputs.push_back(Input("label", kProceduralInputString));
        m_Material.inputs.push_back(Input("mask", kProceduralInputTexture));
        m_Material.outputs = {{"diffuse", &m_Diffuse}, {"normal", &m_Normal}};
        m_Diffuse.material = &m_Material;
        m_Normal.material = &m_Material;
        m_Self = m_Runtime.NewWrapper(m_Runtime.EngineClass("ProceduralMaterial"), nullptr);
        LinkProceduralMaterialWrapper(m_Material, m_Self);
        m_DiffuseWrapper = m_Runtime.NewWrapper(m_Runtime.EngineClass("ProceduralTexture"), nullptr);
        LinkProceduralTextureWrapper(m_Diffuse, m_DiffuseWrapper);
        m_NormalWrapper = m_Runtime.NewWrapper(m_Runtime.EngineClass("ProceduralTexture"), nullptr);
        LinkProceduralTextureWrapper(m_Normal, m_NormalWrapper);
        GetProceduralProcessingRecord() = ProceduralProcessingRecord();
    }
    void TearDown() override
    {
        UnlinkProceduralWrapper(m_Diffuse.wrapper);
        UnlinkProceduralWrapper(m_Normal.wrapper);
        UnlinkProceduralWrapper(m_Material.wrapper);
    }

    ScriptingStringPtr Text(const char* text) { return m_Runtime.NewString(text); }
    ScriptingObjectPtr Destroyed(const char* name) { return m_Runtime.DestroyedWrapper(m_Runtime.EngineClass(name)); }

    FakeScriptingRuntime m_Runtime;
    ProceduralMaterialRecord m_Material;
    ProceduralTextureRecord m_Diffuse;
    ProceduralTextureRecord m_Normal;
    ScriptingObjectPtr m_Self = nullptr;
    ScriptingObjectPtr m_DiffuseWrapper = nullptr;
    ScriptingObjectPtr m_NormalWrapper = nullptr;
};
} // namespace

TEST(ProceduralMaterialBindingNames, RegistersItsFortyNineNamesOnceInOrder)
{
    std::vector<std::string> fullNames;
    for (const std::string& name : kProceduralMaterialCallOrder)
        fullNames.push_back("QueltEngine.ProceduralMaterial::" + name);
    for (const std::string& name : kProceduralTextureCallOrder)
        fullNames.push_back("QueltEngine.ProceduralTexture::" + name);
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterProceduralMaterialBindings, fullNames));
    std::vector<std::string> registered;
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterProceduralMaterialBindings))
        registered.push_back(registration.name);
    EXPECT_EQ(registered, fullNames);
}

TEST_F(ProceduralMaterialBindings, AFrozenMaterialRefusesEveryChangeNamingItselfAndTheCall)
{
    MaterialCall<SelfCall>("FreezeAndReleaseSourceData")(m_Self);
    ASSERT_TRUE(MaterialCall<bool(ScriptingObjectPtr)>("get_isFrozen")(m_Self));
    EXPECT_TRUE(m_Material.sourceDataReleased);
    m_Material.cacheSize = 1;
    const Vector4f vector{1, 2, 3, 4};
    const ColorRGBAf color;
    const struct
    {
        const char* apiName;
        std::function<void()> call;
    } cases[] = {
        {"ClearCache", [&] { MaterialCall<SelfCall>("ClearCache")(m_Self); }},
        {"cacheSize", [&] { MaterialCall<void(ScriptingObjectPtr, int32_t)>("set_cacheSize")(m_Self, 2); }},
        {"animationUpdateRate", [&] { MaterialCall<void(ScriptingObjectPtr, int32_t)>("set_animationUpdateRate")(m_Self, 9); }},
        {"RebuildTextures", [&] { MaterialCall<SelfCall>("RebuildTextures")(m_Self); }},
        {"RebuildTexturesImmediately", [&] { MaterialCall<SelfCall>("RebuildTexturesImmediately")(m_Self); }},
        {"isLoadTimeGenerated", [&] { MaterialCall<void(ScriptingObjectPtr, uint8_t)>("set_isLoadTimeGenerated")(m_Self, 0); }},
        {"isReadable", [&] { MaterialCall<void(ScriptingObjectPtr, uint8_t)>("set_isReadable")(m_Self, 1); }},
        {"SetPreset", [&] { MaterialCall<NameCall>("set_preset")(m_Self, Text("roughness=1,0,0,0;")); }},
        {"CacheProceduralProperty",
            [&] { MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, uint8_t)>("CacheProceduralProperty")(m_Self, Text("tint"), 1); }},
        {"SetProceduralString",
            [&] { MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, ScriptingStringPtr)>("SetProceduralString")(
                      m_Self, Text("label"), Text("x")); }},
        {"SetProceduralTexture",
            [&] { MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, ScriptingObjectPtr)>("SetProceduralTexture")(
                      m_Self, Text("mask"), nullptr); }},
        {"SetProceduralEnum",
            [&] { MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, int32_t)>("SetProceduralEnum")(m_Self, Text("pattern"), 0); }},
        {"SetProceduralColor",
            [&] { MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, const ColorRGBAf*)>("INTERNAL_CALL_SetProceduralColor")(
                      m_Self, Text("tint"), &color); }},
        {"SetProceduralVector",
            [&] { MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, const Vector4f*)>("INTERNAL_CALL_SetProceduralVector")(
                      m_Self, Text("offset"), &vector); }},
        {"SetProceduralFloat",
            [&] { MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, float)>("SetProceduralFloat")(m_Self, Text("roughness"), 9); }},
        {"SetProceduralBoolean",
            [&] { MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, uint8_t)>("SetProceduralBoolean")(m_Self, Text("tiled"), 0); }},
    };
    const std::string before = ProceduralMaterialGetPresetText(m_Material);
    for (const auto& c : cases)
    {
        const auto raised = CatchManaged(c.call);
        ASSERT_TRUE(raised.has_value()) << c.apiName;
        EXPECT_EQ(raised->className, "InvalidOperationException") << c.apiName;
        EXPECT_EQ(raised->message, std::string("ProceduralMaterial Bricks has been frozen with FreezeAndReleaseSourceData() and ") +
                                       c.apiName + "() cannot be used anymore.");
    }
    EXPECT_EQ(ProceduralMaterialGetPresetText(m_Material), before);
    EXPECT_EQ(m_Material.cacheSize, 1);
    EXPECT_EQ(m_Material.animationUpdateRate, 0);
    EXPECT_EQ(m_Material.loadingBehavior, kProceduralLoadingGenerate);
    EXPECT_EQ(m_Material.flags & kProceduralFlagReadable, 0u);
    EXPECT_EQ(m_Material.queuedForProcessing, 0);
    EXPECT_EQ(m_Material.inputs[5].stringValue, "");
    EXPECT_FALSE(m_Material.inputs[2].cached);
    EXPECT_EQ(m_Material.pendingRebuilds, 0);

    // Readers still answer; freezing again changes nothing.
    EXPECT_FLOAT_EQ(MaterialCall<float(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralFloat")(m_Self, Text("roughness")), 0.25f);
    MaterialCall<SelfCall>("FreezeAndReleaseSourceData")(m_Self);
    EXPECT_TRUE(MaterialCall<bool(ScriptingObjectPtr)>("get_isFrozen")(m_Self));
}

TEST_F(ProceduralMaterialBindings, ClearCacheChecksTheFrozenFlagAgainInsideTheMaterialOperation)
{
    m_Material.flags |= kProceduralFlagFrozen;
    const auto raised = CatchManaged([&] { ProceduralMaterialClearCache(m_Material); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "InvalidOperationException");
}

TEST_F(ProceduralMaterialBindings, InputsGoInAndOutByTheirType)
{
    auto setFloat = MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, float)>("SetProceduralFloat");
    auto getFloat = MaterialCall<float(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralFloat");
    setFloat(m_Self, Text("roughness"), 0.75f);
    EXPECT_FLOAT_EQ(getFloat(m_Self, Text("roughness")), 0.75f);
    // A float setter leaves an input of another type alone.
    setFloat(m_Self, Text("tiled"), 0.0f);
    EXPECT_TRUE(MaterialCall<bool(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralBoolean")(m_Self, Text("tiled")));

    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, uint8_t)>("SetProceduralBoolean")(m_Self, Text("tiled"), 0);
    EXPECT_EQ(m_Material.inputs[1].value.x, 0.0f);
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, uint8_t)>("SetProceduralBoolean")(m_Self, Text("tiled"), 1);
    EXPECT_EQ(m_Material.inputs[1].value.x, 1.0f);

    const Vector4f offset{5, 6, 7, 8};
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, const Vector4f*)>("INTERNAL_CALL_SetProceduralVector")(
        m_Self, Text("offset"), &offset);
    Vector4f readVector{};
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, Vector4f*)>("INTERNAL_CALL_GetProceduralVector")(
        m_Self, Text("offset"), &readVector);
    EXPECT_EQ(readVector.z, 7.0f);

    ColorRGBAf readColor;
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, ColorRGBAf*)>("INTERNAL_CALL_GetProceduralColor")(
        m_Self, Text("tint"), &readColor);
    EXPECT_FLOAT_EQ(readColor.b, 0.3f);

    auto getEnum = MaterialCall<int32_t(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralEnum");
    EXPECT_EQ(getEnum(m_Self, Text("pattern")), 1);
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, int32_t)>("SetProceduralEnum")(m_Self, Text("pattern"), 2);
    EXPECT_EQ(getEnum(m_Self, Text("pattern")), 2);
    // An index past the options changes nothing; a value matching no option reads -1.
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, int32_t)>("SetProceduralEnum")(m_Self, Text("pattern"), 3);
    EXPECT_EQ(getEnum(m_Self, Text("pattern")), 2);
    m_Material.inputs[4].value.x = 25;
    EXPECT_EQ(getEnum(m_Self, Text("pattern")), -1);

    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, ScriptingStringPtr)>("SetProceduralString")(
        m_Self, Text("label"), Text("north wall"));
    EXPECT_EQ(m_Runtime.StringText(
                  MaterialCall<ScriptingStringPtr(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralString")(m_Self, Text("label"))),
        "north wall");

    auto cache = MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, uint8_t)>("CacheProceduralProperty");
    auto cached = MaterialCall<bool(ScriptingObjectPtr, ScriptingStringPtr)>("IsProceduralPropertyCached");
    cache(m_Self, Text("tint"), 1);
    EXPECT_TRUE(cached(m_Self, Text("tint")));
    MaterialCall<SelfCall>("ClearCache")(m_Self);
    EXPECT_FALSE(cached(m_Self, Text("tint")));
    EXPECT_EQ(m_Material.queuedForProcessing, 1);
}

TEST_F(ProceduralMaterialBindings, UnknownInputsAnswerNeutralValues)
{
    ScriptingStringPtr unknown = Text("no such input");
    EXPECT_FALSE(MaterialCall<bool(ScriptingObjectPtr, ScriptingStringPtr)>("HasProceduralProperty")(m_Self, unknown));
    EXPECT_FALSE(MaterialCall<bool(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralBoolean")(m_Self, unknown));
    EXPECT_FALSE(MaterialCall<bool(ScriptingObjectPtr, ScriptingStringPtr)>("IsProceduralPropertyVisible")(m_Self, unknown));
    EXPECT_FALSE(MaterialCall<bool(ScriptingObjectPtr, ScriptingStringPtr)>("IsProceduralPropertyCached")(m_Self, unknown));
    EXPECT_EQ(MaterialCall<float(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralFloat")(m_Self, unknown), 0.0f);
    EXPECT_EQ(MaterialCall<int32_t(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralEnum")(m_Self, unknown), -1);
    EXPECT_EQ(MaterialCall<ScriptingObjectPtr(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralTexture")(m_Self, unknown), nullptr);
    // A texture read from an input of another type is none too.
    EXPECT_EQ(MaterialCall<ScriptingObjectPtr(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralTexture")(m_Self, Text("tint")), nullptr);
    EXPECT_EQ(m_Runtime.StringText(
                  MaterialCall<ScriptingStringPtr(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralString")(m_Self, unknown)),
        "");
    ColorRGBAf color{1, 1, 1, 1};
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, ColorRGBAf*)>("INTERNAL_CALL_GetProceduralColor")(m_Self, unknown, &color);
    EXPECT_EQ(color.r, 0.0f);
    EXPECT_EQ(color.a, 0.0f);
    Vector4f vector{1, 1, 1, 1};
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, Vector4f*)>("INTERNAL_CALL_GetProceduralVector")(m_Self, nullptr, &vector);
    EXPECT_EQ(vector.w, 0.0f);
    EXPECT_TRUE(m_Runtime.TakeLoggedErrors().empty());
}

TEST_F(ProceduralMaterialBindings, ANullNameReadsAsTheEmptyName)
{
    m_Material.inputs.push_back(Input("", kProceduralInputFloat, {3, 0, 0, 0}));
    EXPECT_TRUE(MaterialCall<bool(ScriptingObjectPtr, ScriptingStringPtr)>("HasProceduralProperty")(m_Self, nullptr));
    EXPECT_EQ(MaterialCall<float(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralFloat")(m_Self, nullptr), 3.0f);
}

TEST_F(ProceduralMaterialBindings, AMissingMaterialOrTextureRaisesAnEmptyNullReference)
{
    const struct
    {
        const char* member;
        std::function<void(ScriptingObjectPtr)> call;
        const char* wrapperClass;
    } cases[] = {
        {"GetProceduralFloat", [&](ScriptingObjectPtr self) { MaterialCall<float(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralFloat")(self, Text("roughness")); }, "ProceduralMaterial"},
        {"SetProceduralFloat", [&](ScriptingObjectPtr self) { MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, float)>("SetProceduralFloat")(self, Text("roughness"), 1); }, "ProceduralMaterial"},
        {"get_cacheSize", [&](ScriptingObjectPtr self) { MaterialCall<int32_t(ScriptingObjectPtr)>("get_cacheSize")(self); }, "ProceduralMaterial"},
        {"FreezeAndReleaseSourceData", [&](ScriptingObjectPtr self) { MaterialCall<SelfCall>("FreezeAndReleaseSourceData")(self); }, "ProceduralMaterial"},
        {"GetPixels32", [&](ScriptingObjectPtr self) { TextureCall<ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t)>("GetPixels32")(self, 0, 0, 1, 1); }, "ProceduralTexture"},
        {"get_format", [&](ScriptingObjectPtr self) { TextureCall<int32_t(ScriptingObjectPtr)>("get_format")(self); }, "ProceduralTexture"},
    };
    for (const auto& c : cases)
        for (ScriptingObjectPtr self : {static_cast<ScriptingObjectPtr>(nullptr), Destroyed(c.wrapperClass)})
        {
            const auto raised = CatchManaged([&] { c.call(self); });
            ASSERT_TRUE(raised.has_value()) << c.member;
            EXPECT_EQ(raised->nameSpace, "System") << c.member;
            EXPECT_EQ(raised->className, "NullReferenceException") << c.member;
            EXPECT_EQ(raised->message, "") << c.member;
        }
}

TEST_F(ProceduralMaterialBindings, WithoutACacheObjectTheSizeReadsFourAndSettingItChangesNothing)
{
    auto get = MaterialCall<int32_t(ScriptingObjectPtr)>("get_cacheSize");
    auto set = MaterialCall<void(ScriptingObjectPtr, int32_t)>("set_cacheSize");
    EXPECT_EQ(get(m_Self), 4);
    set(m_Self, 1);
    EXPECT_EQ(get(m_Self), 4);
    EXPECT_FALSE(m_Material.cacheSize.has_value());
    m_Material.cacheSize = 0;
    set(m_Self, 2);
    EXPECT_EQ(get(m_Self), 2);
}

TEST_F(ProceduralMaterialBindings, LoadTimeGenerationFollowsTheFlagThenTheLoadingBehaviour)
{
    auto get = MaterialCall<bool(ScriptingObjectPtr)>("get_isLoadTimeGenerated");
    const struct
    {
        int32_t behaviour;
        uint32_t flags;
        bool generated;
    } cases[] = {{kProceduralLoadingDoNothingAndCache, 0, false}, {kProceduralLoadingDoNothing, 0, false},
        {kProceduralLoadingDoNothing, kProceduralFlagGeneratedAtLoad, true}, {kProceduralLoadingBakeAndKeep, 0, true},
        {kProceduralLoadingCache, 0, true}};
    for (const auto& c : cases)
    {
        m_Material.loadingBehavior = c.behaviour;
        m_Material.flags = c.flags;
        EXPECT_EQ(get(m_Self), c.generated) << c.behaviour << " " << c.flags;
    }
    m_Material.flags = 0;
    m_Material.loadingBehavior = kProceduralLoadingDoNothingAndCache;
    MaterialCall<void(ScriptingObjectPtr, uint8_t)>("set_isLoadTimeGenerated")(m_Self, 1);
    EXPECT_EQ(MaterialCall<int32_t(ScriptingObjectPtr)>("get_loadingBehavior")(m_Self), kProceduralLoadingGenerate);
    MaterialCall<void(ScriptingObjectPtr, uint8_t)>("set_isLoadTimeGenerated")(m_Self, 0);
    EXPECT_EQ(m_Material.loadingBehavior, kProceduralLoadingDoNothing);
}

TEST_F(ProceduralMaterialBindings, RebuildsQueueThenProcessAndGenerateTheOutputs)
{
    auto processing = MaterialCall<bool(ScriptingObjectPtr)>("get_isProcessing");
    EXPECT_FALSE(processing(m_Self));
    MaterialCall<SelfCall>("RebuildTextures")(m_Self);
    EXPECT_TRUE(processing(m_Self));
    EXPECT_EQ(GetProceduralProcessingRecord().queuedMaterials, 1);
    EXPECT_FALSE(TextureCall<bool(ScriptingObjectPtr)>("HasBeenGenerated")(m_DiffuseWrapper));
    MaterialCall<SelfCall>("RebuildTexturesImmediately")(m_Self);
    EXPECT_FALSE(processing(m_Self));
    EXPECT_TRUE(TextureCall<bool(ScriptingObjectPtr)>("HasBeenGenerated")(m_DiffuseWrapper));
    EXPECT_TRUE(TextureCall<bool(ScriptingObjectPtr)>("HasBeenGenerated")(m_NormalWrapper));

    MaterialCall<void()>("StopRebuilds")();
    EXPECT_EQ(GetProceduralProcessingRecord().queuedMaterials, 0);
    EXPECT_EQ(GetProceduralProcessingRecord().stopCommands, 1);
}

TEST_F(ProceduralMaterialBindings, TheStaticCallsAnswerWithoutAnyMaterial)
{
    EXPECT_TRUE(MaterialCall<bool()>("get_isSupported")());
    auto set = MaterialCall<void(int32_t)>("set_substanceProcessorUsage");
    const struct
    {
        int32_t usage;
        int32_t priority;
    } cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 2}, {7, 0}};
    for (const auto& c : cases)
    {
        set(c.usage);
        EXPECT_EQ(MaterialCall<int32_t()>("get_substanceProcessorUsage")(), c.usage);
        EXPECT_EQ(GetProceduralProcessingRecord().threadPriority, c.priority) << c.usage;
    }
}

TEST_F(ProceduralMaterialBindings, DescriptionsCarryEveryFieldOfEachInputInOrder)
{
    m_Material.inputs[0].label = "Roughness";
    m_Material.inputs[0].group = "Surface";
    m_Material.inputs[0].hasRange = true;
    m_Material.inputs[0].maximum = 1.0f;
    m_Material.inputs[0].step = 0.125f;
    m_Material.inputs[3].componentLabels = {"U", "V"};
    ScriptingArrayPtr descriptions =
        MaterialCall<ScriptingArrayPtr(ScriptingObjectPtr)>("GetProceduralPropertyDescriptions")(m_Self);
    ASSERT_EQ(GetScriptingArrayLength(descriptions), int32_t(m_Material.inputs.size()));
    EXPECT_EQ(GetScriptingArrayElementClass(descriptions), m_Runtime.EngineClass("ProceduralPropertyDescription"));
    auto fields = [&](int index) {
        ScriptingObjectPtr description = GetScriptingArrayElementObject(descriptions, index);
        return reinterpret_cast<const ManagedDescription*>(reinterpret_cast<const char*>(description) + 16);
    };
    const ManagedDescription* roughness = fields(0);
    EXPECT_EQ(m_Runtime.StringText(roughness->name), "roughness");
    EXPECT_EQ(m_Runtime.StringText(roughness->label), "Roughness");
    EXPECT_EQ(m_Runtime.StringText(roughness->group), "Surface");
    EXPECT_EQ(roughness->type, kProceduralInputFloat);
    EXPECT_EQ(roughness->hasRange, 1);
    EXPECT_EQ(roughness->maximum, 1.0f);
    EXPECT_EQ(roughness->step, 0.125f);
    EXPECT_EQ(GetScriptingArrayLength(roughness->enumOptions), 0);
    const ManagedDescription* pattern = fields(4);
    ASSERT_EQ(GetScriptingArrayLength(pattern->enumOptions), 3);
    EXPECT_EQ(m_Runtime.StringText(reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayElementObject(pattern->enumOptions, 2))),
        "Herringbone");
    const ManagedDescription* offset = fields(3);
    ASSERT_EQ(GetScriptingArrayLength(offset->componentLabels), 2);
    EXPECT_EQ(m_Runtime.StringText(reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayElementObject(offset->componentLabels, 1))), "V");
}

TEST_F(ProceduralMaterialBindings, GeneratedTexturesAnswerTheirWrappersAndTheirMaterial)
{
    ScriptingArrayPtr textures = MaterialCall<ScriptingArrayPtr(ScriptingObjectPtr)>("GetGeneratedTextures")(m_Self);
    ASSERT_EQ(GetScriptingArrayLength(textures), 2);
    EXPECT_EQ(GetScriptingArrayElementClass(textures), m_Runtime.EngineClass("ProceduralTexture"));
    EXPECT_EQ(GetScriptingArrayElementObject(textures, 0), m_DiffuseWrapper);
    EXPECT_EQ(GetScriptingArrayElementObject(textures, 1), m_NormalWrapper);
    auto byName = MaterialCall<ScriptingObjectPtr(ScriptingObjectPtr, ScriptingStringPtr)>("GetGeneratedTexture");
    EXPECT_EQ(byName(m_Self, Text("normal")), m_NormalWrapper);
    EXPECT_EQ(byName(m_Self, Text("specular")), nullptr);
    EXPECT_EQ(TextureCall<ScriptingObjectPtr(ScriptingObjectPtr)>("GetProceduralMaterial")(m_DiffuseWrapper), m_Self);
    m_Normal.material = nullptr;
    EXPECT_EQ(TextureCall<ScriptingObjectPtr(ScriptingObjectPtr)>("GetProceduralMaterial")(m_NormalWrapper), nullptr);
}

TEST_F(ProceduralMaterialBindings, TexturesReportAlphaOutputTypeAndTheFormatOfTheirLoadingBehaviour)
{
    auto hasAlpha = TextureCall<bool(ScriptingObjectPtr)>("get_hasAlpha");
    const struct
    {
        int32_t source;
        bool alpha;
    } alphas[] = {{0, true}, {1, true}, {2, false}, {-1, false}};
    for (const auto& a : alphas)
    {
        m_Diffuse.alphaSource = a.source;
        EXPECT_EQ(hasAlpha(m_DiffuseWrapper), a.alpha) << a.source;
    }
    m_Diffuse.outputType = 2;
    EXPECT_EQ(TextureCall<int32_t(ScriptingObjectPtr)>("GetProceduralOutputType")(m_DiffuseWrapper), 2);

    auto format = TextureCall<int32_t(ScriptingObjectPtr)>("get_format");
    m_Diffuse.currentFormat = 10;
    m_Diffuse.generatedFormat = 4;
    const struct
    {
        int32_t behaviour;
        int32_t format;
    } formats[] = {{kProceduralLoadingBakeAndKeep, 10}, {kProceduralLoadingBakeAndDiscard, 10}, {kProceduralLoadingGenerate, 4},
        {kProceduralLoadingCache, 4}};
    for (const auto& f : formats)
    {
        m_Material.loadingBehavior = f.behaviour;
        EXPECT_EQ(format(m_DiffuseWrapper), f.format) << f.behaviour;
    }
    m_Diffuse.material = nullptr;
    m_Material.loadingBehavior = kProceduralLoadingBakeAndKeep;
    EXPECT_EQ(format(m_DiffuseWrapper), 4);
}

TEST_F(ProceduralMaterialBindings, PixelsAreTheWholeTextureWhateverBlockIsAskedAndOneForAnEmptyTexture)
{
    auto pixels = TextureCall<ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t)>("GetPixels32");
    ScriptingArrayPtr none = pixels(m_DiffuseWrapper, 5, 5, 100, 100);
    EXPECT_EQ(GetScriptingArrayLength(none), 1);

    m_Normal.width = 3;
    m_Normal.height = 2;
    m_Normal.pixels.resize(6);
    m_Normal.pixels[5] = ColorRGBA32{1, 2, 3, 4};
    ScriptingArrayPtr all = pixels(m_NormalWrapper, 1, 1, 1, 1);
    ASSERT_EQ(GetScriptingArrayLength(all), 6);
    EXPECT_EQ(GetScriptingArrayElementClass(all), m_Runtime.EngineClass("Color32"));
    EXPECT_EQ(static_cast<ColorRGBA32*>(GetScriptingArrayElementPtr(all, 5, 4))->a, 4);
}

TEST_F(ProceduralMaterialBindings, APresetReadsTheNumericInputsAndSetsThoseItNames)
{
    auto get = MaterialCall<ScriptingStringPtr(ScriptingObjectPtr)>("get_preset");
    const std::string preset = m_Runtime.StringText(get(m_Self));
    EXPECT_EQ(preset.find("label"), std::string::npos);
    EXPECT_NE(preset.find("roughness=0.25,0,0,0;"), std::string::npos);
    MaterialCall<NameCall>("set_preset")(m_Self, Text("roughness=0.5,0,0,0;tint=1,0,0,1;unknown=1,1,1,1;offset=broken"));
    EXPECT_EQ(m_Material.inputs[0].value.x, 0.5f);
    EXPECT_EQ(m_Material.inputs[2].value.y, 0.0f);
    EXPECT_EQ(m_Material.inputs[2].value.x, 1.0f);
    EXPECT_EQ(m_Material.inputs[3].value.x, 2.0f);
}

TEST_F(ProceduralMaterialBindings, ReadabilityAndTheAnimationRateAreStored)
{
    MaterialCall<void(ScriptingObjectPtr, uint8_t)>("set_isReadable")(m_Self, 1);
    EXPECT_TRUE(MaterialCall<bool(ScriptingObjectPtr)>("get_isReadable")(m_Self));
    EXPECT_EQ(m_Material.flags, kProceduralFlagReadable);
    MaterialCall<void(ScriptingObjectPtr, uint8_t)>("set_isReadable")(m_Self, 0);
    EXPECT_EQ(m_Material.flags, 0u);
    MaterialCall<void(ScriptingObjectPtr, int32_t)>("set_animationUpdateRate")(m_Self, 42);
    EXPECT_EQ(MaterialCall<int32_t(ScriptingObjectPtr)>("get_animationUpdateRate")(m_Self), 42);
    m_Material.cachedDataAvailable = true;
    EXPECT_TRUE(MaterialCall<bool(ScriptingObjectPtr)>("get_isCachedDataAvailable")(m_Self));
}

TEST_F(ProceduralMaterialBindings, AMaterialThatBakesAndDiscardsKeepsItsInputsWhileTheWorldPlaysAndTheEnumSetterWarns)
{
    ASSERT_TRUE(IsWorldPlaying());
    m_Material.loadingBehavior = kProceduralLoadingBakeAndDiscard;
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, float)>("SetProceduralFloat")(m_Self, Text("roughness"), 0.9f);
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, ScriptingStringPtr)>("SetProceduralString")(
        m_Self, Text("label"), Text("kept"));
    EXPECT_TRUE(m_Runtime.TakeLoggedErrors().empty());
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, int32_t)>("SetProceduralEnum")(m_Self, Text("pattern"), 0);
    EXPECT_EQ(m_Runtime.TakeLoggedErrors(),
        std::vector<std::string>{"ProceduralMaterial Bricks is in 'BakeAndDiscard' mode and its inputs cannot be set."});
    EXPECT_EQ(m_Material.inputs[0].value.x, 0.25f);
    EXPECT_EQ(m_Material.inputs[5].stringValue, "");
    EXPECT_EQ(m_Material.inputs[4].value.x, 20.0f);
}
