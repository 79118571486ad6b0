// The builder from the stored form: default properties, normal, use and grab passes, the state
// conversion with its shadow-caster and "lighting" rules, deferred passes on devices without
// deferred shading, and the messages of a shader left without sub-shaders.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShaderBuilder.h"
#include "Runtime/Rendering/Shaders/Parsed/Tests/ParsedShaderTestSupport.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderProgramTestDevice.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramSet.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/Serialized/ShaderStoredForm.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

namespace
{
/// Every console write, one entry each (the capture of ConsoleCapture joins them).
class ParsedBuilderConsoleWrites
{
public:
    // The initialiser runs before the body installs its own hook, so m_Previous holds the hook
    // that was active until now and the destructor can put it back.
    ParsedBuilderConsoleWrites() : m_Previous(GetConsolePrintHook())
    {
        // The pointer is set before the hook goes in, so a write arriving right after installation
        // already finds its recorder.
        Current() = this;
        SetConsolePrintHook(&ParsedBuilderConsoleWrites::OnPrint);
    }
    ~ParsedBuilderConsoleWrites()
    {
        // Teardown mirrors the constructor: the hook is swapped back first, and only then is the
        // pointer it depends on cleared.
        SetConsolePrintHook(m_Previous);
        Current() = nullptr;
    }
    // One element per hook call, in call order, so a test can check where one write ends and the
    // next begins.
    std::vector<std::string> m_Writes;

private:
    static bool OnPrint(int, const char* format, va_list arguments)
    {
        // A longer write is cut to 2047 characters plus the terminator, so expected texts have to
        // stay below that length.
        char buffer[2048];
        va_list copy;
        // Formatting consumes a va_list. Working on a copy leaves `arguments` usable for the code
        // that called the hook.
        va_copy(copy, arguments);
        std::vsnprintf(buffer, sizeof(buffer), format, copy);
        va_end(copy);
        if (Current() != nullptr)
            Current()->m_Writes.push_back(buffer);
        return false;
    }
    // The hook is a plain static function without an object, so it reaches the recorder through
    // this single pointer. Only one recorder may exist at a time: a second would take over the
    // pointer, and its destructor would set it to null.
    static ParsedBuilderConsoleWrites*& Current()
    {
        static ParsedBuilderConsoleWrites* s_Current = nullptr;
        return s_Current;
    }
    ConsolePrintHook m_Previous;
};

// Fixture that owns the result of the latest Build. Tests that call BuildNormalPass, BuildGrabPass
// or BuildSubShader directly get objects the fixture does not know, and release or destroy those
// themselves.
class ParsedShaderBuilder : public ParsedShaderTestBase
{
protected:
    void TearDown() override
    {
        // TearDown runs even when an ASSERT has left the test body early, so the shader is freed
        // on that path too, before the base fixture is taken down.
        DestroyParsedShader(m_Parsed);
        ParsedShaderTestBase::TearDown();
    }

    // Replaces m_Parsed, which lets a test build repeatedly, but pointers into the previous shader
    // dangle after the call. A failed build stores null, so the old shader is not destroyed a
    // second time in TearDown.
    ParsedShader* Build(const SerializedShader& source, bool baked = true)
    {
        DestroyParsedShader(m_Parsed);
        m_Parsed = BuildParsedShader(source, m_Dependencies, baked, nullptr);
        return m_Parsed;
    }

