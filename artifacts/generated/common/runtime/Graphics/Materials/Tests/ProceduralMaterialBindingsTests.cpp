// The procedural material family's internal calls over real ProceduralMaterial and ProceduralTexture
// objects on the fake runtime: the names in order, the frozen check of every changing binding (the
// material's and the operation's names in the message, nothing changed) while readers still work,
// inputs by type, neutral answers for unknown inputs, the null references of a missing or
// non-procedural receiver, descriptions, generated textures and their material, and the pixels.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Procedural/Inputs/SubstanceInput.h"
#include "Runtime/Procedural/Material/ProceduralMaterial.h"
#include "Runtime/Procedural/System/SubstanceMaterialQueue.h"
#include "Runtime/Procedural/Texture/ProceduralTexture.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"

namespace
{
// The order is part of what is checked: the registration test compares the registered sequence
// with this list element by element, so a call added to the bindings must be added here at the
// same position. There are 43 names here and 6 for textures, which gives the 49 in the test's
// name.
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

// The caller spells out the call's whole signature, and the registered pointer comes back as that
// type. The signature must therefore match the binding exactly, down to uint8_t for boolean
// arguments and pointers for vectors and colours passed by reference.
template<class Function>
Function* MaterialCall(const char* member)
{
    Function* function = FindRegisteredBindingAs<Function>(
        &RegisterProceduralMaterialBindings, std::string("QueltEngine.ProceduralMaterial::") + member);
    // An ASSERT cannot be used in a function that returns a value, so a missing name records a
    // failure with the member's name and the null pointer still goes back to the caller.
    EXPECT_NE(function, nullptr) << member;
    return function;
}

template<class Function>
Function* TextureCall(const char* member)
{
    // Texture calls are looked up through the same registrar as the material's; only the class
    // prefix of the name differs.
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
    // The field order and widths must mirror the managed object, because the description test lays
    // this struct over raw memory 16 bytes past the object's start. With 8-byte pointers the three
    // strings take offsets 0, 8 and 16, and type follows at 24.
    ScriptingStringPtr name;
    ScriptingStringPtr label;
    ScriptingStringPtr group;
    int32_t type;
    // One byte at offset 28. The float after it needs 4-byte alignment, so three bytes of padding
    // follow and minimum lands at 32; widening or moving this field would shift what the test
    // reads.
    uint8_t hasRange;
    float minimum;
    float maximum;
    float step;
    // The three floats end at 44, so with 8-byte pointers this array reference is aligned up to
    // offset 48 and the labels follow at 56.
    ScriptingArrayPtr enumOptions;
    ScriptingArrayPtr componentLabels;
};

// Counts what the materials ask of the processing system, which these tests keep out of the way.
class CountingQueue : public SubstanceMaterialQueue
{
public:
    // Only the request is counted and no computation starts, so a test can tell whether a call
    // asked for work without any pixels being produced.
    void QueueSubstance(ProceduralMaterial&, bool) override { ++queued; }
    bool QueueLink(ProceduralMaterial&) override { return false; }
    void WaitForMaterial(ProceduralMaterial&) override { ++waited; }
    void WaitForAll() override {}
    void AddAnimatedMaterial(ProceduralMaterial&) override {}
    void RemoveAnimatedMaterial(int32_t) override {}
    void RemoveHandleUser(KitHandle*, int32_t) override {}

