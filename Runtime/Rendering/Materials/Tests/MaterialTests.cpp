// The material's core over the fixture shaders: building from the shader's (or the error
// shader's) defaults and the saved properties, copy on write of the shared state, the keys, pass
// application with the global keywords restored, render queues, the fingerprint, the
// shader-detaching step and what a destroyed material leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderTestSupport.h"

namespace
{
// Device counters and the live state carry over within a case, so the cases compare differences
// (SetPassCalls before and after) and fetch GetSharedState again after a call that may have
// swapped the state for a private copy.
class MaterialCore : public MaterialTestBase
{
protected:
    static int32_t Name(const char* text) { return PropertyNameToId(text); }
    // Reads the built value in the sheet, not the saved one. It asks for the shared state on each
    // call, so it follows the material to a private copy. A name with no float entry gives -1000,
    // a value no case expects, instead of indexing the sheet with a negative number.
    static float SheetFloat(const Material& material, const char* name)
    {
        const ShaderParameterSheet& sheet = material.GetSharedState()->GetSheet();
        const int32_t index = sheet.Find(kShaderParamFloat, Name(name));
        return index < 0 ? -1000.0f : sheet.GetFloatAt(index);
    }
    /// Makes the pass-state cache of the material hold an entry for its first pass.
    void ApplyFirstPass(Material& material)
    {
        // The context is a local working copy and the returned mask is dropped: the call is made
        // for the cache entry it leaves. Cases that rely on the entry check GetPassCacheCount.
        GlobalShaderState context(GlobalShaderState::WorkingCopy {});
        material.SetPass(0, context);
    }
};

TEST_F(MaterialCore, AMaterialWithoutAShaderBuildsFromTheErrorShaderAndSavesItsProperties)
{
    // The error shader must be in place before the material is made, because MakeMaterial resets
    // and applies at once and a shader ID of 0 is resolved during that step.
    Shader& error = InstallFixtureErrorShader(kShaderFixtureColor);
    Material& material = MakeMaterial();

    // The fallback is not written into the reference: the stored ID stays 0 while GetShader and
    // the state both answer with the error shader.
    EXPECT_EQ(material.GetShaderID(), 0);
    EXPECT_EQ(material.GetShader(), &error);
    const MaterialSharedState& state = *material.GetSharedState();
    EXPECT_TRUE(state.IsReady());
    EXPECT_EQ(state.GetShader(), &error);
    EXPECT_EQ(state.GetOwner(), material.GetInstanceID());
    const ShaderParameterSheet& sheet = state.GetSheet();
    EXPECT_GE(sheet.Find(kShaderParamFloat, Name("_Intensity")), 0);
    EXPECT_GE(sheet.Find(kShaderParamVector, Name("_Color")), 0);
    EXPECT_NE(sheet.FindTextureEntry(Name("_MainTex")), kNoSheetTextureEntry);

    const QueltPropertySheet& saved = material.GetSavedProperties();
    // The count is asserted before the value is read, so a missing name ends the case here and
    // at() is never asked for an absent key.
    ASSERT_EQ(saved.m_Floats.count(Name("_Intensity")), 1u);
    EXPECT_FLOAT_EQ(saved.m_Floats.at(Name("_Intensity")), 0.5f);
    ASSERT_EQ(saved.m_Colors.count(Name("_Color")), 1u);
    EXPECT_FLOAT_EQ(saved.m_Colors.at(Name("_Color")).g, 0.5f);
    ASSERT_EQ(saved.m_TexEnvs.count(Name("_MainTex")), 1u);
    const QueltTexEnv& texEnv = saved.m_TexEnvs.at(Name("_MainTex"));
    // A texture property without a texture is still saved, as ID 0 with scale 1 and offset 0, so
    // the entry exists for a later assignment.
    EXPECT_EQ(texEnv.m_Texture, 0);
    EXPECT_FLOAT_EQ(texEnv.m_Scale[0], 1.0f);
    EXPECT_FLOAT_EQ(texEnv.m_Offset[0], 0.0f);
    EXPECT_EQ(saved.m_Colors.count(Name("_MainTex_ST")), 0u) << "derived vectors are not saved";
}

TEST_F(MaterialCore, WithoutAnyShaderNothingIsBuiltAndSetPassAppliesNothing)
{
    // No error shader installed and no built-in resources: GetErrorShader finds none.
    LogCapture log;
    Material& material = MakeMaterial();
    EXPECT_EQ(material.GetShader(), nullptr);
    // The state object exists even when nothing could be built, so callers may dereference
    // GetSharedState and must look at the built flag instead of testing for null.
    EXPECT_FALSE(material.GetSharedState()->HasFlag(kMaterialStateBuilt));
    EXPECT_EQ(material.GetPassCount(), 0);

    GlobalShaderState context(GlobalShaderState::WorkingCopy {});
    // One global keyword is set so that the path that applies nothing can also be checked for
    // leaving the set alone: afterwards 7 must be on and the count must be 1, which rules out both
    // a lost and an added keyword.
    context.GetKeywords().Enable(7);
    const int32_t callsBefore = SetPassCalls();
    EXPECT_EQ(material.SetPass(0, context), kShaderStateNoProgramMask);
    EXPECT_EQ(SetPassCalls(), callsBefore);
    EXPECT_TRUE(context.GetKeywords().IsEnabled(7));
    EXPECT_EQ(context.GetKeywords().Count(), 1);
    // With no shader to ask and no custom queue set, the answer is 2000.
    EXPECT_EQ(material.GetActualRenderQueue(), 2000);
}

TEST_F(MaterialCore, AfterSetShaderSavedValuesReachTheSheetOnlyWhereTheSectionMatches)
{
    Shader& color = LoadShader(kShaderFixtureColor);
    Shader& pass = LoadShader(kShaderFixturePass);
    Material& material = MakeMaterial(&color);
    // This is a reference into the material and it is read again after SetShader, so the last
    // checks see the merged saved values and not a snapshot.
    QueltPropertySheet& saved = material.GetSavedProperties();
    // "_SrcBlend" is a float of "Test/Pass"; "_Color" is its colour, so a float of that name is
    // not applied.
    saved.m_Floats[Name("_SrcBlend")] = 5.0f;
    // Saved values are kept by section. This puts the name of a colour into the float section, so
    // after the change the sheet must have no float "_Color" and its vector must come from the
    // shader's default, not from 0.25.
    saved.m_Floats[Name("_Color")] = 0.25f;

    material.SetShader(&pass);

    EXPECT_EQ(material.GetShaderID(), pass.GetInstanceID());
    EXPECT_EQ(material.GetSharedState()->GetShader(), &pass);
    EXPECT_FLOAT_EQ(SheetFloat(material, "_SrcBlend"), 5.0f);
    EXPECT_LT(material.GetSharedState()->GetSheet().Find(kShaderParamFloat, Name("_Color")), 0);
    const ShaderParameterSheet& sheet = material.GetSharedState()->GetSheet();
    const int32_t colorIndex = sheet.Find(kShaderParamVector, Name("_Color"));
    ASSERT_GE(colorIndex, 0);
    EXPECT_FLOAT_EQ(sheet.GetVectorAt(colorIndex).x, 1.0f) << "the new shader's default";
    EXPECT_FLOAT_EQ(saved.m_Floats.at(Name("_Color")), 0.25f) << "stays saved";
    EXPECT_EQ(saved.m_Floats.count(Name("_Intensity")), 1u) << "the old shader's values stay saved";
    // Building also writes back: a property the new shader declares and the material had not saved
    // is added to the saved values. The saved set therefore grows with each shader the material
    // has used.
    EXPECT_EQ(saved.m_Floats.count(Name("_DstBlend")), 1u) << "the new declaration is saved with its default";
}

TEST_F(MaterialCore, ResetAfterAShaderChangeDropsTheQueueAndTheRenderTypeOverride)
{
    Shader& color = LoadShader(kShaderFixtureColor);
    Material& material = MakeMaterial(&color);
    // The tag overrides below are written straight into the state, so the material must first be
    // its sole owner; otherwise another holder would see them.
    material.UnshareSharedData();
    MaterialSharedState& state = *material.GetSharedState();
    const int32_t renderType = GetShaderTagID("RenderType");
    const int32_t queueTag = GetShaderTagID("Queue");
    state.SetTagOverride(renderType, GetShaderTagID("Opaque"));
    // The override on "Queue" is the control: the shader change must remove the one on
    // "RenderType" and leave this one.
    state.SetTagOverride(queueTag, GetShaderTagID("Geometry"));
    material.SetKeywordString(core::string("B_ON A_ON", kMemString));

    // The material already uses this shader, yet the call still does its full work: the
    // "RenderType" override goes while the keywords set above stay enabled.
    material.SetShader(&color);

    EXPECT_EQ(material.GetCustomRenderQueue(), -1);
    EXPECT_EQ(material.GetSharedState()->GetTagOverride(renderType), 0);
    EXPECT_EQ(material.GetSharedState()->GetTagOverride(queueTag), GetShaderTagID("Geometry"));
    EXPECT_TRUE(material.GetSharedState()->GetKeywordBits().IsEnabled(GetShaderKeywordIndex("A_ON")));
    EXPECT_TRUE(material.GetSharedState()->GetKeywordBits().IsEnabled(GetShaderKeywordIndex("B_ON")));
}

// A render node holds the state; the material's next write goes to a private copy.
TEST_F(MaterialCore, WritingAHeldStateMakesAPrivateCopyWhileTheHolderKeepsItsValueAndCache)
{
    Shader& pass = LoadShader(kShaderFixturePass);
    Material& material = MakeMaterial(&pass);
    // The cache is filled before the state is shared, so that the copy has something it must not
    // take along.
    ApplyFirstPass(material);
    MaterialSharedState* held = material.AcquireSharedData();
    // Two references: the material's own and the one AcquireSharedData handed out. A count above 1
    // is what makes the next unshare copy.
    ASSERT_EQ(held->GetRefCount(), 2);
    ASSERT_EQ(held->GetPassCacheCount(), 1);

    // The order matters: unshare, fetch the state again, then write. A pointer taken before the
    // unshare would still be the held state, and the write would change what the holder draws
    // with. The counts go from 2 on one state to 1 on each of two.
    material.UnshareSharedData();
    MaterialSharedState* own = material.GetSharedState();
    own->GetSheet().SetFloat(Name("_SrcBlend"), 7.0f);
    // The sheet was written directly, so the material is told which property changed. Only its own
    // state is marked stale; the held one keeps its keys, its cache and the value 1.
    material.NotifyPropertyChanged(Name("_SrcBlend"));

    EXPECT_NE(own, held);
    EXPECT_EQ(held->GetRefCount(), 1) << "the material let go of the old state";
    EXPECT_EQ(own->GetRefCount(), 1);
    EXPECT_EQ(held->GetPassCacheCount(), 1);
    EXPECT_EQ(own->GetPassCacheCount(), 0) << "a copy starts with an empty cache";
    EXPECT_FLOAT_EQ(held->GetSheet().GetFloatAt(held->GetSheet().Find(kShaderParamFloat, Name("_SrcBlend"))), 1.0f);
    EXPECT_FLOAT_EQ(SheetFloat(material, "_SrcBlend"), 7.0f);
    // The copy takes over the built flag and the shader, so the material need not build again
    // after an unshare.
    EXPECT_EQ(own->GetFlags() & kMaterialStateBuilt, kMaterialStateBuilt);
    EXPECT_EQ(own->GetShader(), held->GetShader());
    EXPECT_TRUE(own->HasFlag(kMaterialStateKeysStale)) << "a blend factor feeds the render state";
    EXPECT_FALSE(held->HasFlag(kMaterialStateKeysStale));
    // The material has moved to its copy, so this is the last reference to the old state. Without
    // the release the state would outlive the case and the memory check in TearDown would fail.
    held->Release();
}

TEST_F(MaterialCore, AnUnsharedStateIsWrittenInPlaceWithoutAllocating)
{
    Shader& pass = LoadShader(kShaderFixturePass);
    Material& material = MakeMaterial(&pass);
    MaterialSharedState* before = material.GetSharedState();
    ASSERT_EQ(before->GetRefCount(), 1);

    // The counter is read after all the setup, so only the unshare, the name lookup and the write
    // fall inside the measured span. With a single reference the unshare must be a plain check
    // that returns without copying.
    const uint64_t allocations = GetThreadAllocationCount();
    material.UnshareSharedData();
    material.GetSharedState()->GetSheet().SetFloat(Name("_DstBlend"), 1.0f);
    EXPECT_EQ(GetThreadAllocationCount(), allocations);
    EXPECT_EQ(material.GetSharedState(), before);
}

// Through the setters, as scripts write: the cache is dropped and the keys marked in place.
TEST_F(MaterialCore, SettersOnAnUnsharedMaterialWriteInPlaceWithoutAllocating)
{
    Shader& pass = LoadShader(kShaderFixturePass);
    Material& material = MakeMaterial(&pass);
    // A cached pass must exist first, or the count of 0 checked after the setters would prove
    // nothing.
    ApplyFirstPass(material);
    MaterialSharedState* before = material.GetSharedState();

    const uint64_t allocations = GetThreadAllocationCount();
    // The setters do the whole sequence themselves (unshare, write, notify), so no separate calls
    // are needed here. One float and one colour cover both sections of the sheet.
    material.SetFloat(Name("_DstBlend"), 1.0f);
    material.SetColor(Name("_Color"), Vector4f(1, 0, 0, 1));
    EXPECT_EQ(GetThreadAllocationCount(), allocations);
    EXPECT_EQ(material.GetSharedState(), before);
    EXPECT_EQ(before->GetPassCacheCount(), 0);
    EXPECT_FLOAT_EQ(SheetFloat(material, "_DstBlend"), 1.0f);
}

TEST_F(MaterialCore, AHolderThatLetsGoFirstLeavesTheCopyingMaterialTheOnlyOwner)
{
    Shader& pass = LoadShader(kShaderFixturePass);
    Material& material = MakeMaterial(&pass);
    MaterialSharedState* held = material.AcquireSharedData();
    // After this release the count is back to 1 and the unshare below has nobody to protect the
    // state from. The pointer remains valid for the comparison because the material still owns the
    // state.
    held->Release();
    const uint64_t allocations = GetThreadAllocationCount();
    material.UnshareSharedData();
    EXPECT_EQ(GetThreadAllocationCount(), allocations);
    EXPECT_EQ(material.GetSharedState(), held);
}

TEST_F(MaterialCore, SetPassAppliesWithTheMaterialsKeywordsAndRestoresTheGlobalOnesBitForBit)
{
    Shader& pass = LoadShader(kShaderFixturePass);
    Material& material = MakeMaterial(&pass);
    material.SetKeywordString(core::string("RED_ON", kMemString));
    material.ApplyLoadedState(0);
    const int32_t redOn = GetShaderKeywordIndex("RED_ON");
    ASSERT_TRUE(material.GetSharedState()->GetKeywordBits().IsEnabled(redOn));

    GlobalShaderState context(GlobalShaderState::WorkingCopy {});
    // The indices are spread over the whole 256-bit set, taken as four groups of 64: 3 in the
    // first, 73 in the second, 191 and 255 as the top bits of the third and fourth. A restore that
    // misses a group or an end bit shows up.
    for (int32_t index : {3, 64 + 9, 128 + 63, 255})
        context.GetKeywords().Enable(index);
    // A copy by value, taken before the call, since SetPass works on the keywords of this same
    // context.
    const ShaderKeywordBits before = context.GetKeywords();
    const int32_t callsBefore = SetPassCalls();

    const uint32_t mask = material.SetPass(0, context);

    EXPECT_NE(mask, kShaderStateNoProgramMask) << "a vertex program was applied";
    EXPECT_EQ(SetPassCalls(), callsBefore + 1);
    // The comparison covers all the words, so it also fails if the material's own RED_ON is left
    // behind in the global set.
    EXPECT_EQ(std::memcmp(context.GetKeywords().words, before.words, sizeof(before.words)), 0);

    // The variant chosen is the one of the ORed set.
    ShaderProgram* programs[kPassStateCacheOutputCount] = {};
    ShaderPass* firstPass = pass.GetParsedForm()->GetActiveSubShader().GetPass(0);
    ShaderProgram* plain[kPassStateCacheOutputCount] = {};
    // The same pass is applied twice, once with the material's keywords added and once in a bare
    // context without RED_ON, and the programs picked are compared. Both arrays start as null, so
    // a slot that is not filled is visible.
    material.GetSharedState()->ApplyPassWithMaterialKeywords(context, &pass, firstPass, 0, true, nullptr, programs);
    GlobalShaderState bare(GlobalShaderState::WorkingCopy {});
    material.GetSharedState()->ApplyPass(bare, &pass, firstPass, 0, true, nullptr, plain);
    // The null check comes first because a null slot would also differ from the plain program and
    // let the next check pass for the wrong reason.
    ASSERT_NE(programs[kShaderStateFragmentSlot], nullptr);
    EXPECT_NE(programs[kShaderStateFragmentSlot], plain[kShaderStateFragmentSlot]) << "RED_ON picks its own fragment";
}

TEST_F(MaterialCore, SetPassOutsideTheShadersPassesAppliesNothing)
{
    Shader& pass = LoadShader(kShaderFixturePass);
    Material& material = MakeMaterial(&pass);
    GlobalShaderState context(GlobalShaderState::WorkingCopy {});
    const int32_t callsBefore = SetPassCalls();
    // One step past the end and one before the start, for the pass index and for the sub-shader
    // index in turn. The other index is 0, which is valid, so each refusal comes from one cause.
    for (auto [passIndex, subShader] : {std::pair {1, 0}, std::pair {-1, 0}, std::pair {0, 1}, std::pair {0, -1}})
        EXPECT_EQ(material.SetPass(passIndex, context, subShader), kShaderStateNoProgramMask) << passIndex << " " << subShader;
    EXPECT_EQ(SetPassCalls(), callsBefore);
    EXPECT_EQ(material.GetPassCount(), 1);
}

TEST_F(MaterialCore, TheActualRenderQueueIsTheCustomOneFromZeroUpAndTheShadersBelow)
{
    Shader& color = LoadShader(kShaderFixtureColor);
    Material& material = MakeMaterial(&color);
    const int32_t shaderQueue = color.GetParsedForm()->GetRenderQueue();
    // The value is pinned because it differs from 2000, the answer without a shader, and from each
    // custom queue below; a match can then only come from the shader.
    ASSERT_EQ(shaderQueue, 3001);
    struct QueueCase
    {
        int32_t custom;
        int32_t expected;
    };
    // Zero is a real custom queue and not a mark for "unset", while each negative value, not just
    // -1, gives way to the shader's 3001. The cases run on one material, so the second also shows
    // that a custom queue can be taken back.
    for (const QueueCase& queueCase : {QueueCase {0, 0}, QueueCase {-1, shaderQueue}, QueueCase {-5, shaderQueue},
             QueueCase {2450, 2450}, QueueCase {5000, 5000}})
    {
        material.SetCustomRenderQueue(queueCase.custom);
        EXPECT_EQ(material.GetActualRenderQueue(), queueCase.expected) << queueCase.custom;
    }
}

TEST_F(MaterialCore, StaleKeysAreRefusedByTheReadyQueryAndRefreshedByAcquire)
{
    Shader& pass = LoadShader(kShaderFixturePass);
    Material& material = MakeMaterial(&pass);
    MaterialSharedState* state = material.GetSharedState();
    ASSERT_TRUE(state->IsReady());
    const uint32_t freshKey = state->GetRenderStateKey();
    EXPECT_NE(freshKey, 0u) << "the blend factors are bound to properties";

    // "_Color" feeds a program but neither a render state nor a shadow caster: keys stay fresh.
    material.NotifyPropertyChanged(PropertyNameToId("_Color"));
    EXPECT_FALSE(state->HasFlag(kMaterialStateKeysStale));

    // Writing in place is allowed here because the material holds the only reference, and it keeps
    // the pointer in "state" valid for the rest of the case.
    state->GetSheet().SetFloat(PropertyNameToId("_DstBlend"), 1.0f);
    material.NotifyPropertyChanged(PropertyNameToId("_DstBlend"));
    ASSERT_TRUE(state->HasFlag(kMaterialStateKeysStale));
    // The ready query never refreshes; it refuses. A null answer carries no reference, so the
    // caller has nothing to release and must go through AcquireSharedData to get a usable state.
    EXPECT_EQ(material.GetSharedDataIfReady(), nullptr);
    EXPECT_EQ(state->GetRefCount(), 1) << "no reference taken";

    // The acquire recomputes the stale keys in the existing state and then adds its reference: the
    // same pointer, count 2, stale flag cleared.
    MaterialSharedState* acquired = material.AcquireSharedData();
    EXPECT_EQ(acquired, state);
    EXPECT_EQ(acquired->GetRefCount(), 2);
    EXPECT_FALSE(acquired->HasFlag(kMaterialStateKeysStale));
    EXPECT_NE(acquired->GetRenderStateKey(), freshKey) << "the key follows the new blend factor";

    MaterialSharedState* ready = material.GetSharedDataIfReady();
    EXPECT_EQ(ready, state);
    // Three references now: the material's, the acquired one and the one from the ready query. A
    // successful ready query must be paired with a Release just as an acquire is.
    EXPECT_EQ(state->GetRefCount(), 3);
    ready->Release();
    acquired->Release();
}

TEST_F(MaterialCore, AnUnbuiltStateIsBuiltByAcquireButNotByTheReadyQuery)
{
    Shader& pass = LoadShader(kShaderFixturePass);
    Material& material = MakeMaterial(&pass);
    // Invalidating empties the sheet at once but builds nothing, so until someone acquires the
    // state the memory size is 0 and the ready query refuses it.
    material.InvalidateProperties();
    EXPECT_EQ(material.GetSharedState()->GetSheet().GetCount(), 0);
    EXPECT_EQ(material.GetSharedDataIfReady(), nullptr);
    EXPECT_EQ(material.GetRuntimeMemorySize(), 0);

    MaterialSharedState* state = material.AcquireSharedData();
    EXPECT_TRUE(state->IsReady());
    EXPECT_GT(state->GetSheet().GetCount(), 0);
    // The size of a built material is the sheet object plus the flat block of its values, and it
    // is reported only once the state is built.
    EXPECT_EQ(material.GetRuntimeMemorySize(), int64_t(sizeof(ShaderParameterSheet) + state->GetSheet().GetFlatSize()));
    state->Release();
}

namespace
{
/// The fingerprint's input laid out by hand: shader ID, keyword words, then the saved floats.
uint32_t ExpectedMaterialCrc(int32_t shaderID, const ShaderKeywordBits& keywords, const std::vector<std::pair<int32_t, float>>& floats)
{
    std::vector<uint8_t> bytes;
    auto add = [&bytes](const void* data, size_t length) {
        const uint8_t* at = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), at, at + length);
    };
    // The layout is 4 bytes of shader ID, 32 bytes of keyword words, then 8 bytes for each float.
    // Two saved floats thus give 4 + 32 + 16 = 52 bytes.
    add(&shaderID, 4);
    add(keywords.words, 32);
    // A checksum depends on order, so the pairs must arrive in the order in which the material
    // walks its saved floats; the caller copies them straight from that container.
    for (const auto& [nameID, value] : floats)
    {
        add(&nameID, 4);
        add(&value, 4);
    }
    return Crc32End(Crc32Update(Crc32Begin(), bytes.data(), bytes.size()));
}
}