    // Shared by every build of one test. Whether entries survive from one build to the next
    // depends on `baked`, which AnUnbakedBuildStartsFromAnEmptyDependencyList checks.
    ShaderDependencyList m_Dependencies {kMemShader};
    ParsedShader* m_Parsed = nullptr;
};

TEST_F(ParsedShaderBuilder, NamesDependenciesAndTheSelfFallback)
{
    SerializedShader source;
    source.m_Name = "Test/Self";
    source.m_CustomEditorName = "Editor";
    // The fallback is the shader's own name. The build is expected to drop it, leaving
    // GetFallbackName empty.
    source.m_FallbackName = "Test/Self";
    // The pair is the dependency's name and the name of the shader it refers to. The entry is kept
    // in GetDependencies although its shader cannot be found.
    source.m_Dependencies.push_back({core::string("BaseMap"), core::string("")});
    source.m_SubShaders.push_back(RunnableShaderTestSubShader());
    ConsoleCapture console;
    ASSERT_NE(Build(source), nullptr);
    EXPECT_STREQ(m_Parsed->GetName().c_str(), "Test/Self");
    EXPECT_STREQ(m_Parsed->GetCustomEditorName().c_str(), "Editor");
    EXPECT_TRUE(m_Parsed->GetFallbackName().empty());
    ASSERT_EQ(m_Parsed->GetDependencies().size(), 1u);
    EXPECT_STREQ(m_Parsed->GetDependencies()[0].name.c_str(), "BaseMap");
    // No fallback looked up; the empty dependency name is looked up and not found.
    EXPECT_EQ(console.Text(), "Shader 'Test/Self': dependency 'BaseMap' shader '' not found\n");
}

TEST_F(ParsedShaderBuilder, AMissingFallbackIsReported)
{
    SerializedShader source;
    source.m_Name = "Test/Lost";
    source.m_FallbackName = "Test/Nowhere";
    source.m_SubShaders.push_back(RunnableShaderTestSubShader());
    ConsoleCapture console;
    ASSERT_NE(Build(source), nullptr);
    // A missing fallback costs only a message: the shader's own sub-shader is enough for the build
    // to succeed. Unlike a self fallback, the unresolved name is kept.
    EXPECT_EQ(m_Parsed->GetSubShaderCount(), 1);
    EXPECT_STREQ(m_Parsed->GetFallbackName().c_str(), "Test/Nowhere");
    EXPECT_EQ(console.Text(), "Shader 'Test/Lost': fallback shader 'Test/Nowhere' not found\n");
}

TEST_F(ParsedShaderBuilder, DefaultPropertiesByKind)
{
    SerializedShader source;
    source.m_Name = "Test/Props";
    // The components after x are fixed at 2, 3 and 4, so a check on y or w shows that the later
    // components arrive as well. The texture fields are filled for every kind, though only the
    // texture property's entry is checked.
    auto add = [&](const char* name, int32_t type, uint32_t flags, float x) {
        SerializedProperty property;
        property.m_Name = name;
        property.m_Type = type;
        property.m_Flags = flags;
        property.m_DefValue[0] = x;
        property.m_DefValue[1] = 2.0f;
        property.m_DefValue[2] = 3.0f;
        property.m_DefValue[3] = 4.0f;
        property.m_DefTexture.m_TexDim = 4;
        property.m_DefTexture.m_DefaultName = "bump";
        source.m_PropInfo.m_Props.push_back(property);
    };
    add("_ParsedDefColor", kSerializedPropertyColor, 0, 0.5f);
    add("_ParsedDefVector", kSerializedPropertyVector, 0, 1.0f);
    // Stored as a vector but flagged as a colour: the sheet entry must carry the colour flag just
    // as the real colour property does.
    add("_ParsedDefColorVector", kSerializedPropertyVector, kSerializedPropertyColorFlag, 1.0f);
    add("_ParsedDefFloat", kSerializedPropertyFloat, 0, 7.0f);
    add("_ParsedDefRange", kSerializedPropertyRange, 0, 0.25f);
    add("_ParsedDefTex", kSerializedPropertyTexture, 0, 0.0f);
    // Type 9 is none of the kinds used above. It must be skipped without failing the build, so the
    // sheet has no property of this name at the end.
    add("_ParsedDefOdd", 9, 0, 1.0f);
    source.m_SubShaders.push_back(RunnableShaderTestSubShader());
    ASSERT_NE(Build(source), nullptr);
    const ShaderParameterSheet* sheet = m_Parsed->GetDefaultProperties();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetLabel(), kMemShader);
    // One reference: the parsed shader is the only holder of its default sheet.
    EXPECT_EQ(sheet->GetRefCount(), 1);