    int queued = 0;
    int waited = 0;
};

// A material as loading leaves it, without a package: inputs of each kind and two outputs it owns.
class ProceduralMaterialBindings : public TextureTestBase
{
protected:
    // The counting queue goes in before the material is created, so every request the material
    // makes from then on reaches m_Queue. The queue found here is remembered so that TearDown can
    // put it back.
    void SetUp() override
    {
        TextureTestBase::SetUp();
        m_InstalledQueue = GetSubstanceMaterialQueue();
        SetSubstanceMaterialQueue(&m_Queue);
        m_Material = static_cast<ProceduralMaterial*>(CreateObjectOfType(ProceduralMaterial::GetClassTypeRecord()));
        m_Material->SetName("Bricks");
        m_Objects.push_back(m_Material);
        // The order of these inputs matters, because tests address them by position: Stored(0) is
        // the roughness, Stored(1) is the tiled switch, and description 4 is the pattern.
        AddInput("roughness", 1, 0, {0.25f, 0, 0, 0});
        AddInput("tiled", 0, 4, {1, 0, 0, 0});
        AddInput("tint", 6, 3, {0.1f, 0.2f, 0.3f, 1});
        AddInput("offset", 2, 1, {2, 3, 0, 0});
        // An enum input stores the value of an item, not its position. With items 10, 20 and 30
        // the stored 20 is the second one, so the enum getter answers 1. The items are added
        // before the next AddInput call, which could reallocate the vector and leave this
        // reference dangling.
        SubstanceInput& pattern = AddInput("pattern", kSubstanceInputTypeEnum, 4, {20, 0, 0, 0});
        pattern.enumValues.push_back(SubstanceEnumItem{10, core::string("Running", kMemSubstance)});
        pattern.enumValues.push_back(SubstanceEnumItem{20, core::string("Stack", kMemSubstance)});
        pattern.enumValues.push_back(SubstanceEnumItem{30, core::string("Herringbone", kMemSubstance)});
        AddInput("label", kSubstanceInputTypeString, 7, {0, 0, 0, 0});
        AddInput("mask", kSubstanceInputTypeTexture, kSubstanceInternalImage, {0, 0, 0, 0});
        m_Material->GetData().m_TextureInputs.push_back(0);
        // The outputs are made after the material because each one records the material's instance
        // ID. Their order fixes the generated texture array: diffuse at 0, normal at 1.
        m_Diffuse = MakeOutput("diffuse");
        m_Normal = MakeOutput("normal");
        m_Self = m_Runtime.WrapperOf(*m_Material);
    }

    void TearDown() override
    {
        // The base tears down first, while the counting queue is still installed, so anything
        // asked of the processing system in that step still reaches m_Queue. The earlier queue is
        // restored last, before m_Queue goes away with the fixture.
        TextureTestBase::TearDown();
        SetSubstanceMaterialQueue(m_InstalledQueue);
    }

    // Appends straight to the material's data and returns the stored element, not the local copy,
    // so a test can fill in further fields. The reference holds only until the next input is
    // added.
    SubstanceInput& AddInput(const char* name, int32_t type, int32_t internalType, Vector4f value)
    {
        SubstanceInput input;
        input.name.assign(name);
        input.type = type;
        input.internalType = internalType;
        input.value.scalar[0] = value.x;
        input.value.scalar[1] = value.y;
        input.value.scalar[2] = value.z;
        input.value.scalar[3] = value.w;
        m_Material->GetData().m_Inputs.push_back(input);
        return m_Material->GetData().m_Inputs.back();
    }
    // Links the two objects in both directions by instance ID: the texture names its owner and the
    // material lists the texture. Because the material holds an ID and not a pointer, a texture
    // can be destroyed while its entry stays in the list.
    ProceduralTexture* MakeOutput(const char* name)
    {
        ProceduralTexture* texture = MakeTexture<ProceduralTexture>();
        texture->SetName(name);
        // The output format is set before the engine format is updated, so that the update works
        // from the format given here.
        texture->SetOutputFormat(1);
        texture->UpdateEngineFormat();
        texture->SetOwnerMaterial(m_Material->GetInstanceID());
        m_Material->GetTextureIDs().push_back(texture->GetInstanceID());
        return texture;
    }
    ScriptingStringPtr Text(const char* text) { return m_Runtime.NewString(text); }
    ScriptingObjectPtr Destroyed(const char* name) { return m_Runtime.DestroyedWrapper(m_Runtime.EngineClass(name)); }
    // Reads the native value directly, past the bindings, so a setter can be checked without
    // relying on the matching getter.
    float Stored(size_t input, int component = 0) const { return m_Material->GetData().m_Inputs[input].value.scalar[component]; }

    CountingQueue m_Queue;
    SubstanceMaterialQueue* m_InstalledQueue = nullptr;
    FakeScriptingRuntime m_Runtime;
    ProceduralMaterial* m_Material = nullptr;
    ProceduralTexture* m_Diffuse = nullptr;
    ProceduralTexture* m_Normal = nullptr;
    ScriptingObjectPtr m_Self = nullptr;
};
} // namespace