TEST_F(MaterialCore, TheFingerprintCoversShaderKeywordsAndSavedValuesOnly)
{
    Shader& pass = LoadShader(kShaderFixturePass);
    Material& first = MakeMaterial(&pass);
    Material& second = MakeMaterial(&pass);
    QueltPropertySheet& saved = first.GetSavedProperties();
    // The expected layout above describes floats only, so the saved colours and textures are
    // emptied before the two are compared.
    saved.m_Colors.clear();
    saved.m_TexEnvs.clear();
    // Both materials already share the shader; equal saved values make their fingerprints equal,
    // so each later difference can be traced to one change.
    second.GetSavedProperties() = saved;

    std::vector<std::pair<int32_t, float>> floats(saved.m_Floats.begin(), saved.m_Floats.end());
    EXPECT_EQ(first.ComputeCRC(), ExpectedMaterialCrc(pass.GetInstanceID(), first.GetSharedState()->GetKeywordBits(), floats));
    EXPECT_EQ(first.ComputeCRC(), second.ComputeCRC());

    // Nothing of these reaches the fingerprint.
    second.SetCustomRenderQueue(2501);
    second.SetLightmapFlags(1);
    second.SetDoubleSidedGI(true);
    second.SetEnableInstancing(true);
    second.SetOverrideTag("RenderType", "Transparent");
    second.SetShaderPassEnabled(GetShaderTagID("P"), false);
    second.UnshareSharedData();
    // The value goes into the built sheet only. The fingerprint reads the saved values, so it must
    // not move; the same 9 written to the saved floats below must move it.
    second.GetSharedState()->GetSheet().SetFloat(PropertyNameToId("_SrcBlend"), 9.0f);
    EXPECT_EQ(first.ComputeCRC(), second.ComputeCRC());

    second.GetSavedProperties().m_Floats[PropertyNameToId("_SrcBlend")] = 9.0f;
    EXPECT_NE(first.ComputeCRC(), second.ComputeCRC());
    // The saved values are made equal again first, so that the keyword alone accounts for the last
    // difference.
    second.GetSavedProperties() = saved;
    second.EnableKeyword("RED_ON");
    EXPECT_NE(first.ComputeCRC(), second.ComputeCRC());
}