    // Colours and vectors are both found under kShaderParamVector. Only the flag bit in the packed
    // word tells them apart, which is why each vector check below also looks at that word.
    const int32_t color = sheet->Find(kShaderParamVector, PropertyNameToId("_ParsedDefColor"));
    ASSERT_GE(color, 0);
    EXPECT_NE(sheet->GetPackedWord(color) & kShaderParamColorFlag, 0u);
    EXPECT_EQ(sheet->GetVectorAt(color).w, 4.0f);
    const int32_t vector = sheet->Find(kShaderParamVector, PropertyNameToId("_ParsedDefVector"));
    ASSERT_GE(vector, 0);
    EXPECT_EQ(sheet->GetPackedWord(vector) & kShaderParamColorFlag, 0u);
    EXPECT_EQ(sheet->GetVectorAt(vector).y, 2.0f);
    const int32_t colorVector = sheet->Find(kShaderParamVector, PropertyNameToId("_ParsedDefColorVector"));
    ASSERT_GE(colorVector, 0);
    EXPECT_NE(sheet->GetPackedWord(colorVector) & kShaderParamColorFlag, 0u);
    const int32_t floatIndex = sheet->Find(kShaderParamFloat, PropertyNameToId("_ParsedDefFloat"));
    ASSERT_GE(floatIndex, 0);
    EXPECT_EQ(sheet->GetFloatAt(floatIndex), 7.0f);
    // A range has no type of its own in the sheet: it is looked up as a float, and 0.25 is its
    // first stored component.
    const int32_t range = sheet->Find(kShaderParamFloat, PropertyNameToId("_ParsedDefRange"));
    ASSERT_GE(range, 0);
    EXPECT_EQ(sheet->GetFloatAt(range), 0.25f);
    // The declared dimension and default texture, no texture yet, and the three derived vectors.
    const uint32_t texture = sheet->FindTextureEntry(PropertyNameToId("_ParsedDefTex"));
    ASSERT_NE(texture, kNoSheetTextureEntry);
    const SheetTextureEntry entry = sheet->GetTextureEntryAt(texture);
    EXPECT_EQ(entry.textureID, 0u);
    EXPECT_EQ(entry.declaredDimension, 4);
    EXPECT_EQ(entry.defaultTextureName, PropertyNameToId("bump"));
    const int32_t scaleOffset = sheet->Find(kShaderParamVector, PropertyNameToId("_ParsedDefTex_ST"));
    ASSERT_GE(scaleOffset, 0);
    // The scale starts at 1 although the property's stored x is 0, so this vector does not come
    // from m_DefValue.
    EXPECT_EQ(sheet->GetVectorAt(scaleOffset).x, 1.0f);
    EXPECT_GE(sheet->Find(kShaderParamVector, PropertyNameToId("_ParsedDefTex_TexelSize")), 0);
    EXPECT_GE(sheet->Find(kShaderParamVector, PropertyNameToId("_ParsedDefTex_HDR")), 0);
    EXPECT_FALSE(sheet->HasProperty(PropertyNameToId("_ParsedDefOdd")));
}

TEST_F(ParsedShaderBuilder, AUsePassThatNamesNothingRemovesItsSubShader)
{
    // Three ways to fail: no slash to divide shader name from pass name, an empty shader name
    // before the slash, and a well-formed name whose shader does not exist. All must end alike.
    for (const char* useName : {"NoSlashAtAll", "/LeadingSlash", "Test/Missing/PASS"})
    {
        SCOPED_TRACE(useName);
        SerializedShader source;
        source.m_Name = "Test/Use";
        // The two grab passes have the same shape as those of the second sub-shader, which
        // survives. The use pass is therefore the only reason for this one to go.
        SerializedSubShader withUse = ShaderTestSubShader({ShaderTestGrabPass("First"), ShaderTestGrabPass("G1")});
        withUse.m_Passes.push_back(ShaderTestUsePass(useName));
        source.m_SubShaders.push_back(withUse);
        source.m_SubShaders.push_back(ShaderTestSubShader({ShaderTestGrabPass("Second"), ShaderTestGrabPass("G1")}));
        ConsoleCapture console;
        ASSERT_NE(Build(source), nullptr);
        ASSERT_EQ(m_Parsed->GetSubShaderCount(), 1);
        // The name shows which sub-shader is left: the second has moved to index 0.
        EXPECT_STREQ(m_Parsed->GetSubShader(0).GetPass(0)->GetName().c_str(), "Second");
        EXPECT_EQ(console.Text(), "");
    }
}

TEST_F(ParsedShaderBuilder, AUsePassShaderNameOfAnyLengthIsLookedUp)
{
    // Longer than any fixed name buffer: looked up whole (and not found), never cut or overrun.
    const std::string longName = std::string(4000, 'S') + "/PASS";
    SerializedShader source;
    source.m_Name = "Test/LongUse";
    SerializedSubShader withUse;
    withUse.m_Passes.push_back(ShaderTestUsePass(longName.c_str()));
    source.m_SubShaders.push_back(withUse);
    // With its only sub-shader gone the build has nothing to return and gives null. This flag is
    // what keeps the console empty in that case; without it the unsupported-shader error would be
    // printed.
    source.m_DisableNoSubshadersMessage = true;
    ConsoleCapture console;
    EXPECT_EQ(Build(source), nullptr);
    EXPECT_EQ(console.Text(), "");
}

TEST_F(ParsedShaderBuilder, NoSubShaderLeftIsReportedInTwoWrites)
{
    SerializedShader source;
    source.m_Name = "Test/Nothing";
    SerializedSubShader loneGrab;
    // A grab pass alone does not make a usable sub-shader, so it is removed and the report starts
    // with the "All passes removed" warning.
    loneGrab.m_Passes.push_back(ShaderTestGrabPass("Only"));
    source.m_SubShaders.push_back(loneGrab);
    {
        // The inner scope ends this recorder before the next one is constructed, since both use
        // the same static pointer.
        ParsedBuilderConsoleWrites writes;
        EXPECT_EQ(Build(source), nullptr);
        // Each report is two writes, a prefix and then its text, so a warning and an error give
        // four entries. Captured as joined text, this split would not be visible.
        EXPECT_EQ(writes.m_Writes, (std::vector<std::string> {"WARNING: Shader ",
                                       "Unsupported: 'Test/Nothing' - All passes removed\n", "ERROR: Shader ",
                                       "Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"}));
    }
    source.m_DisableNoSubshadersMessage = true;
    // This time there is no sub-shader from the start, and with the message disabled neither the
    // prefix nor the text may be written.
    source.m_SubShaders.clear();
    ParsedBuilderConsoleWrites writes;
    EXPECT_EQ(Build(source), nullptr);
    EXPECT_TRUE(writes.m_Writes.empty());
}