TEST(ProceduralMaterialBindingNames, RegistersItsFortyNineNamesOnceInOrder)
{
    std::vector<std::string> fullNames;
    // The material's calls come first and the texture's after them, as one sequence, because a
    // single registrar provides both classes.
    for (const std::string& name : kProceduralMaterialCallOrder)
        fullNames.push_back("QueltEngine.ProceduralMaterial::" + name);
    for (const std::string& name : kProceduralTextureCallOrder)
        fullNames.push_back("QueltEngine.ProceduralTexture::" + name);
    // Two checks are needed. This one covers each name being registered once, and the comparison
    // below covers the order and any additional name.
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterProceduralMaterialBindings, fullNames));
    std::vector<std::string> registered;
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterProceduralMaterialBindings))
        registered.push_back(registration.name);
    EXPECT_EQ(registered, fullNames);
}

TEST_F(ProceduralMaterialBindings, AFrozenMaterialRefusesEveryChangeNamingItselfAndTheCall)
{
    // The freeze goes through the binding as well. The assertion after it stops the test if the
    // material is not frozen, since every case below would then change the material instead of
    // being refused.
    MaterialCall<SelfCall>("FreezeAndReleaseSourceData")(m_Self);
    ASSERT_TRUE(MaterialCall<bool(ScriptingObjectPtr)>("get_isFrozen")(m_Self));
    // The lambdas below capture these by reference and run later in the loop, so both must outlive
    // the table.
    const Vector4f vector{1, 2, 3, 4};
    const ColorRGBAf color;
    // The name in the message is not always the registered one: set_cacheSize reports as
    // cacheSize, set_preset as SetPreset, and the INTERNAL_CALL_ prefix is dropped. Several
    // arguments differ from the current state on purpose, such as roughness 9 against 0.25 or
    // tiled 0 against 1, so that a change slipping past the check would show afterwards.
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
        {"SetPreset", [&] { MaterialCall<NameCall>("set_preset")(m_Self, Text("<sbspresets formatversion=\"1.0\" count=\"1\">")); }},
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
    // The preset text serves as a snapshot of the input values, so one comparison after the loop
    // covers many of the inputs that the refused setters name.
    const core::string before = m_Material->GetPreset();
    for (const auto& c : cases)
    {
        // The exception is caught for each case, so one table can run every refused call against
        // the same frozen material.
        const auto raised = CatchManaged(c.call);
        ASSERT_TRUE(raised.has_value()) << c.apiName;
        EXPECT_EQ(raised->className, "InvalidOperationException") << c.apiName;
        // The parentheses are added for properties too. The second case, for example, reads
        // "ProceduralMaterial Bricks has been frozen with FreezeAndReleaseSourceData() and
        // cacheSize() cannot be used anymore."
        EXPECT_EQ(raised->message, std::string("ProceduralMaterial Bricks has been frozen with FreezeAndReleaseSourceData() and ") +
                                       c.apiName + "() cannot be used anymore.");
    }
    EXPECT_EQ(m_Material->GetPreset(), before);
    // SetUp does not touch the rate or the loading behaviour, so 42 and 1 are what the material
    // had before the refused calls tried to write 9 and 0.
    EXPECT_EQ(m_Material->GetAnimationUpdateRate(), 42);
    EXPECT_EQ(m_Material->GetData().m_LoadingBehavior, 1);
    EXPECT_FALSE(m_Material->IsReadable());
    EXPECT_EQ(m_Material->GetPendingRebuilds(), 0);
    // The refused rebuilds and the refused cache clearing never got as far as the queue, and
    // freezing asked for no work either.
    EXPECT_EQ(m_Queue.queued, 0);

    // Readers still answer; freezing again changes nothing.
    EXPECT_FLOAT_EQ(MaterialCall<float(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralFloat")(m_Self, Text("roughness")), 0.25f);
    MaterialCall<SelfCall>("FreezeAndReleaseSourceData")(m_Self);
    EXPECT_TRUE(MaterialCall<bool(ScriptingObjectPtr)>("get_isFrozen")(m_Self));
}

TEST_F(ProceduralMaterialBindings, InputsGoInAndOutByTheirType)
{
    auto setFloat = MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, float)>("SetProceduralFloat");
    auto getFloat = MaterialCall<float(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralFloat");
    setFloat(m_Self, Text("roughness"), 0.75f);
    EXPECT_FLOAT_EQ(getFloat(m_Self, Text("roughness")), 0.75f);

    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, uint8_t)>("SetProceduralBoolean")(m_Self, Text("tiled"), 0);
    // A boolean is kept as a float in the first component of the input's value, 0 for false and 1
    // for true.
    EXPECT_EQ(Stored(1), 0.0f);
    EXPECT_FALSE(MaterialCall<bool(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralBoolean")(m_Self, Text("tiled")));
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, uint8_t)>("SetProceduralBoolean")(m_Self, Text("tiled"), 1);
    EXPECT_EQ(Stored(1), 1.0f);

    const Vector4f offset{5, 6, 7, 8};
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, const Vector4f*)>("INTERNAL_CALL_SetProceduralVector")(
        m_Self, Text("offset"), &offset);
    Vector4f readVector{};
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, Vector4f*)>("INTERNAL_CALL_GetProceduralVector")(
        m_Self, Text("offset"), &readVector);
    // Only the first two components are checked. The input was set from 5, 6, 7, 8, and the test
    // leaves open what comes back in z and w.
    EXPECT_EQ(readVector.x, 5.0f);
    EXPECT_EQ(readVector.y, 6.0f);

    const ColorRGBAf tint{0.5f, 0.25f, 0.125f, 1.0f};
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, const ColorRGBAf*)>("INTERNAL_CALL_SetProceduralColor")(
        m_Self, Text("tint"), &tint);
    ColorRGBAf readColor;
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, ColorRGBAf*)>("INTERNAL_CALL_GetProceduralColor")(
        m_Self, Text("tint"), &readColor);
    // The components all differ, so a mix-up of red and blue on the way in or out would fail here.
    EXPECT_FLOAT_EQ(readColor.r, 0.5f);
    EXPECT_FLOAT_EQ(readColor.b, 0.125f);

    auto getEnum = MaterialCall<int32_t(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralEnum");
    // The getter answers a position: the stored 20 matches the second item, hence 1. The setter
    // takes a position as well, so with three items the valid range is 0 to 2.
    EXPECT_EQ(getEnum(m_Self, Text("pattern")), 1);
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, int32_t)>("SetProceduralEnum")(m_Self, Text("pattern"), 2);
    EXPECT_EQ(getEnum(m_Self, Text("pattern")), 2);
    // An index past the items changes nothing.
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, int32_t)>("SetProceduralEnum")(m_Self, Text("pattern"), 3);
    EXPECT_EQ(getEnum(m_Self, Text("pattern")), 2);

    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, ScriptingStringPtr)>("SetProceduralString")(
        m_Self, Text("label"), Text("north wall"));
    EXPECT_EQ(m_Runtime.StringText(
                  MaterialCall<ScriptingStringPtr(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralString")(m_Self, Text("label"))),
        "north wall");

    // An image input takes a texture's wrapper and answers the same wrapper.
    Texture2D* image = MakeTexture2D();
    // The comparison below is by address, so it holds only if the getter finds the very wrapper
    // that already belongs to the image instead of making a second one.
    ScriptingObjectPtr imageWrapper = m_Runtime.WrapperOf(*image);
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, ScriptingObjectPtr)>("SetProceduralTexture")(m_Self, Text("mask"), imageWrapper);
    EXPECT_EQ(MaterialCall<ScriptingObjectPtr(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralTexture")(m_Self, Text("mask")),
        imageWrapper);

    auto cache = MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, uint8_t)>("CacheProceduralProperty");
    auto cached = MaterialCall<bool(ScriptingObjectPtr, ScriptingStringPtr)>("IsProceduralPropertyCached");
    // The cached mark belongs to the input and is set by name, while ClearCache takes no name and
    // still removes it from the tint.
    cache(m_Self, Text("tint"), 1);
    EXPECT_TRUE(cached(m_Self, Text("tint")));
    MaterialCall<SelfCall>("ClearCache")(m_Self);
    EXPECT_FALSE(cached(m_Self, Text("tint")));
    // The counter has been running since SetUp, across all the setters above, so only a lower
    // bound is checked.
    EXPECT_GE(m_Queue.queued, 1) << "clearing the cache asks for a computation";
}