TEST_F(MaterialCore, DetachingAShaderMovesItsMaterialsToTheErrorShaderAndClearsEveryCache)
{
    Shader& error = InstallFixtureErrorShader(kShaderFixtureColor);
    Shader& pass = LoadShader(kShaderFixturePass);
    // A second material on an unrelated shader shows how far the step reaches: its shader must
    // stay, but its cache must go.
    Shader& other = LoadShader(kShaderFixtureGLOnly);
    Material& onPass = MakeMaterial(&pass);
    Material& onOther = MakeMaterial(&other);
    ApplyFirstPass(onPass);
    ApplyFirstPass(onOther);
    ASSERT_EQ(onPass.GetSharedState()->GetPassCacheCount(), 1);
    ASSERT_EQ(onOther.GetSharedState()->GetPassCacheCount(), 1);
    const int32_t sheetCount = onPass.GetSharedState()->GetSheet().GetCount();
    const size_t savedFloats = onPass.GetSavedProperties().m_Floats.size();

    // The caches are cleared on every material, not just on those using the shader, so a material
    // that needs its cached pass afterwards has to fill it again.
    Material::DetachShaderFromAllMaterials(&pass);

    EXPECT_EQ(onPass.GetSharedState()->GetShader(), &error);
    EXPECT_EQ(onOther.GetSharedState()->GetShader(), &other);
    EXPECT_EQ(onPass.GetSharedState()->GetPassCacheCount(), 0);
    EXPECT_EQ(onOther.GetSharedState()->GetPassCacheCount(), 0);
    EXPECT_TRUE(onPass.GetSharedState()->HasFlag(kMaterialStateBuilt));
    // Detaching swaps the shader pointer and does not rebuild: the sheet and the saved values
    // remain those built from the old shader until the properties are next built.
    EXPECT_EQ(onPass.GetSharedState()->GetSheet().GetCount(), sheetCount);
    EXPECT_EQ(onPass.GetSavedProperties().m_Floats.size(), savedFloats);
}