TEST_F(ParsedShaderBuilder, GrabPassesKeepTheirNameTagsAndTexture)
{
    SerializedPass stored = ShaderTestGrabPass("Grab", {{"LIGHTMODE", "Always"}});
    // "Unnamed" refers to the grabbed texture, not to the pass, which is called "Grab". Without a
    // texture name the pass reports -1 instead of a property id.
    ShaderPass* unnamed = BuildGrabPass(stored);
    EXPECT_EQ(unnamed->GetKind(), kShaderPassGrab);
    EXPECT_STREQ(unnamed->GetName().c_str(), "Grab");
    EXPECT_EQ(unnamed->GetTags().at(kShaderTagLightMode), GetShaderTagID("Always"));
    EXPECT_EQ(unnamed->GetGrabTextureName(), -1);
    // BuildGrabPass hands its reference to the caller, so each pass built here is released by
    // hand.
    unnamed->Release();
    stored.m_TextureName = "_ParsedGrabbed";
    ShaderPass* named = BuildGrabPass(stored);
    EXPECT_EQ(named->GetGrabTextureName(), PropertyNameToId("_ParsedGrabbed"));
    named->Release();
}

// A state value bound to a property. The constant 3 is deliberately non-zero: a conversion that
// wrongly kept it would show 3 where the tests expect 0.
SerializedShaderFloatValue ParsedBuilderBound(const char* property)
{
    SerializedShaderFloatValue value(3.0f);
    value.name = PropertyNameToId(property);
    return value;
}

