// Materials made from other materials: an owner's instance (made once per owner, named with the
// instance suffix, reported outside play mode), a new material copying another, and properties
// copied into an existing material. Every copy starts with a state of its own and an empty
// pass-state cache. The error shader is the project's own, which declares no property, except
// where a test shows what a declaring one keeps.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Rendering/Materials/Tests/MaterialCopyTestFixture.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"

namespace
{
// Compared with the logged message as a whole, so any change of wording in the engine's text has
// to be made here too.
constexpr const char* kEditModeInstanceText =
    "Instantiating material due to calling renderer.material during edit mode. This will leak materials into the scene. "
    "You most likely want to use renderer.sharedMaterial instead.";

// Each test gets a source material "Brick" on the "Test/Pass" shader and two unrelated owners. The
// error shader comes from a virtual method, so a derived fixture can run the same set-up over
// another one.
class MaterialInstanceCopies : public MaterialCopyTest
{
protected:
    void SetUp() override
    {
        MaterialCopyTest::SetUp();
        // Installed before the first material is made, because a copy made by CreateFromMaterial
        // is built on the error shader first and its result depends on which one is in place.
        ASSERT_NE(UseErrorShader(), nullptr);
        // "Test/Pass" declares "_Color", "_SrcBlend" (default 1) and "_DstBlend" (default 0).
        m_BrickShader = &LoadShader(kShaderFixturePass);
        m_Brick = MakeNamedMaterial(*m_BrickShader, "Brick");
        // Owners stand for renderers: any object with an instance ID.
        m_OwnerA = &MakeMaterial();
        m_OwnerB = &MakeMaterial();
    }
    /// The project's own error shader.
    virtual Shader* UseErrorShader() { return LoadBuiltinErrorShader(); }

    /// Gives `material` a keyword, an override tag, two disabled passes, a saved float, the small
    /// settings and a cached pass.
    void GiveSettings(Material& material)
    {
        material.SetKeywordString(core::string("BRICK_ON"));
        // Writing to the saved map does not reach the built sheet by itself. ApplyLoadedState
        // below carries the 0.25 into the sheet, so the write has to come first.
        material.GetSavedProperties().m_Floats[PropertyNameToId("_DstBlend")] = 0.25f;
        material.ApplyLoadedState(0);
        material.SetEnableInstancing(true);
        material.SetDoubleSidedGI(true);
        material.SetCustomRenderQueue(2450);
        material.SetLightmapFlags(2);
        // Fetched after the setters above, so the tag, the disabled passes and the cache entry go
        // into the state the material ends up with.
        MaterialSharedState& state = *material.GetSharedState();
        // One reference means that the material alone holds the state, so the direct changes below
        // reach nobody else.
        ASSERT_EQ(state.GetRefCount(), 1);
        state.SetTagOverride(GetShaderTagID("RenderType"), GetShaderTagID("Opaque"));
        state.DisablePass(GetShaderTagID("ShadowCaster"));
        state.DisablePass(GetShaderTagID("Meta"));
        // Looking up a pass adds its entry to the cache. With one entry in the source, an empty
        // cache in a copy shows that the cache was not copied along.
        state.FindPassCacheEntry(m_BrickShader->GetParsedForm()->GetSubShader(0).GetPass(0));
        ASSERT_EQ(state.GetPassCacheCount(), 1);
    }
    /// The copy's keywords, tags, disabled passes, settings and values are the source's; its state
    /// is its own, with an empty cache.
    static void ExpectSettingsCopied(const Material& copy, const Material& source)
    {
        // Besides comparing the two materials, the checks below name the values GiveSettings
        // writes, such as queue 2450 and lightmap flags 2. The source must have gone through
        // GiveSettings first; two materials that are merely equal would fail.
        const MaterialSharedState& state = *copy.GetSharedState();
        const MaterialSharedState& sourceState = *source.GetSharedState();
        EXPECT_NE(&state, &sourceState);
        EXPECT_EQ(state.GetRefCount(), 1);
        EXPECT_EQ(state.GetPassCacheCount(), 0);
        EXPECT_EQ(copy.GetKeywordString(), source.GetKeywordString());
        EXPECT_TRUE(state.GetKeywordBits() == sourceState.GetKeywordBits());
        EXPECT_TRUE(state.GetKeywordBits().IsEnabled(GetShaderKeywordIndex("BRICK_ON")));
        EXPECT_EQ(state.GetTagOverride(GetShaderTagID("RenderType")), GetShaderTagID("Opaque"));
        ASSERT_EQ(state.GetDisabledPasses().size(), 2u);
        EXPECT_TRUE(state.IsPassDisabled(GetShaderTagID("ShadowCaster")));
        EXPECT_TRUE(state.IsPassDisabled(GetShaderTagID("Meta")));
        // Instancing is kept in two places, as a flag of the shared state and as a setting of the
        // material, and a copy has to carry both.
        EXPECT_TRUE(state.HasFlag(kMaterialStateInstancing));
        EXPECT_TRUE(copy.GetEnableInstancing());
        EXPECT_TRUE(copy.GetDoubleSidedGI());
        EXPECT_EQ(copy.GetCustomRenderQueue(), 2450);
        EXPECT_EQ(copy.GetLightmapFlags(), 2u);
        EXPECT_EQ(copy.GetSavedProperties().m_Floats, source.GetSavedProperties().m_Floats);
        // SheetFloat answers -1 for a name the sheet lacks, so 0.25 shows that the value reached
        // the built sheet and not just the saved map compared above.
        EXPECT_EQ(SheetFloat(copy, "_DstBlend"), 0.25f);
    }