TEST_F(MaterialCore, ADestroyedShaderLeavesNoMaterialPointingAtIt)
{
    Shader& error = InstallFixtureErrorShader(kShaderFixtureColor);
    Shader& pass = LoadShader(kShaderFixturePass);
    Material& material = MakeMaterial(&pass);
    MaterialSharedState* held = material.AcquireSharedData();
    // The fixture destroys whatever is in its list, so the shader must leave the list before it is
    // destroyed here; otherwise TearDown would destroy it a second time.
    std::erase(m_Shaders, &pass);
    DestroyObjectInstance(&pass);

    EXPECT_EQ(material.GetSharedState()->GetShader(), &error);
    // The shader is gone by now, so its address may be compared but not followed. As the state was
    // held, the material switched to the error shader on a private copy.
    EXPECT_EQ(held->GetShader(), &pass) << "a held state is never written; its holder let go of it before";
    held->Release();
    EXPECT_EQ(material.GetShader(), &error) << "the reference no longer resolves";
    // The next build follows the reference: the error shader's properties join the saved ones.
    material.InvalidateProperties();
    material.BuildProperties();
    EXPECT_EQ(material.GetSharedState()->GetShader(), &error);
    EXPECT_EQ(material.GetSavedProperties().m_Floats.count(PropertyNameToId("_Intensity")), 1u);
}