// An offset of exactly 1, 1 is cleared only when the pass is tagged as a shadow caster. The rows
// vary one condition at a time: other units, another light mode, no light mode, and values bound
// to properties.
TEST_F(ParsedShaderBuilder, ShadowCasterOffsetsOfOneOneBecomeZero)
{
    struct Row
    {
        const char* label;
        SerializedShaderFloatValue factor, units;
        const char* lightMode;
        float factorAfter, unitsAfter;
    };
    const Row rows[] = {
        {"1, 1 shadow caster", SerializedShaderFloatValue(1.0f), SerializedShaderFloatValue(1.0f), "ShadowCaster", 0.0f, 0.0f},
        {"1, 2 shadow caster", SerializedShaderFloatValue(1.0f), SerializedShaderFloatValue(2.0f), "ShadowCaster", 1.0f, 2.0f},
        {"1, 1 forward", SerializedShaderFloatValue(1.0f), SerializedShaderFloatValue(1.0f), "ForwardBase", 1.0f, 1.0f},
        {"1, 1 untagged", SerializedShaderFloatValue(1.0f), SerializedShaderFloatValue(1.0f), nullptr, 1.0f, 1.0f},
        {"bound", ParsedBuilderBound("_ParsedFactor"), ParsedBuilderBound("_ParsedUnits"), "ShadowCaster", 0.0f, 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        SerializedShaderState stored;
        stored.offsetFactor = row.factor;
        stored.offsetUnits = row.units;
        // A null light mode adds no tag at all, which is a different case from a tag with another
        // value.
        if (row.lightMode != nullptr)
            stored.m_Tags.tags[kShaderTagLightMode] = GetShaderTagID(row.lightMode);
        // A new state for each row, so the device states found under key 0 can only come from this
        // row's conversion.
        ShaderState state;
        PropertyNameSet used;
        ConvertSerializedState(state, stored, used);
        // For the bound row the stored constants are 3, yet 0 is expected: a value taken from a
        // property keeps no constant. The property id itself must survive, as the m_Property check
        // shows.
        EXPECT_EQ(state.GetValues().m_OffsetFactor.m_Value, row.factorAfter);
        EXPECT_EQ(state.GetValues().m_OffsetUnits.m_Value, row.unitsAfter);
        EXPECT_EQ(state.GetValues().m_OffsetFactor.m_Property, row.factor.name);
        // The key-0 device states are made at once.
        EXPECT_NE(state.GetDeviceStates().Find(0), nullptr);
    }
}

TEST_F(ParsedShaderBuilder, StateValuesKeepConstantsOnlyWhenFixed)
{
    SerializedShaderState stored;
    stored.culling = SerializedShaderFloatValue(1.0f);
    stored.zTest = ParsedBuilderBound("_ParsedZTest");
    stored.zWrite = SerializedShaderFloatValue(0.0f);
    stored.zClip = SerializedShaderFloatValue(0.0f);
    stored.rtBlend[0].srcBlend = SerializedShaderFloatValue(5.0f);
    stored.rtBlend[0].destBlend = ParsedBuilderBound("_ParsedDst");
    // Set only to be ignored at first. The second conversion below turns separate blending on and
    // expects this 7 to appear.
    stored.rtBlend[3].srcBlend = SerializedShaderFloatValue(7.0f);
    stored.stencilRef = ParsedBuilderBound("_ParsedStencilRef");
    stored.stencilOpBack.comp = SerializedShaderFloatValue(3.0f);
    stored.stencilOpFront.zFail = SerializedShaderFloatValue(2.0f);
    stored.stencilReadMask = SerializedShaderFloatValue(15.0f);

    ShaderState state;
    PropertyNameSet used;
    ConvertSerializedState(state, stored, used);
    const ShaderStateValues& values = state.GetValues();
    EXPECT_EQ(values.m_Culling.m_Value, 1.0f);
    // 0 and not the 3 from ParsedBuilderBound. The property id next to it is what supplies the
    // value later.
    EXPECT_EQ(values.m_ZTest.m_Value, 0.0f);
    EXPECT_EQ(values.m_ZTest.m_Property, PropertyNameToId("_ParsedZTest"));
    EXPECT_EQ(values.m_ZClip.m_Value, 0.0f);
    EXPECT_EQ(values.m_Blend[0].m_SrcBlend.m_Value, 5.0f);
    EXPECT_EQ(values.m_Blend[0].m_DestBlend.m_Value, 0.0f);
    // Nothing above sets the colour mask, so 15 is the default passing through the conversion.
    EXPECT_EQ(values.m_Blend[0].m_ColMask.m_Value, 15.0f);
    // Without separate target blending only target 0 is converted; the rest keep the defaults.
    EXPECT_FALSE(values.m_SeparateTargetBlend);
    EXPECT_EQ(values.m_Blend[3].m_SrcBlend.m_Value, 0.0f);
    EXPECT_EQ(values.m_StencilOpBack.m_Comparison.m_Value, 3.0f);
    EXPECT_EQ(values.m_StencilOpFront.m_DepthFail.m_Value, 2.0f);
    EXPECT_EQ(values.m_StencilReadMask.m_Value, 15.0f);
    // The stencil reference's property is a used name; a built-in one is not.
    ASSERT_EQ(used.GetNames().size(), 1u);
    EXPECT_EQ(used.GetNames()[0], PropertyNameToId("_ParsedStencilRef"));

    stored.rtSeparateBlend = true;
    // The id is written directly instead of coming from PropertyNameToId, because a built-in
    // property is needed here.
    stored.stencilRef.name = int32_t(0x40000005);
    ShaderState separate;
    // A fresh set is needed: `used` already holds _ParsedStencilRef, so it could not show that the
    // built-in id adds nothing.
    PropertyNameSet builtinOnly;
    ConvertSerializedState(separate, stored, builtinOnly);
    EXPECT_TRUE(separate.GetValues().m_SeparateTargetBlend);
    EXPECT_EQ(separate.GetValues().m_Blend[3].m_SrcBlend.m_Value, 7.0f);
    EXPECT_TRUE(builtinOnly.GetNames().empty());
}

// A normal pass without any program records, for tests that look only at state, tags and pass
// kind.
SerializedPass ParsedBuilderNormalPass(const char* name)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = name;
    return pass;
}

TEST_F(ParsedShaderBuilder, LightingPassesWithoutLightModeAreVertexLit)
{
    SerializedPass stored = ParsedBuilderNormalPass("Lit");
    // Lighting is on and no LightMode is stored, so the build adds the tag itself with the Vertex
    // value.
    stored.m_State.lighting = true;
    stored.m_HasInstancingVariant = true;
    ShaderPass* lit = BuildNormalPass(stored, nullptr);
    ASSERT_NE(lit, nullptr);
    EXPECT_STREQ(lit->GetName().c_str(), "Lit");
    EXPECT_TRUE(lit->HasInstancingVariant());
    EXPECT_EQ(lit->GetTags().at(kShaderTagLightMode), kShaderTagVertex);
    // Tags are turned into a pass type by ReadTags, so it has to run before GetPassType is asked.
    lit->ReadTags();
    EXPECT_EQ(lit->GetPassType(), kPassTypeVertex);
    lit->Release();

    // Lighting is still on from above. An explicit LightMode wins over the one that lighting would
    // add.
    stored.m_State.m_Tags.tags[kShaderTagLightMode] = GetShaderTagID("ForwardBase");
    ShaderPass* tagged = BuildNormalPass(stored, nullptr);
    ASSERT_NE(tagged, nullptr);
    EXPECT_EQ(tagged->GetTags().at(kShaderTagLightMode), GetShaderTagID("ForwardBase"));
    tagged->Release();

    // With neither a tag nor lighting the tag must be absent altogether, hence the count and not a
    // comparison of values.
    stored.m_State.m_Tags.tags.clear();
    stored.m_State.lighting = false;
    ShaderPass* unlit = BuildNormalPass(stored, nullptr);
    ASSERT_NE(unlit, nullptr);
    EXPECT_EQ(unlit->GetTags().count(kShaderTagLightMode), 0u);
    unlit->Release();
}