    Shader* m_BrickShader = nullptr;
    Material* m_Brick = nullptr;
    Material* m_OwnerA = nullptr;
    Material* m_OwnerB = nullptr;
};

TEST_F(MaterialInstanceCopies, ASecondRequestForTheSameOwnerReturnsTheSameInstance)
{
    LogCapture log;
    Material* first = Track(CloneMaterialInstance(m_Brick, m_OwnerA, false));
    ASSERT_NE(first, m_Brick);
    EXPECT_STREQ(first->GetName(), "Brick (Instance)");
    // The owner is recorded by instance ID, with 0 for a material that is nobody's instance.
    EXPECT_EQ(first->GetInstanceOwner(), m_OwnerA->GetInstanceID());
    EXPECT_EQ(first->GetHideFlags(), 0u);
    EXPECT_EQ(m_Brick->GetInstanceOwner(), 0) << "the source stays nobody's instance";
    // The state's owner is a different thing from the instance owner: it is the material the state
    // belongs to, here the clone itself and not m_OwnerA.
    EXPECT_EQ(first->GetSharedState()->GetOwner(), first->GetInstanceID());

    // The material passed in already records this owner, so it comes back as it is and gets no
    // second suffix. The result is not tracked, since that would destroy the material twice.
    EXPECT_EQ(CloneMaterialInstance(first, m_OwnerA, false), first);
    EXPECT_STREQ(first->GetName(), "Brick (Instance)");
    EXPECT_EQ(CloneMaterialInstance(m_Brick, nullptr, false), m_Brick) << "no owner and nobody's instance: the same";
    EXPECT_TRUE(log.Empty()) << "the world plays";
}

TEST_F(MaterialInstanceCopies, ACloneOfACloneForAnotherOwnerCarriesTheSuffixTwice)
{
    Material* first = Track(CloneMaterialInstance(m_Brick, m_OwnerA, false));
    // The source records m_OwnerA, which is not the owner asking, so a new clone is made. The
    // suffix is appended to whatever name the source has, without looking for one already there:
    // "Brick (Instance)" becomes "Brick (Instance) (Instance)".
    Material* second = Track(CloneMaterialInstance(first, m_OwnerB, false));
    ASSERT_NE(second, first);
    EXPECT_STREQ(second->GetName(), "Brick (Instance) (Instance)");
    EXPECT_EQ(second->GetInstanceOwner(), m_OwnerB->GetInstanceID());
    EXPECT_EQ(first->GetInstanceOwner(), m_OwnerA->GetInstanceID());
    EXPECT_STREQ(first->GetName(), "Brick (Instance)");
}

TEST_F(MaterialInstanceCopies, TheEditModeMessageNeedsAStoppedWorldAndALoudCall)
{
    struct Row
    {
        bool playing;
        bool quiet;
        bool reported;
    };
    // The four combinations of the two inputs; the message is expected just for a stopped world
    // with quiet false.
    const Row rows[] = {{true, false, false}, {true, true, false}, {false, true, false}, {false, false, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "playing " << row.playing << ", quiet " << row.quiet);
        // The last row leaves the world stopped; the fixture's TearDown sets it playing again for
        // the tests that follow.
        SetWorldPlaying(row.playing);
        // A new owner in each row, so the instance ID in the log entry can be matched to this
        // row's owner.
        Material* owner = &MakeMaterial();
        LogCapture log;
        Material* clone = Track(CloneMaterialInstance(m_Brick, owner, row.quiet));
        ASSERT_NE(clone, m_Brick) << "the clone is made either way";
        // A copy taken after the first call. The second call below is checked against its size, so
        // in the reported row the count must stay at 1.
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(entries.size(), row.reported ? 1u : 0u);
        if (row.reported)
        {
            EXPECT_EQ(entries[0].message, kEditModeInstanceText);
            EXPECT_EQ(entries[0].type, kLogTypeError);
            // The entry points at the owner that asked for the instance, not at the source
            // material or the clone.
            EXPECT_EQ(entries[0].instanceID, owner->GetInstanceID());
        }
        // The owner's instance is found again before anything is reported.
        EXPECT_EQ(CloneMaterialInstance(clone, owner, row.quiet), clone);
        EXPECT_EQ(log.Entries().size(), entries.size());
    }
}

TEST_F(MaterialInstanceCopies, AnInstanceCopiesTheSettingsAndValuesIntoAStateOfItsOwn)
{
    GiveSettings(*m_Brick);
    Material* clone = Track(CloneMaterialInstance(m_Brick, m_OwnerA, true));
    ExpectSettingsCopied(*clone, *m_Brick);
    EXPECT_EQ(clone->GetShaderID(), m_BrickShader->GetInstanceID());
    EXPECT_EQ(clone->GetSharedState()->GetShader(), m_BrickShader);
    EXPECT_TRUE(clone->GetSharedState()->IsBuilt());
    EXPECT_EQ(m_Brick->GetSharedState()->GetPassCacheCount(), 1) << "the source keeps its cache";

    // From equal values of 0.25 the clone alone moves to 0.75. The source is checked in both its
    // sheet and its saved map, since sharing either one would let the change through.
    clone->SetFloat(PropertyNameToId("_DstBlend"), 0.75f);
    EXPECT_EQ(SheetFloat(*clone, "_DstBlend"), 0.75f);
    EXPECT_EQ(SheetFloat(*m_Brick, "_DstBlend"), 0.25f) << "the states are separate from the start";
    EXPECT_EQ(m_Brick->GetSavedProperties().m_Floats.at(PropertyNameToId("_DstBlend")), 0.25f);
}

TEST_F(MaterialInstanceCopies, AnUnbuiltSourceIsBuiltBeforeItIsCloned)
{
    // Invalidating clears the built mark, and cloning then has to build the source as a side
    // effect, because the clone's values come from the source's built state.
    m_Brick->InvalidateProperties();
    ASSERT_FALSE(m_Brick->IsSharedStateBuilt());
    Material* clone = Track(CloneMaterialInstance(m_Brick, m_OwnerA, true));
    EXPECT_TRUE(m_Brick->IsSharedStateBuilt());
    EXPECT_TRUE(clone->IsSharedStateBuilt());
    // 1 is the default "Test/Pass" declares for "_SrcBlend"; a sheet that had not been filled
    // would give -1 through the helper.
    EXPECT_EQ(SheetFloat(*clone, "_SrcBlend"), 1.0f);

    // A source the object model made and nothing built yet has no state at all: the clone still
    // draws on the source's shader with the source's saved values, not on the error shader.
    Material* bare = Track(static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord())));
    // Setting the ID and the saved value does not create a state, which the null check below
    // confirms before the clone is made.
    bare->SetShaderID(m_BrickShader->GetInstanceID());
    bare->GetSavedProperties().m_Floats[PropertyNameToId("_DstBlend")] = 0.5f;
    ASSERT_EQ(bare->GetSharedState(), nullptr);
    // m_OwnerA already has a clone from above, yet a new one is made, because the source passed in
    // records no owner. Its 0.5 tells it apart from the first clone, whose source never had
    // "_DstBlend" set.
    Material* bareClone = Track(CloneMaterialInstance(bare, m_OwnerA, true));
    ASSERT_NE(bareClone->GetSharedState(), nullptr);
    EXPECT_EQ(bareClone->GetSharedState()->GetShader(), m_BrickShader);
    EXPECT_EQ(SheetFloat(*bareClone, "_DstBlend"), 0.5f);
}