// The error shader itself going away must not leave its materials on the shader being destroyed.
TEST_F(MaterialCore, DestroyingTheErrorShaderLeavesItsMaterialsWithoutAShader)
{
    Shader& error = InstallFixtureErrorShader(kShaderFixtureColor);
    Material& material = MakeMaterial();
    ASSERT_EQ(material.GetSharedState()->GetShader(), &error);
    // The step is called without destroying the shader, so the fixture can still release and
    // destroy it in its normal order.
    Material::DetachShaderFromAllMaterials(&error);
    // The usual replacement would be the very shader that is going away, so the state gets none.
    // Unlike a detach from an ordinary shader, this also makes the state count as not built.
    EXPECT_EQ(material.GetSharedState()->GetShader(), nullptr);
    EXPECT_FALSE(material.GetSharedState()->IsBuilt()) << "readers rebuild a state without a shader";
}

// A material applied while its shader is not in the instance-ID map yet (a shader further on in
// the same level file, held back with the scene's objects) builds from the error shader. Once
// the shader is registered and parses, readers must draw with it, as GetShader then answers.
TEST_F(MaterialCore, AMaterialBuiltBeforeItsShaderWasRegisteredRebuildsOnItOnceItParses)
{
    Shader& error = InstallFixtureErrorShader(kShaderFixtureColor);
    const TypeRecord* shaderType = Shader::GetClassTypeRecord();
    auto* late = static_cast<Shader*>(
        CreateObjectOfType(shaderType, shaderType, NextRuntimeInstanceID(), kMemBaseObject, kCreateObjectFromNonMainThread));
    ASSERT_NE(late, nullptr);
    // The shader joins the fixture's list straight away, so it is destroyed even if a later
    // assertion ends the case early.
    m_Shaders.push_back(late);
    m_File->ReadObject(kShaderFixturePass, 1, true, nullptr, nullptr, *late);
    // MakeMaterial stores the shader's instance ID. Nothing is registered under that ID yet, so
    // the lookup finds no shader and the build falls back to the error shader.
    Material& material = MakeMaterial(late);
    ASSERT_EQ(material.GetSharedState()->GetShader(), &error);
    // The reference keeps the early state alive, so the later rebuild has to leave it untouched
    // and go to another one.
    MaterialSharedState* held = material.AcquireSharedData();

    {
        // The braces end the registry lock right after the registration; the shader is read and
        // applied without it.
        ObjectRegistryAutoLock lock;
        late->SetTypeIndexAndRegister();
    }
    late->AfterStateRead();
    late->ApplyLoadedState(0);

    ASSERT_EQ(material.GetShader(), late);
    EXPECT_EQ(material.GetSharedDataIfReady(), nullptr) << "the flatten must not take the error shader's state";
    MaterialSharedState* state = material.AcquireSharedData();
    EXPECT_EQ(state->GetShader(), late);
    const ShaderParameterSheet* defaults = late->GetParsedForm()->GetDefaultProperties();
    // A parsed form may have no default properties at all, in which case the rebuilt sheet must be
    // empty.
    EXPECT_EQ(state->GetSheet().GetCount(), defaults != nullptr ? defaults->GetCount() : 0);
    EXPECT_EQ(held->GetShader(), &error) << "a held state is never written";
    state->Release();
    held->Release();
}