TEST_F(ParsedShaderBuilder, DeferredPassesNeedDeferredShading)
{
    SerializedPass stored = ParsedBuilderNormalPass("Deferred");
    stored.m_State.m_Tags.tags[kShaderTagLightMode] = GetShaderTagID("Deferred");
    // The assignment changes the shared capabilities, which the next BuildNormalPass reads. The
    // same stored pass therefore gives null first and a pass once the flag is set.
    GetGpuCapabilities().hasDeferredRenderLoop = false;
    EXPECT_EQ(BuildNormalPass(stored, nullptr), nullptr);
    GetGpuCapabilities().hasDeferredRenderLoop = true;
    ShaderPass* kept = BuildNormalPass(stored, nullptr);
    ASSERT_NE(kept, nullptr);
    kept->Release();

    // A sub-shader whose only pass is deferred ends with no pass.
    GetGpuCapabilities().hasDeferredRenderLoop = false;
    SerializedSubShader onlyDeferred;
    onlyDeferred.m_Passes.push_back(stored);
    // The null from the refused pass is not appended and does not fail the sub-shader: an object
    // with zero passes comes back. It belongs to the test, not to m_Parsed, so it is destroyed
    // below.
    SubShader* subShader = BuildSubShader(onlyDeferred, m_Dependencies, true, nullptr);
    ASSERT_NE(subShader, nullptr);
    EXPECT_EQ(subShader->GetPassCount(), 0);
    DestroySubShader(subShader);
}

TEST_F(ParsedShaderBuilder, SubShaderTagsLODAndPassKinds)
{
    SerializedSubShader stored = RunnableShaderTestSubShader();
    stored.m_Passes.push_back(ParsedBuilderNormalPass("N"));
    SerializedPass odd = ShaderTestGrabPass("Odd");
    // Type 7 is no known pass kind, so this pass is left out. Four passes are stored (two from the
    // helper, then "N", then this one) and three are built, with "N" at index 2.
    odd.m_Type = 7;
    stored.m_Passes.push_back(odd);
    stored.m_Tags.tags[kShaderTagQueue] = GetShaderTagID("Transparent");
    stored.m_LOD = 350;
    SubShader* subShader = BuildSubShader(stored, m_Dependencies, true, nullptr);
    ASSERT_NE(subShader, nullptr);
    ASSERT_EQ(subShader->GetPassCount(), 3);
    EXPECT_EQ(subShader->GetPass(0)->GetKind(), kShaderPassGrab);
    EXPECT_EQ(subShader->GetPass(2)->GetKind(), kShaderPassNormal);
    EXPECT_EQ(subShader->GetLOD(), 350);
    EXPECT_EQ(subShader->GetTagValue(kShaderTagQueue), GetShaderTagID("Transparent"));
    DestroySubShader(subShader);
}

TEST_F(ParsedShaderBuilder, AnUnbakedBuildStartsFromAnEmptyDependencyList)
{
    // An entry that nothing in the source refers to, so its fate shows only whether the list was
    // cleared. The baked build must leave it, the unbaked build must remove it.
    m_Dependencies.push_back(ShaderReference {12345});
    SerializedShader source;
    source.m_Name = "Test/Unbaked";
    source.m_SubShaders.push_back(RunnableShaderTestSubShader());
    ASSERT_NE(Build(source, true), nullptr);
    EXPECT_EQ(m_Dependencies.size(), 1u);
    ASSERT_NE(Build(source, false), nullptr);
    EXPECT_TRUE(m_Dependencies.empty());
}
}