TEST_F(MaterialInstanceCopies, CreateFromMaterialCopiesTheSourceIntoANewMaterialWithStaleKeys)
{
    GiveSettings(*m_Brick);
    // A saved value the shader does not declare travels with the saved properties.
    m_Brick->GetSavedProperties().m_Floats[PropertyNameToId("_Undeclared")] = 3.0f;
    // The second argument becomes the copy's hide flags. Unlike an owner's instance, this copy
    // keeps the plain name "Brick" and records no owner.
    Material* copy = Track(Material::CreateFromMaterial(*m_Brick, 4));
    ExpectSettingsCopied(*copy, *m_Brick);
    EXPECT_STREQ(copy->GetName(), "Brick");
    EXPECT_EQ(copy->GetHideFlags(), 4u);
    EXPECT_EQ(copy->GetInstanceOwner(), 0);
    EXPECT_EQ(copy->GetShaderID(), m_BrickShader->GetInstanceID());
    EXPECT_EQ(copy->GetSharedState()->GetShader(), m_BrickShader);
    // The copied state is marked as having stale keys even though its values are already in place.
    EXPECT_TRUE(copy->GetSharedState()->HasFlag(kMaterialStateKeysStale));
    EXPECT_EQ(copy->GetSavedProperties().m_Floats.at(PropertyNameToId("_Undeclared")), 3.0f);
}