// A shader read again (a reload) parses a new form: the materials built from the old one build
// again from the new defaults, and a held state keeps what it was built with.
TEST_F(MaterialCore, AShaderThatParsesANewFormRebuildsTheMaterialsBuiltFromTheOldOne)
{
    Shader& shader = LoadShader(kShaderFixturePass);
    Material& material = MakeMaterial(&shader);
    const int32_t oldCount = material.GetSharedState()->GetSheet().GetCount();
    MaterialSharedState* held = material.AcquireSharedData();

    // Another fixture shader is read into the same object. Its address and instance ID do not
    // change, so a material cannot notice the reload by comparing shader pointers; only the parsed
    // form is new.
    m_File->ReadObject(kShaderFixtureColor, 1, true, nullptr, nullptr, shader);
    shader.AfterStateRead();
    shader.ApplyLoadedState(0);

    const ShaderParameterSheet* defaults = shader.GetParsedForm()->GetDefaultProperties();
    ASSERT_NE(defaults, nullptr);
    ASSERT_NE(defaults->GetCount(), oldCount) << "the two forms must differ for the case to show anything";
    MaterialSharedState* state = material.AcquireSharedData();
    EXPECT_EQ(state->GetShader(), &shader);
    EXPECT_EQ(state->GetSheet().GetCount(), defaults->GetCount());
    // The holder still sees the old number of entries, so the rebuild went to a separate state
    // instead of resizing the sheet under it.
    EXPECT_EQ(held->GetSheet().GetCount(), oldCount);
    state->Release();
    held->Release();
}