namespace
{
TEST_F(ParsedShaderBuilder, PreparedKeysReachEveryPass)
{
    SerializedPass stored = ParsedBuilderNormalPass("N");
    stored.m_State.zTest = ParsedBuilderBound("_ParsedPreparedZTest");
    // Put together by hand so that no unsupported-pass removal can change the pass list.
    // AppendPass takes over each new pass's reference, and destroying the parsed shader is the
    // only cleanup at the end.
    ParsedShader* parsed = CreateParsedShader();
    SubShader* first = CreateSubShader();
    first->AppendPass(BuildNormalPass(stored, nullptr));
    SubShader* second = CreateSubShader();
    second->AppendPass(BuildNormalPass(stored, nullptr));
    second->AppendPass(BuildGrabPass(ShaderTestGrabPass("G")));
    parsed->AddSubShader(first);
    parsed->AddSubShader(second);

    ShaderParameterSheet material(kMemMaterial);
    material.SetFloat(PropertyNameToId("_ParsedPreparedZTest"), 4.0f);
    // Conversion already makes states under key 0. Using 77 means that a hit in the cache can only
    // come from this call, which has to reach both sub-shaders and the grab pass too.
    parsed->PrepareRenderStates(77, &material, nullptr);
    for (int32_t s = 0; s < parsed->GetSubShaderCount(); ++s)
    {
        for (ShaderPass* pass : parsed->GetSubShader(s).GetPasses())
        {
            const DeviceStateCache& cache = pass->GetState().GetDeviceStates();
            EXPECT_NE(cache.Find(77), nullptr);
            const size_t count = cache.GetCount();
            // Preparing the same key again must find the existing entry: the count stays as it was
            // and does not grow with repeated calls.
            parsed->PrepareRenderStates(77, &material, nullptr);
            EXPECT_EQ(cache.GetCount(), count);
        }
    }
    DestroyParsedShader(parsed);
}
}


namespace
{
/// Passes with real stage programs: records of the accepted type, each its own variant.
class ParsedShaderBuilderPrograms : public ParsedShaderTestBase
{
protected:
    /// A normal pass with one record in each of `stages` and program mask `mask`.
    static SerializedPass PassWithPrograms(const char* name, uint32_t mask, std::initializer_list<int32_t> stages)
    {
        SerializedPass pass;
        pass.m_Type = kSerializedPassNormal;
        pass.m_State.m_Name = name;
        // Mask and records are set independently, so a test can make them disagree and see which
        // one decides.
        pass.m_ProgramMask = mask;
        for (int32_t stage : stages)
        {
            SerializedSubProgram record;
            record.m_GpuProgramType = kProgramTestGpuProgramType;
            pass.m_Programs[stage].m_SubPrograms.push_back(record);
        }
        return pass;
    }

    ShaderDependencyList m_Dependencies {kMemShader};
};

TEST_F(ParsedShaderBuilderPrograms, TheProgramMaskSaysWhichStagesGetASet)
{
    // Records for geometry too, but its bit is clear: only the vertex and fragment sets are made.
    ShaderPass* pass = BuildNormalPass(PassWithPrograms("VF", 6, {1, 2, 3}), nullptr);
    ASSERT_NE(pass, nullptr);
    const ShaderState& state = pass->GetState();
    for (int32_t slot = 0; slot < kShaderStateStageCount; ++slot)
    {
        SCOPED_TRACE(slot);
        const bool expected = slot == kShaderStateVertexSlot || slot == kShaderStateFragmentSlot;
        EXPECT_EQ(state.GetStageProgram(slot) != nullptr, expected);
        if (expected)
        {
            EXPECT_EQ(state.GetStageProgram(slot)->GetVariantCount(), 1u);
        }
    }
    EXPECT_FALSE(state.IsUnsupported());
    EXPECT_TRUE(pass->IsSupported("Test/Mask"));
    pass->Release();

    // Bit 0 has no stored list: its set is empty, which the slot refuses.
    ShaderPass* slotZero = BuildNormalPass(PassWithPrograms("Zero", 7, {1, 2}), nullptr);
    ASSERT_NE(slotZero, nullptr);
    EXPECT_EQ(slotZero->GetState().GetStageProgram(0), nullptr);
    EXPECT_TRUE(slotZero->GetState().IsUnsupported());
    slotZero->Release();
}

TEST_F(ParsedShaderBuilderPrograms, RenderStatePropertiesOfTheKeptPassesAreCollected)
{
    SerializedShader source;
    source.m_Name = "Test/Bound";
    SerializedProperty declared;
    // Only this one of the collected names is declared as a property. The depth-test and culling
    // names are collected without a declaration.
    declared.m_Name = "_ParsedCollectSrc";
    declared.m_Type = kSerializedPropertyFloat;
    source.m_PropInfo.m_Props.push_back(declared);

    SerializedPass first = PassWithPrograms("First", 6, {1, 2});
    first.m_State.rtBlend[0].srcBlend.name = PropertyNameToId("_ParsedCollectSrc");
    first.m_State.zTest.name = PropertyNameToId("_ParsedCollectZTest");
    SerializedPass second = PassWithPrograms("Second", 6, {1, 2});
    // The same name as in the first pass. The two kept passes make four bindings, but only three
    // names are expected.
    second.m_State.zTest.name = PropertyNameToId("_ParsedCollectZTest");
    second.m_State.culling.name = PropertyNameToId("_ParsedCollectCull");
    // A pass without a fragment program goes (with its message), and its binding with it.
    SerializedPass dropped = PassWithPrograms("VertexOnly", 2, {1});
    // Removing a pass also removes those with the same lighting paths and types. A light mode of
    // its own keeps this one from taking the two untagged passes with it.
    dropped.m_State.m_Tags.tags[kShaderTagLightMode] = GetShaderTagID("ForwardAdd");
    dropped.m_State.zWrite.name = PropertyNameToId("_ParsedCollectDropped");
    SerializedSubShader subShader;
    subShader.m_Passes = {first, second, dropped};
    source.m_SubShaders.push_back(subShader);

    ConsoleCapture console;
    ParsedShader* parsed = BuildParsedShader(source, m_Dependencies, true, nullptr);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(console.Text(), "WARNING: Shader Unsupported: 'Test/Bound' - Pass 'VertexOnly' has no fragment shader\n");
    ASSERT_EQ(parsed->GetSubShaderCount(), 1);
    EXPECT_EQ(parsed->GetSubShader(0).GetPassCount(), 2);
    const dynamic_array<int32_t>& names = parsed->GetRenderStatePropertyNames();
    // Names appear once each, in the order in which they are first met over the passes.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], PropertyNameToId("_ParsedCollectSrc"));
    EXPECT_EQ(names[1], PropertyNameToId("_ParsedCollectZTest"));
    EXPECT_EQ(names[2], PropertyNameToId("_ParsedCollectCull"));

    // The question every material write asks: the collected names and no other, also names that
    // share a filter bit with them (of 200 names, some do) and the dropped pass's.
    for (int32_t name : names)
        EXPECT_TRUE(parsed->IsRenderStatePropertyName(name)) << name;
    EXPECT_FALSE(parsed->IsRenderStatePropertyName(PropertyNameToId("_ParsedCollectDropped")));
    // An id of -1, which a grab pass uses for "no texture name", must not match either.
    EXPECT_FALSE(parsed->IsRenderStatePropertyName(-1));
    for (int i = 0; i < 200; ++i)
    {
        const std::string other = "_ParsedCollectOther" + std::to_string(i);
        EXPECT_FALSE(parsed->IsRenderStatePropertyName(PropertyNameToId(other.c_str()))) << other;
    }
    DestroyParsedShader(parsed);
}
}