// Replaces the project's error shader, which declares nothing, with one that declares properties,
// so that the order in which CreateFromMaterial fills in values becomes visible.
class MaterialCopyOverDeclaringErrorShader : public MaterialInstanceCopies
{
protected:
    /// "_Color" (1, 0.5, 0.25, 1), "_Intensity" and "_MainTex".
    Shader* UseErrorShader() override { return &InstallFixtureErrorShader(kShaderFixtureColor); }
};

TEST_F(MaterialCopyOverDeclaringErrorShader, CreateFromMaterialKeepsTheErrorShadersValuesForTheNamesItDeclares)
{
    // The copy is first built on the error shader; names that shader declares keep its values.
    m_Brick->GetSavedProperties().m_Colors[PropertyNameToId("_Color")] = {0.2f, 0.4f, 0.6f, 1.0f};
    // "_DstBlend" is not declared by the installed error shader, so it is the counterpart of
    // "_Color": one name on each side of the rule.
    m_Brick->GetSavedProperties().m_Floats[PropertyNameToId("_DstBlend")] = 0.25f;
    m_Brick->ApplyLoadedState(0);
    Material* copy = Track(Material::CreateFromMaterial(*m_Brick, 0));
    // The source's colour (0.2, 0.4, 0.6, 1) loses to the error shader's (1, 0.5, 0.25, 1), so red
    // reads 1 and not 0.2, and green 0.5 and not 0.4. The sheet agrees with the saved map.
    const QueltSavedColor color = copy->GetSavedProperties().m_Colors.at(PropertyNameToId("_Color"));
    EXPECT_EQ(color.r, 1.0f);
    EXPECT_EQ(color.g, 0.5f);
    EXPECT_FLOAT_EQ(SheetVector(*copy, "_Color").y, 0.5f);
    EXPECT_EQ(SheetFloat(*copy, "_DstBlend"), 0.25f) << "names the error shader lacks keep the source's value";
    EXPECT_EQ(copy->GetSavedProperties().m_Floats.count(PropertyNameToId("_Intensity")), 1u)
        << "the error shader's own names stay saved";
}

TEST_F(MaterialInstanceCopies, CreateFromMaterialOverTheProjectsErrorShaderKeepsEverySourceValue)
{
    // A shader without properties may have no default sheet or an empty one; both count as
    // declaring nothing. The rest of the test depends on this, since a declared name would keep
    // the error shader's value.
    const ShaderParameterSheet* errorDefaults = GetErrorShader()->GetParsedForm()->GetDefaultProperties();
    ASSERT_TRUE(errorDefaults == nullptr || errorDefaults->GetCount() == 0) << "the error shader declares nothing";
    QueltPropertySheet& saved = m_Brick->GetSavedProperties();
    saved.m_Colors[PropertyNameToId("_Color")] = {0.6f, 0.6f, 0.6f, 1.0f};
    // 5 and 10 differ from the defaults 1 and 0 of "Test/Pass", so a copy that fell back to the
    // shader's defaults would be noticed.
    saved.m_Floats[PropertyNameToId("_SrcBlend")] = 5.0f;
    saved.m_Floats[PropertyNameToId("_DstBlend")] = 10.0f;
    saved.m_Floats[PropertyNameToId("_Cutoff")] = 0.5f;
    m_Brick->ApplyLoadedState(0);

    Material* copy = Track(Material::CreateFromMaterial(*m_Brick, 0));
    EXPECT_EQ(copy->GetSavedProperties().m_Floats, saved.m_Floats);
    // Exactly one colour: the source's own, with none added by the error shader the copy was first
    // built on.
    ASSERT_EQ(copy->GetSavedProperties().m_Colors.size(), 1u);
    EXPECT_EQ(copy->GetSavedProperties().m_Colors.at(PropertyNameToId("_Color")).r, 0.6f);
    EXPECT_FLOAT_EQ(SheetVector(*copy, "_Color").x, 0.6f);
    EXPECT_EQ(SheetFloat(*copy, "_DstBlend"), 10.0f);
}