TEST_F(MaterialCore, ADestroyedMaterialUnbuildsTheStateItsHoldersStillDrawWith)
{
    Shader& pass = LoadShader(kShaderFixturePass);
    Material& material = MakeMaterial(&pass);
    MaterialSharedState* held = material.AcquireSharedData();
    // DestroyMaterial also takes the material out of the fixture's list. The state survives on the
    // holder's reference alone, with its built flag cleared so that it no longer passes for a
    // built state.
    DestroyMaterial(material);
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_FALSE(held->HasFlag(kMaterialStateBuilt));
    held->Release();
}

TEST_F(MaterialCore, DependenciesAreTheShaderThenTheSavedTexturesInNameOrder)
{
    Shader& color = LoadShader(kShaderFixtureColor);
    Material& material = MakeMaterial(&color);
    QueltPropertySheet& saved = material.GetSavedProperties();
    saved.m_TexEnvs[PropertyNameToId("_MaterialDepsB")].m_Texture = 77;
    saved.m_TexEnvs[PropertyNameToId("_MaterialDepsA")].m_Texture = 55;
    std::vector<int32_t> visited;
    material.VisitDependencies([](int32_t instanceID, void* list) { static_cast<std::vector<int32_t>*>(list)->push_back(instanceID); },
        &visited);
    std::vector<int32_t> expected = {color.GetInstanceID()};
    // The expected list walks the same container as the material, so the case does not depend on
    // which IDs the two new names received. The unset "_MainTex" contributes a 0, which shows that
    // empty texture references are visited too.
    for (const auto& [nameID, texEnv] : saved.m_TexEnvs)
        expected.push_back(texEnv.m_Texture);
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(visited.size(), 4u) << "the shader, _MainTex and the two added";
}

TEST_F(MaterialCore, ACreatedMaterialIsNamedAfterItsShaderAndBuilt)
{
    Shader& color = LoadShader(kShaderFixtureColor);
    LogCapture log; // the reset before the shader is set looks for the built-in error shader
    Material* material = Material::CreateMaterial(&color, 61);
    // CreateMaterial does not go through the fixture, so the material is added by hand to be
    // destroyed at the end.
    m_Materials.push_back(material);
    EXPECT_NE(material->GetInstanceID(), 0);
    EXPECT_STREQ(material->GetName(), color.GetName());
    EXPECT_EQ(material->GetHideFlags(), 61u);
    EXPECT_EQ(material->GetShaderID(), color.GetInstanceID());
    EXPECT_TRUE(material->GetSharedState()->IsReady());
    EXPECT_EQ(material->GetSharedState()->GetOwner(), material->GetInstanceID());
    EXPECT_EQ(material->GetSavedProperties().m_Floats.count(PropertyNameToId("_Intensity")), 1u);
}