TEST_F(ProceduralMaterialBindings, UnknownInputsAnswerNeutralValues)
{
    ScriptingStringPtr unknown = Text("no such input");
    EXPECT_FALSE(MaterialCall<bool(ScriptingObjectPtr, ScriptingStringPtr)>("HasProceduralProperty")(m_Self, unknown));
    EXPECT_FALSE(MaterialCall<bool(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralBoolean")(m_Self, unknown));
    EXPECT_FALSE(MaterialCall<bool(ScriptingObjectPtr, ScriptingStringPtr)>("IsProceduralPropertyCached")(m_Self, unknown));
    EXPECT_EQ(MaterialCall<float(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralFloat")(m_Self, unknown), 0.0f);
    // Zero would be a valid position, the first item, so an unknown enum answers -1 instead.
    EXPECT_EQ(MaterialCall<int32_t(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralEnum")(m_Self, unknown), -1);
    EXPECT_EQ(MaterialCall<ScriptingObjectPtr(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralTexture")(m_Self, unknown), nullptr);
    // A texture read from an input of another type is none too.
    EXPECT_EQ(MaterialCall<ScriptingObjectPtr(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralTexture")(m_Self, Text("tint")), nullptr);
    EXPECT_EQ(m_Runtime.StringText(
                  MaterialCall<ScriptingStringPtr(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralString")(m_Self, unknown)),
        "");
    // The colour and the vector start at 1 in every component, so the zeros checked below prove
    // that the call wrote its out parameter and did not merely leave it alone.
    ColorRGBAf color{1, 1, 1, 1};
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, ColorRGBAf*)>("INTERNAL_CALL_GetProceduralColor")(m_Self, unknown, &color);
    EXPECT_EQ(color.r, 0.0f);
    EXPECT_EQ(color.a, 0.0f);
    Vector4f vector{1, 1, 1, 1};
    // The name is null here instead of unknown: a null name takes the same neutral path and raises
    // nothing.
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, Vector4f*)>("INTERNAL_CALL_GetProceduralVector")(m_Self, nullptr, &vector);
    EXPECT_EQ(vector.w, 0.0f);
    // Setters of unknown names change nothing and raise nothing.
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, float)>("SetProceduralFloat")(m_Self, unknown, 4.0f);
    // The first input still has its initial value, so the 4 was not written to some other input in
    // place of the unknown one.
    EXPECT_EQ(Stored(0), 0.25f);
}

TEST_F(ProceduralMaterialBindings, AMissingOrNonProceduralReceiverRaisesAnEmptyNullReference)
{
    Material* plain = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
    m_Objects.push_back(plain);
    ScriptingObjectPtr plainMaterial = m_Runtime.WrapperOf(*plain);
    ScriptingObjectPtr plainTexture = m_Runtime.WrapperOf(*MakeTexture2D());
    // Each row carries what its receivers need: the class whose destroyed wrapper is tried, and a
    // live object of the wrong kind, a plain material for material calls and a plain texture for
    // texture calls.
    const struct
    {
        const char* member;
        std::function<void(ScriptingObjectPtr)> call;
        const char* wrapperClass;
        ScriptingObjectPtr other;
    } cases[] = {
        {"GetProceduralFloat", [&](ScriptingObjectPtr self) { MaterialCall<float(ScriptingObjectPtr, ScriptingStringPtr)>("GetProceduralFloat")(self, Text("roughness")); }, "ProceduralMaterial", plainMaterial},
        {"SetProceduralFloat", [&](ScriptingObjectPtr self) { MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, float)>("SetProceduralFloat")(self, Text("roughness"), 1); }, "ProceduralMaterial", plainMaterial},
        {"get_cacheSize", [&](ScriptingObjectPtr self) { MaterialCall<int32_t(ScriptingObjectPtr)>("get_cacheSize")(self); }, "ProceduralMaterial", plainMaterial},
        {"FreezeAndReleaseSourceData", [&](ScriptingObjectPtr self) { MaterialCall<SelfCall>("FreezeAndReleaseSourceData")(self); }, "ProceduralMaterial", plainMaterial},
        {"GetPixels32", [&](ScriptingObjectPtr self) { TextureCall<ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t)>("GetPixels32")(self, 0, 0, 1, 1); }, "ProceduralTexture", plainTexture},
        {"get_format", [&](ScriptingObjectPtr self) { TextureCall<int32_t(ScriptingObjectPtr)>("get_format")(self); }, "ProceduralTexture", plainTexture},
    };
    // Six calls with three receivers each make 18 checks: null, a wrapper whose object is gone,
    // and a live object of another type. The cast gives the null the same type as its neighbours,
    // without which the braced list has no single element type.
    for (const auto& c : cases)
        for (ScriptingObjectPtr self : {static_cast<ScriptingObjectPtr>(nullptr), Destroyed(c.wrapperClass), c.other})
        {
            const auto raised = CatchManaged([&] { c.call(self); });
            ASSERT_TRUE(raised.has_value()) << c.member;
            EXPECT_EQ(raised->nameSpace, "System") << c.member;
            EXPECT_EQ(raised->className, "NullReferenceException") << c.member;
            // The message must be empty and not just differ in wording, so the three kinds of
            // receiver cannot be told apart by the managed caller.
            EXPECT_EQ(raised->message, "") << c.member;
        }
}

TEST_F(ProceduralMaterialBindings, WithoutAHolderTheCacheSizeReadsFourAndSettingItChangesNothing)
{
    // The material of this fixture has no package, and so nothing that could hold a cache size.
    // The 1 is dropped without an exception, and the getter falls back to 4.
    MaterialCall<void(ScriptingObjectPtr, int32_t)>("set_cacheSize")(m_Self, 1);
    EXPECT_EQ(MaterialCall<int32_t(ScriptingObjectPtr)>("get_cacheSize")(m_Self), 4);
}

TEST_F(ProceduralMaterialBindings, LoadTimeGenerationReadabilityAndTheAnimationRateAreStored)
{
    auto get = MaterialCall<bool(ScriptingObjectPtr)>("get_isLoadTimeGenerated");
    auto set = MaterialCall<void(ScriptingObjectPtr, uint8_t)>("set_isLoadTimeGenerated");
    set(m_Self, 0);
    EXPECT_FALSE(get(m_Self));
    // The setter works by changing the loading behaviour: 0 turns load-time generation off by
    // storing 0, and 1 further down stores 1.
    EXPECT_EQ(MaterialCall<int32_t(ScriptingObjectPtr)>("get_loadingBehavior")(m_Self), 0);
    // The flag is set directly in the data while the behaviour stays 0, which shows that the
    // getter looks at both and that either one is enough.
    m_Material->GetData().m_Flags |= kProceduralAnimated;
    EXPECT_TRUE(get(m_Self)) << "an animated material is generated at load whatever its behaviour";
    // The flag is converted to an unsigned 32-bit value before it is inverted, so the mask clears
    // just this bit. It has to go before the next step, or the getter's answer would no longer
    // depend on the behaviour.
    m_Material->GetData().m_Flags &= ~uint32_t(kProceduralAnimated);
    set(m_Self, 1);
    EXPECT_EQ(MaterialCall<int32_t(ScriptingObjectPtr)>("get_loadingBehavior")(m_Self), 1);

    MaterialCall<void(ScriptingObjectPtr, uint8_t)>("set_isReadable")(m_Self, 1);
    EXPECT_TRUE(MaterialCall<bool(ScriptingObjectPtr)>("get_isReadable")(m_Self));
    // Readability is held as a bit in the material's flags, so the check reads the data as well as
    // the getter.
    EXPECT_NE(m_Material->GetData().m_Flags & kProceduralReadable, 0u);
    MaterialCall<void(ScriptingObjectPtr, int32_t)>("set_animationUpdateRate")(m_Self, 7);
    EXPECT_EQ(MaterialCall<int32_t(ScriptingObjectPtr)>("get_animationUpdateRate")(m_Self), 7);
    EXPECT_FALSE(MaterialCall<bool(ScriptingObjectPtr)>("get_isProcessing")(m_Self));
    EXPECT_FALSE(MaterialCall<bool(ScriptingObjectPtr)>("get_isCachedDataAvailable")(m_Self));
}

TEST_F(ProceduralMaterialBindings, TheStaticCallsReachTheProcessingSystem)
{
    EXPECT_TRUE(MaterialCall<bool()>("get_isSupported")());
    auto get = MaterialCall<int32_t()>("get_substanceProcessorUsage");
    auto set = MaterialCall<void(int32_t)>("set_substanceProcessorUsage");
    // This setting has no receiver and is shared by the whole process, so the value found here is
    // put back at the end; otherwise later tests would run with 2.
    const int32_t before = get();
    set(2);
    EXPECT_EQ(get(), 2);
    set(before);
    EXPECT_EQ(get(), before);
    // There is no result to check: the call only has to return without raising.
    MaterialCall<void()>("StopRebuilds")();
}

TEST_F(ProceduralMaterialBindings, DescriptionsCarryEveryFieldOfEachInputInOrder)
{
    // The reference stays valid because no input is added after this point.
    SubstanceInput& roughness = m_Material->GetData().m_Inputs[0];
    roughness.label.assign("Roughness");
    roughness.group.assign("Surface");
    roughness.minimum = 0.0f;
    roughness.maximum = 1.0f;
    roughness.step = 0.05f;
    // This flag is what makes hasRange come out as 1. The pattern input does not have it and
    // reports 0.
    roughness.flags |= kSubstanceInputClamp;
    roughness.componentLabels.push_back(core::string("R", kMemSubstance));
    ScriptingArrayPtr descriptions = MaterialCall<ScriptingArrayPtr(ScriptingObjectPtr)>("GetProceduralPropertyDescriptions")(m_Self);
    // Seven is the number of inputs SetUp adds. The assertion guards the indexed reads below.
    ASSERT_EQ(GetScriptingArrayLength(descriptions), 7);
    auto fields = [&](int index) {
        ScriptingObjectPtr description = GetScriptingArrayElementObject(descriptions, index);
        // Skips the 16-byte object header to reach the fields. The read goes through raw memory,
        // so ManagedDescription has to match the layout that the binding fills.
        return reinterpret_cast<const ManagedDescription*>(reinterpret_cast<const char*>(description) + 16);
    };
    const ManagedDescription* first = fields(0);
    EXPECT_EQ(m_Runtime.StringText(first->name), "roughness");
    EXPECT_EQ(m_Runtime.StringText(first->label), "Roughness");
    EXPECT_EQ(m_Runtime.StringText(first->group), "Surface");
    EXPECT_EQ(first->type, 1);
    EXPECT_EQ(first->hasRange, 1);
    EXPECT_EQ(first->maximum, 1.0f);
    EXPECT_FLOAT_EQ(first->step, 0.05f);
    ASSERT_EQ(GetScriptingArrayLength(first->componentLabels), 1);
    EXPECT_EQ(m_Runtime.StringText(GetScriptingArrayElementString(first->componentLabels, 0)), "R");
    const ManagedDescription* pattern = fields(4);
    EXPECT_EQ(pattern->type, kSubstanceInputTypeEnum);
    EXPECT_EQ(pattern->hasRange, 0);
    ASSERT_EQ(GetScriptingArrayLength(pattern->enumOptions), 3);
    EXPECT_EQ(m_Runtime.StringText(GetScriptingArrayElementString(pattern->enumOptions, 2)), "Herringbone");
}

TEST_F(ProceduralMaterialBindings, GeneratedTexturesAnswerTheirWrappersAndTheirMaterial)
{
    ScriptingArrayPtr textures = MaterialCall<ScriptingArrayPtr(ScriptingObjectPtr)>("GetGeneratedTextures")(m_Self);
    ASSERT_EQ(GetScriptingArrayLength(textures), 2);
    ScriptingObjectPtr diffuse = GetScriptingArrayElementObject(textures, 0);
    // The array holds each texture's existing wrapper, not a new object, so comparing addresses is
    // enough.
    EXPECT_EQ(diffuse, m_Runtime.WrapperOf(*m_Diffuse));
    EXPECT_EQ(MaterialCall<ScriptingObjectPtr(ScriptingObjectPtr, ScriptingStringPtr)>("GetGeneratedTexture")(m_Self, Text("normal")),
        m_Runtime.WrapperOf(*m_Normal));
    EXPECT_EQ(MaterialCall<ScriptingObjectPtr(ScriptingObjectPtr, ScriptingStringPtr)>("GetGeneratedTexture")(m_Self, Text("none")), nullptr);
    // The way back uses the owner's instance ID stored on the texture and ends at the same
    // material wrapper the test started from.
    EXPECT_EQ(TextureCall<ScriptingObjectPtr(ScriptingObjectPtr)>("GetProceduralMaterial")(diffuse), m_Self);

    // A destroyed output leaves a null in its place.
    Forget(m_Normal);
    DestroyObjectInstance(m_Normal);
    // The array is fetched anew because each one is a snapshot. Its length stays 2, since the
    // material still lists the destroyed texture's ID, and the positions of the other outputs do
    // not shift.
    textures = MaterialCall<ScriptingArrayPtr(ScriptingObjectPtr)>("GetGeneratedTextures")(m_Self);
    ASSERT_EQ(GetScriptingArrayLength(textures), 2);
    EXPECT_EQ(GetScriptingArrayElementObject(textures, 1), nullptr);
}

TEST_F(ProceduralMaterialBindings, TexturesReportTheirOutputAlphaGenerationAndPixels)
{
    ScriptingObjectPtr diffuse = m_Runtime.WrapperOf(*m_Diffuse);
    m_Diffuse->SetOutputType(2);
    EXPECT_EQ(TextureCall<int32_t(ScriptingObjectPtr)>("GetProceduralOutputType")(diffuse), 2);
    EXPECT_TRUE(TextureCall<bool(ScriptingObjectPtr)>("get_hasAlpha")(diffuse));
    EXPECT_FALSE(TextureCall<bool(ScriptingObjectPtr)>("HasBeenGenerated")(diffuse));
    // As long as the texture has no baked pixels, the answer is its engine format. The last check
    // of this test shows the other case.
    EXPECT_EQ(TextureCall<int32_t(ScriptingObjectPtr)>("get_format")(diffuse), m_Diffuse->GetEngineFormat());

    auto pixels = TextureCall<ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t)>("GetPixels32");
    // Nothing kept yet: one transparent black pixel after the texture's refusal.
    ScriptingArrayPtr none = pixels(diffuse, 0, 0, 9, 9);
    // The block asked for is 9 by 9, yet a single pixel comes back, so a caller gets a usable
    // array and not null.
    ASSERT_EQ(GetScriptingArrayLength(none), 1);
    EXPECT_EQ(static_cast<const ColorRGBA32*>(GetScriptingArrayElementPtr(none, 0, sizeof(ColorRGBA32)))->a, 0);

    // The material is made readable before the pixels are handed over, so the texture has its
    // permission to keep them in place when they arrive.
    m_Material->SetReadable(true);
    ProceduralTextureParameters kept;
    kept.width = 2;
    kept.height = 2;
    kept.mipLevels = 1;
    kept.textureFormat = 4;
    // Two by two pixels at four bytes each need exactly 16 bytes. All values differ, so each
    // channel of each pixel can be recognised.
    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    m_Diffuse->SetBakedData(bytes, sizeof(bytes), kept);
    ScriptingArrayPtr all = pixels(diffuse, 1, 1, 1, 1);
    // A 1 by 1 block at (1, 1) was requested, but the result has all 2 x 2 = 4 pixels. The
    // position and size do not narrow it.
    ASSERT_EQ(GetScriptingArrayLength(all), 4) << "the whole level, whatever block is named";
    const auto* read = static_cast<const ColorRGBA32*>(GetScriptingArrayElementPtr(all, 0, sizeof(ColorRGBA32)));
    // Pixel 3 starts at byte 3 x 4 = 12, so its red is 13 and its alpha 16, in the order the bytes
    // were given.
    EXPECT_EQ(read[3].r, 13);
    EXPECT_EQ(read[3].a, 16);

    // Baked and kept: the format of the baked pixels.
    m_Material->GetData().m_LoadingBehavior = 2;
    // The 4 is the textureFormat passed with the baked bytes. The loading behaviour has to change
    // first, because the answer depends on it as well as on the data being there.
    EXPECT_EQ(TextureCall<int32_t(ScriptingObjectPtr)>("get_format")(diffuse), 4);
}

TEST_F(ProceduralMaterialBindings, APresetRoundTripsTheInputsThroughTheBindings)
{
    ScriptingStringPtr preset = MaterialCall<ScriptingStringPtr(ScriptingObjectPtr)>("get_preset")(m_Self);
    const std::string text = m_Runtime.StringText(preset);
    // Searching backwards from position 0 can only match at the very start, so this checks the
    // prefix without scanning the rest of the text.
    EXPECT_EQ(text.rfind("<sbspresets formatversion=\"1.0\" count=\"1\">", 0), 0u) << text;
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, float)>("SetProceduralFloat")(m_Self, Text("roughness"), 0.9f);
    // The preset was taken at 0.25 and the input then moved to 0.9, so reading 0.25 again proves
    // that the text itself carried the value back.
    MaterialCall<NameCall>("set_preset")(m_Self, Text(text.c_str()));
    EXPECT_FLOAT_EQ(Stored(0), 0.25f);
    // A text of no preset changes nothing.
    MaterialCall<void(ScriptingObjectPtr, ScriptingStringPtr, float)>("SetProceduralFloat")(m_Self, Text("roughness"), 0.5f);
    // The text names an existing input and the value 1 but lacks the preset's opening element. The
    // call raises nothing, and the input keeps its 0.5.
    MaterialCall<NameCall>("set_preset")(m_Self, Text("roughness=1,0,0,0;"));
    EXPECT_FLOAT_EQ(Stored(0), 0.5f);
}