TEST_F(MaterialInstanceCopies, CopyingPropertiesKeepsTheTargetsShaderAndTakesTheSourcesValues)
{
    GiveSettings(*m_Brick);
    Shader* otherShader = &LoadShader(kShaderFixtureColor);
    Material* target = MakeNamedMaterial(*otherShader, "Target");
    // Puts an entry into the target's cache beforehand, so the empty cache expected after the copy
    // shows that the target's old entries are dropped as well.
    target->GetSharedState()->FindPassCacheEntry(otherShader->GetParsedForm()->GetSubShader(0).GetPass(0));

    target->CopyPropertiesFromMaterial(*m_Brick);
    ExpectSettingsCopied(*target, *m_Brick);
    // The settings and values now come from the source, while both the recorded ID and the state's
    // shader are still the target's.
    EXPECT_EQ(target->GetShaderID(), otherShader->GetInstanceID());
    EXPECT_EQ(target->GetSharedState()->GetShader(), otherShader);
    EXPECT_EQ(target->GetSavedProperties().m_Floats.count(PropertyNameToId("_Intensity")), 0u) << "the saved maps are replaced";
    // "Test/Color" declares "_Intensity", so a sheet rebuilt from the target's own shader would
    // contain it. The helper's -1 says it is absent: the source's sheet was taken over as it
    // stood.
    EXPECT_EQ(SheetFloat(*target, "_Intensity"), -1.0f) << "the sheet is the source's";
    EXPECT_TRUE(target->GetSharedState()->HasFlag(kMaterialStateBuilt));
    EXPECT_TRUE(target->GetSharedState()->HasFlag(kMaterialStateKeysStale));
}

TEST_F(MaterialInstanceCopies, CopyingIntoAMaterialThatARenderNodeHoldsLeavesTheNodesStateAlone)
{
    GiveSettings(*m_Brick);
    Material* target = MakeNamedMaterial(*m_BrickShader, "Held");
    // Stands for a render node: the acquired reference raises the count from 1 to 2, which makes
    // the state shared.
    MaterialSharedState* held = target->AcquireSharedData();
    ASSERT_EQ(held->GetRefCount(), 2);
    // Because the state is shared, the target moves to a new one instead of writing into it. Its
    // reference to the old state is dropped, so the count goes from 2 back to 1, the node's.
    target->CopyPropertiesFromMaterial(*m_Brick);
    EXPECT_NE(target->GetSharedState(), held);
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_TRUE(held->GetDisabledPasses().empty());
    const int32_t index = held->GetSheet().Find(kShaderParamFloat, PropertyNameToId("_DstBlend"));
    ASSERT_GE(index, 0);
    // 0 is the default the target was built with, while the source's value is 0.25. Reading 0.25
    // here would mean that the copy wrote into a state a node was still drawing from.
    EXPECT_EQ(held->GetSheet().GetFloatAt(index), 0.0f) << "the node draws the value it took";
    // Balances AcquireSharedData. This is the last reference, so `held` must not be used after it.
    held->Release();
}

TEST_F(MaterialInstanceCopies, CopyingAMaterialOntoItselfChangesNothing)
{
    GiveSettings(*m_Brick);
    // Source and target are the same object here, so clearing the target before reading the source
    // would lose everything. The checks below sample the keywords, the disabled passes and the
    // sheet.
    m_Brick->CopyPropertiesFromMaterial(*m_Brick);
    EXPECT_EQ(m_Brick->GetKeywordString(), core::string("BRICK_ON"));
    EXPECT_EQ(m_Brick->GetSharedState()->GetDisabledPasses().size(), 2u);
    EXPECT_EQ(SheetFloat(*m_Brick, "_DstBlend"), 0.25f);
}
} // namespace