TEST_F(MaterialCore, ResetToAShaderEmptiesTheSavedValuesAndTheFlags)
{
    Shader& color = LoadShader(kShaderFixtureColor);
    Material& material = MakeMaterial(&color);
    material.GetSavedProperties().m_Floats[PropertyNameToId("_MaterialResetOnly")] = 3.0f;
    material.SetDoubleSidedGI(true);
    material.SetEnableInstancing(true);
    // Reset empties the saved values and then fills in the shader's defaults: the name set only
    // here disappears while "_Intensity" is present again.
    material.Reset();
    EXPECT_EQ(material.GetSavedProperties().m_Floats.count(PropertyNameToId("_MaterialResetOnly")), 0u);
    EXPECT_EQ(material.GetSavedProperties().m_Floats.count(PropertyNameToId("_Intensity")), 1u);
    EXPECT_FALSE(material.GetDoubleSidedGI());
    EXPECT_FALSE(material.GetEnableInstancing());
    EXPECT_TRUE(material.GetSharedState()->HasFlag(kMaterialStateInstancing)) << "bit 1 follows at the next apply";
    // Reset changes the material's own setting; the flag in the shared state is brought in line
    // only by this apply.
    material.ApplyLoadedState(0);
    EXPECT_FALSE(material.GetSharedState()->HasFlag(kMaterialStateInstancing));
}

// The end-of-frame replacement of failing shaders: no material keeps a cached pass of a replaced
// form, and a state left without a shader takes the error shader.
TEST_F(MaterialCore, ReplacingShadersAtTheEndOfTheFrameClearsTheMaterialsCaches)
{
    Shader& pass = LoadShader(kShaderFixturePass);
    LogCapture log;
    // This material is made before an error shader is installed, which is the only way here to get
    // a state without any shader. Installing it first would give the state a shader at once.
    Material& withoutShader = MakeMaterial();
    ASSERT_EQ(withoutShader.GetSharedState()->GetShader(), nullptr);
    Shader& error = InstallFixtureErrorShader(kShaderFixtureColor);
    Material& material = MakeMaterial(&pass);
    ApplyFirstPass(material);
    ASSERT_EQ(material.GetSharedState()->GetPassCacheCount(), 1);

    QueueShaderForReplacement(&pass);
    // Queueing alone replaces nothing. This call swaps the parsed form of the queued shader,
    // clears the cached passes that could refer to the old form, and gives the shaderless state
    // the error shader.
    ProcessPendingUnsupportedShaders();

    EXPECT_EQ(pass.GetParsedForm(), GetErrorParsedForm());
    EXPECT_EQ(material.GetSharedState()->GetPassCacheCount(), 0);
    EXPECT_EQ(material.GetSharedState()->GetShader(), &pass) << "the shader object stays; its form changed";
    EXPECT_EQ(withoutShader.GetSharedState()->GetShader(), &error);
}

// A shader whose only sub-shader holds a shadow-caster pass that reads "_MaterialCasterRead".
TEST_F(MaterialCore, TheShadowCasterKeyFollowsTheKeywordsAndOnlyTheCastersPropertiesMakeItStale)
{
    Shader* caster = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
    m_Shaders.push_back(caster);
    SerializedShader& form = *caster->GetSerializedForm();
    form.m_Name = "Test/MaterialCaster";
    // Two passes without programs; only the second has the "LIGHTMODE" tag "ShadowCaster", so the
    // search for the caster pass must pass over the first.
    form.m_SubShaders = {ShaderTestSubShader({ShaderTestGrabPass("G0"), ShaderTestGrabPass("Caster", {{"LIGHTMODE", "ShadowCaster"}})})};
    caster->GetStoredForm().m_ShaderIsBaked = true;
    caster->AfterStateRead();
    caster->ApplyLoadedState(0);
    ShaderPass* casterPass = caster->GetShaderWideShadowCasterPass();
    ASSERT_NE(casterPass, nullptr);
    // The pass has no program that would list its properties, so the name is entered by hand. That
    // makes a change of it mark the keys stale without giving the key anything to read.
    casterPass->GetUsedPropertyNames().Add(Name("_MaterialCasterRead"));

    Material& material = MakeMaterial(caster);
    MaterialSharedState* state = material.GetSharedState();
    ASSERT_TRUE(state->IsReady());
    const uint32_t plainKey = state->GetShadowCasterKey();
    EXPECT_NE(plainKey, 0u);

    // The first name is not among the caster's properties, so the keys stay fresh; the second is,
    // so the same kind of write marks them stale.
    material.SetFloat(Name("_MaterialCasterUnread"), 1.0f);
    EXPECT_FALSE(material.GetSharedState()->HasFlag(kMaterialStateKeysStale));
    material.SetFloat(Name("_MaterialCasterRead"), 1.0f);
    EXPECT_TRUE(material.GetSharedState()->HasFlag(kMaterialStateKeysStale));
    // The acquire is made only to refresh the keys, and its reference is given back at once. Stale
    // means "may have changed": here the recomputed key equals the old one.
    material.AcquireSharedData()->Release();
    EXPECT_EQ(material.GetSharedState()->GetShadowCasterKey(), plainKey) << "no program reads the value";

    material.EnableKeyword("MATERIAL_CASTER_ON");
    ASSERT_TRUE(material.GetSharedState()->HasFlag(kMaterialStateKeysStale));
    MaterialSharedState* keyed = material.AcquireSharedData();
    EXPECT_NE(keyed->GetShadowCasterKey(), plainKey) << "the keywords enter the key";
    keyed->Release();
}
}