namespace
{
TEST(ParsedShaderBuilderNullDevice, ProgramsAndStatesAreMadeOnTheNullDevice)
{
    // This is a plain TEST without the shared fixture, so it saves both device pointers, main and
    // executing, and puts them back itself.
    GfxDevice* previousMain = GetMainGfxDevice();
    GfxDevice* previousExecuting = GetExecutingGfxDevice();
    NullGfxDevice device;
    SetGfxDevice(&device);
    SetExecutingGfxDevice(&device);
    {
        // The block ends the lifetime of the source, the dependency list and the console capture
        // while the null device is still installed.
        SerializedShader source;
        source.m_Name = "Test/Null";
        SerializedPass pass;
        pass.m_Type = kSerializedPassNormal;
        pass.m_State.m_Name = "P";
        pass.m_ProgramMask = 6;
        for (int32_t stage : {1, 2})
        {
            SerializedSubProgram record;
            record.m_GpuProgramType = 7;
            pass.m_Programs[stage].m_SubPrograms.push_back(record);
        }
        SerializedSubShader subShader;
        subShader.m_Passes.push_back(pass);
        source.m_SubShaders.push_back(subShader);
        ShaderDependencyList dependencies(kMemShader);
        ConsoleCapture console;
        ParsedShader* parsed = BuildParsedShader(source, dependencies, true, nullptr);
        ASSERT_NE(parsed, nullptr);
        EXPECT_EQ(console.Text(), "");
        ASSERT_EQ(parsed->GetSubShaderCount(), 1);
        const ShaderState& state = parsed->GetSubShader(0).GetPass(0)->GetState();
        EXPECT_NE(state.GetStageProgram(kShaderStateVertexSlot), nullptr);
        EXPECT_NE(state.GetStageProgram(kShaderStateFragmentSlot), nullptr);
        EXPECT_NE(state.GetDeviceStates().Find(0), nullptr);
        // The active sub-shader is read only after PostLoad; with one usable sub-shader the choice
        // is index 0.
        parsed->PostLoad(nullptr);
        EXPECT_EQ(parsed->GetActiveSubShaderIndex(), 0);
        DestroyParsedShader(parsed);
    }
    // `device` is a local, so the global pointers have to leave it before it goes out of scope.
    // The shader built on it is already destroyed by then.
    SetGfxDevice(previousMain);
    SetExecutingGfxDevice(previousExecuting);
}
}
