// ProceduralMaterial over real archives and textures on the recording device, with a queue that
// records what the processing system is asked: loading behaviours, linking, clones, animation,
// freezing, the cache size and input changes.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Procedural/Archive/SubstanceArchive.h"
#include "Runtime/Procedural/Archive/SubstancePackageData.h"
#include "Runtime/Procedural/Inputs/SubstanceInput.h"
#include "Runtime/Procedural/Material/ProceduralMaterial.h"
#include "Runtime/Procedural/System/SubstanceHandleHolder.h"
#include "Runtime/Procedural/System/SubstanceMaterialQueue.h"
#include "Runtime/Procedural/Texture/ProceduralTexture.h"
#include "Runtime/Procedural/Kit/KitInterface.h"
#include "Runtime/Rendering/Materials/ProceduralMaterialCloneHook.h"
#include "Runtime/Rendering/Textures/TextureReloadHooks.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"

namespace
{
// Writes down what a material asks of the processing system and computes nothing. It does not call
// FinishRebuild, so a pending count stays where the material left it and can be compared exactly.
class RecordingQueue : public SubstanceMaterialQueue
{
public:
    void QueueSubstance(ProceduralMaterial& material, bool force) override
    {
        queued.push_back(material.GetInstanceID());
        forced.push_back(force);
    }
    bool QueueLink(ProceduralMaterial& material) override
    {
        links.push_back(material.GetInstanceID());
        // True tells the material that a link was already waiting. The clone test switches this on
        // to show that the rebuild is then not counted a second time.
        return linkAlreadyPending;
    }
    void WaitForMaterial(ProceduralMaterial& material) override { waited.push_back(material.GetInstanceID()); }
    void WaitForAll() override { ++waitsForAll; }
    void AddAnimatedMaterial(ProceduralMaterial& material) override
    {
        // A material without the animated bit is ignored, so the list holds only materials that
        // carried the bit when they were added.
        if ((material.GetData().m_Flags & kProceduralAnimated) != 0)
            animated.push_back(material.GetInstanceID());
    }
    void RemoveAnimatedMaterial(int32_t materialID) override
    {
        for (size_t i = 0; i < animated.size(); ++i)
            if (animated[i] == materialID)
                animated.erase(animated.begin() + long(i));
    }
    void RemoveHandleUser(KitHandle*, int32_t materialID) override { handleUsersRemoved.push_back(materialID); }

    std::vector<int32_t> queued, links, waited, animated, handleUsersRemoved;
    std::vector<bool> forced;
    int waitsForAll = 0;
    bool linkAlreadyPending = false;
};

// Puts a fresh recording queue in front of each test, and offers makers for archives, outputs and
// materials that register what they create in m_Objects.
class ProceduralMaterialTest : public TextureTestBase
{
protected:
    void SetUp() override
    {
        TextureTestBase::SetUp();
        // The queue found here is put back in TearDown. Without that, the global pointer would go
        // on naming m_Queue after the fixture is destroyed.
        m_InstalledQueue = GetSubstanceMaterialQueue();
        SetSubstanceMaterialQueue(&m_Queue);
    }
    void TearDown() override
    {
        SetSubstanceMaterialQueue(m_InstalledQueue);
        // The playing state is global, and the bake-and-discard test leaves it on, so it is
        // cleared here for whichever test runs next.
        SetWorldPlaying(false);
        TextureTestBase::TearDown();
    }

    SubstanceArchive* MakeArchive()
    {
        SubstanceArchive* archive = static_cast<SubstanceArchive*>(CreateObjectOfType(SubstanceArchive::GetClassTypeRecord()));
        m_Objects.push_back(archive);
        return archive;
    }
    ProceduralTexture* MakeOutput(const char* name, uint32_t packageUID)
    {
        ProceduralTexture* texture = MakeTexture<ProceduralTexture>();
        texture->SetName(name);
        // The package UID belongs in the high half: 11 becomes 0x0000000B00000000. The low half,
        // the UID in the linked binary, stays 0.
        texture->SetSubstanceTextureUID(uint64_t(packageUID) << 32);
        return texture;
    }
    ProceduralMaterial* MakeMaterial()
    {
        ProceduralMaterial* material =
            static_cast<ProceduralMaterial*>(CreateObjectOfType(ProceduralMaterial::GetClassTypeRecord()));
        // The name matters: the expected warnings, exception messages and instance names below are
        // built from "Mat".
        material->SetName("Mat");
        m_Objects.push_back(material);
        return material;
    }
    // A material as loading leaves it before ApplyLoadedState: an archive and two outputs.
    ProceduralMaterial* MakeLinkable(int32_t loadingBehavior, uint32_t flags = 0)
    {
        ProceduralMaterial* material = MakeMaterial();
        material->SetPackageID(MakeArchive()->GetInstanceID());
        // UIDs 11 and 12 follow the order of the texture list, so the output record at position j
        // can be checked against 11 + j.
        material->GetTextureIDs().push_back(MakeOutput("Diffuse", 11)->GetInstanceID());
        material->GetTextureIDs().push_back(MakeOutput("Normal", 12)->GetInstanceID());
        material->GetData().m_LoadingBehavior = loadingBehavior;
        material->GetData().m_Flags = flags;
        return material;
    }
    // The reference returned points into m_Inputs, and adding another input may move that array.
    // Finish with one input before adding the next, as the tests here do.
    static SubstanceInput& AddInput(ProceduralMaterial& material, const char* name, int32_t internalType = 0)
    {
        SubstanceInput input;
        input.name.assign(name);
        input.internalType = internalType;
        // Internal type 4 also gets type 4 and every other one gets 0. Tests that need a colour,
        // enum, string or texture input overwrite the type afterwards.
        input.type = internalType == 4 ? 4 : 0;
        material.GetData().m_Inputs.push_back(input);
        return material.GetData().m_Inputs.back();
    }
    // For objects the material makes itself, clones and their textures, which do not pass through
    // the makers above.
    void Adopt(Object* object) { m_Objects.push_back(object); }

    RecordingQueue m_Queue;
    SubstanceMaterialQueue* m_InstalledQueue = nullptr;
};
} // namespace

TEST_F(ProceduralMaterialTest, LoadingBehavioursDecideTheFirstComputation)
{
    struct Row
    {
        int32_t behaviour;
        bool queued;
        bool loadTimeGenerated;
    };
    // Behaviours 2 and 3 count as generated at load and still queue nothing, so
    // IsLoadTimeGenerated does not predict a computation. 0 and 5 give neither, while 1, 4 and 7
    // give both.
    const Row rows[] = {{0, false, false}, {1, true, true}, {2, false, true}, {3, false, true}, {4, true, true},
        {5, false, false}, {7, true, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.behaviour);
        // The rows share one queue, so it is emptied to let the size below count this row's
        // material alone.
        m_Queue.queued.clear();
        ProceduralMaterial* material = MakeLinkable(row.behaviour);
        material->ApplyLoadedState(0);
        EXPECT_FALSE(material->IsBroken());
        EXPECT_EQ(m_Queue.queued.size(), row.queued ? 1u : 0u);
        // The count stays at 1 for a queued row because the recording queue finishes nothing.
        EXPECT_EQ(material->GetPendingRebuilds(), row.queued ? 1 : 0);
        EXPECT_EQ(material->IsLoadTimeGenerated(), row.loadTimeGenerated);
        // Every row asks for all outputs, even those that queue nothing, so a computation
        // requested later still pushes everything.
        EXPECT_NE(material->GetData().m_Flags & kProceduralPushAllOutputs, 0u);
        // The data carries the material's ID because the copies given to the processing system
        // have no pointer back to the material.
        EXPECT_EQ(material->GetData().m_MaterialID, material->GetInstanceID());
    }
}

TEST_F(ProceduralMaterialTest, AnAnimatedMaterialIsGeneratedAtLoadWhateverItsBehaviour)
{
    // Behaviour 0 alone reports false in the table of the previous test, so the true below can
    // only come from the animated bit.
    ProceduralMaterial* material = MakeLinkable(0, kProceduralAnimated);
    material->ApplyLoadedState(0);
    EXPECT_TRUE(material->IsLoadTimeGenerated());
    EXPECT_EQ(m_Queue.animated, std::vector<int32_t>{material->GetInstanceID()});
    material->SetLoadTimeGenerated(false);
    // The stored field is read here because IsLoadTimeGenerated answers true for behaviour 0 as
    // long as the animated bit is set, as seen above.
    EXPECT_EQ(material->GetData().m_LoadingBehavior, 0);
    material->SetLoadTimeGenerated(true);
    EXPECT_EQ(material->GetData().m_LoadingBehavior, 1);
}

TEST_F(ProceduralMaterialTest, LinkingCopiesTheOutputsAndBecomesTheirOwner)
{
    ProceduralMaterial* material = MakeLinkable(1);
    SubstanceArchive* archive = static_cast<SubstanceArchive*>(DereferencePPtr(material->GetPackageID()));
    material->ApplyLoadedState(0);
    // The same package data object is expected, not an equal one: the material takes a counted
    // reference to what the archive holds.
    EXPECT_EQ(material->GetData().GetPackageData(), archive->GetPackageData());
    ASSERT_EQ(material->GetData().m_Outputs.size(), 2u);
    for (size_t j = 0; j < 2; ++j)
    {
        const SubstanceOutputRecord& record = material->GetData().m_Outputs[j];
        EXPECT_EQ(record.textureID, 0) << "the record is the texture's own description, which names no texture before it loads";
        // Records line up with the texture list: position 0 gives 11 and position 1 gives 12.
        EXPECT_EQ(record.PackageUID(), 11u + uint32_t(j));
        ProceduralTexture* texture = static_cast<ProceduralTexture*>(DereferencePPtr(material->GetTextureIDs()[j]));
        // Ownership is written on the texture itself, so linking changes the textures as well as
        // the material's data.
        EXPECT_EQ(texture->GetOwnerMaterialID(), material->GetInstanceID());
    }
}

TEST_F(ProceduralMaterialTest, AMissingPackageOrTextureBreaksTheMaterialAndNothingIsQueued)
{
    struct Case
    {
        const char* what;
        int32_t behaviour;
        bool dropPackage, dropTexture, noTextures;
        bool broken;
    };
    // A missing package is tolerated only for behaviour 3, which is never linked and keeps the
    // pixels its textures already have. One lost texture out of two is enough to break a material,
    // and so is an empty list.
    const Case cases[] = {
        {"no package", 1, true, false, false, true},
        {"no package, baked and discarded", 3, true, false, false, false},
        {"a texture gone", 1, false, true, false, true},
        {"no textures", 1, false, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Queue.queued.clear();
        ProceduralMaterial* material = MakeLinkable(c.behaviour);
        // 123456 and 654321 are meant as IDs that resolve to no object, which differs from 0, the
        // empty reference.
        if (c.dropPackage)
            material->SetPackageID(123456);
        if (c.dropTexture)
            material->GetTextureIDs()[1] = 654321;
        if (c.noTextures)
            material->GetTextureIDs().clear();
        LogCapture capture;
        material->ApplyLoadedState(0);
        EXPECT_EQ(material->IsBroken(), c.broken);
        EXPECT_TRUE(m_Queue.queued.empty());
        // Becoming broken is silent: callers have to look at IsBroken, as no message is logged.
        EXPECT_TRUE(capture.Entries().empty());
        if (c.dropPackage)
        {
            // The dangling ID is replaced by 0, in the tolerated bake-and-discard row too, so it
            // cannot later resolve to an unrelated object that gets the same ID.
            EXPECT_EQ(material->GetPackageID(), 0);
        }
        if (c.dropTexture)
        {
            // The slot is emptied and not removed, so the positions of the other textures do not
            // shift.
            EXPECT_EQ(material->GetTextureIDs()[1], 0);
        }
        // A broken material counts a rebuild but is never queued.
        material->RebuildTextures();
        // The queue was still empty after loading, so the one entry in the unbroken row comes from
        // this explicit rebuild. That row has behaviour 3, which refuses rebuilds only while the
        // world plays.
        EXPECT_EQ(m_Queue.queued.size(), c.broken ? 0u : 1u);
    }
}

TEST_F(ProceduralMaterialTest, ACloneSharesTheTexturesUntilItsFirstRebuildGivesItItsOwn)
{
    // Both flags are set so that the copy can show which one it inherits: readable passes to the
    // clone, fixed size and seed does not.
    ProceduralMaterial* source = MakeLinkable(1, kProceduralReadable | kProceduralFixedSizeAndSeed);
    source->ApplyLoadedState(0);
    source->m_Width = 10;
    source->SetAnimationUpdateRate(100);
    // Added after loading, so the copy can have this input only if Clone copies the current data
    // and does not start again from the stored state.
    AddInput(*source, "$randomseed", 4);
    ProceduralMaterial* copy = source->Clone();
    ASSERT_NE(copy, nullptr);
    Adopt(copy);
    // 0x1088 is readable 0x1000, clone 0x80 and shared textures 0x8. The source's 0x20 is gone,
    // and the push-all bit is masked out because it is not what this line checks.
    EXPECT_EQ(copy->GetData().m_Flags & ~uint32_t(kProceduralPushAllOutputs), 0x1088u);
    EXPECT_EQ(copy->GetTextureIDs().size(), 2u);
    // Equal IDs mean both materials name the same texture objects at this point; no texture has
    // been copied yet.
    EXPECT_EQ(copy->GetTextureIDs()[0], source->GetTextureIDs()[0]);
    EXPECT_EQ(copy->m_Width, 10);
    EXPECT_EQ(copy->GetAnimationUpdateRate(), 100);
    EXPECT_EQ(copy->GetData().m_Inputs.size(), 1u);
    // The package data is shared by reference between source and copy, which is cheap and leaves
    // each with a count of its own to release.
    EXPECT_EQ(copy->GetData().GetPackageData(), source->GetData().GetPackageData());

    copy->RebuildTextures();
    EXPECT_EQ(copy->GetData().m_Flags & kProceduralSharesTextures, 0u);
    // The copy's first rebuild goes through a link request, and only for the copy. The source has
    // nothing to link again.
    EXPECT_EQ(m_Queue.links, std::vector<int32_t>{copy->GetInstanceID()});
    // The queue answered that no link was pending, so this rebuild is counted once.
    EXPECT_EQ(copy->GetPendingRebuilds(), 1);
    for (size_t j = 0; j < 2; ++j)
    {
        SCOPED_TRACE(j);
        ProceduralTexture* own = static_cast<ProceduralTexture*>(DereferencePPtr(copy->GetTextureIDs()[j]));
        ASSERT_NE(own, nullptr);
        // Adopted inside the loop, since these textures were created by the rebuild and the
        // fixture does not know them yet.
        Adopt(own);
        EXPECT_NE(copy->GetTextureIDs()[j], source->GetTextureIDs()[j]);
        // The new textures belong to the copy, while the source goes on owning the ones that were
        // shared.
        EXPECT_EQ(own->GetOwnerMaterialID(), copy->GetInstanceID());
        EXPECT_EQ(std::string(own->GetName()), std::string(j == 0 ? "Diffuse" : "Normal") + " (Clone)");
    }
    // A link already pending counts no second rebuild.
    m_Queue.linkAlreadyPending = true;
    copy->SetupOwnTextures(false);
    // The call gives the copy another pair of textures, which need adopting just as the first pair
    // did.
    for (int32_t id : copy->GetTextureIDs())
        Adopt(DereferencePPtr(id));
    // Still 1 from the first rebuild. Counting again for a link that was already waiting would
    // leave the material processing for ever, since one finish takes off only one.
    EXPECT_EQ(copy->GetPendingRebuilds(), 1);
}

TEST_F(ProceduralMaterialTest, ACloneOfAFrozenMaterialKeepsItsTexturesUnlinked)
{
    ProceduralMaterial* source = MakeLinkable(1);
    source->ApplyLoadedState(0);
    // Freezing drops the package from the source, so there is nothing left for a clone to link
    // with.
    source->FreezeAndReleaseSourceData();
    ProceduralMaterial* copy = source->Clone();
    Adopt(copy);
    EXPECT_EQ(copy->GetTextureIDs().size(), 2u);
    // The copy names both textures but has no output records, the sign that it was not linked.
    EXPECT_TRUE(copy->GetData().m_Outputs.empty());
    // The frozen state is inherited, so script setters refuse the copy just as they refuse the
    // source.
    EXPECT_NE(copy->GetData().m_Flags & kProceduralFrozen, 0u);
}

TEST_F(ProceduralMaterialTest, ReadingClonesChangeTheirOwnTexturesAndLeaveTheSourcesAlone)
{
    ProceduralMaterial* source = MakeLinkable(1);
    source->ApplyLoadedState(0);
    std::vector<ProceduralTexture*> sourceTextures;
    for (int32_t id : source->GetTextureIDs())
    {
        ProceduralTexture* texture = static_cast<ProceduralTexture*>(DereferencePPtr(id));
        // Output format 0 is the compressed one and gives engine format 12. Starting from a value
        // other than the clone's 4 makes an unwanted change to the source visible.
        texture->SetOutputFormat(0);
        texture->UpdateEngineFormat();
        sourceTextures.push_back(texture);
    }
    // The arguments ask for alpha sources not to be kept and for the cloned textures to be
    // renamed.
    ProceduralMaterial* copy = source->CloneForReading(false, true);
    ASSERT_NE(copy, nullptr);
    Adopt(copy);
    for (int32_t id : copy->GetTextureIDs())
        Adopt(DereferencePPtr(id));
    EXPECT_TRUE(copy->IsReadable());
    // The wait is for the copy alone, which is how its pixels can be ready when CloneForReading
    // returns.
    EXPECT_EQ(m_Queue.waited, std::vector<int32_t>{copy->GetInstanceID()});
    for (size_t j = 0; j < 2; ++j)
    {
        SCOPED_TRACE(j);
        EXPECT_EQ(sourceTextures[j]->GetEngineFormat(), 12) << "the source's texture is untouched";
        EXPECT_EQ(sourceTextures[j]->GetOwnerMaterialID(), source->GetInstanceID());
        ProceduralTexture* own = static_cast<ProceduralTexture*>(DereferencePPtr(copy->GetTextureIDs()[j]));
        // 4 is the RGBA32 format a reading clone uses in place of the compressed 12.
        EXPECT_EQ(own->GetEngineFormat(), 4);
        // The output record has to follow the texture. The processing thread works from the record
        // and would otherwise still produce the compressed format.
        EXPECT_EQ(copy->GetData().m_Outputs[j].engineFormat, 4);
    }
}

TEST_F(ProceduralMaterialTest, AnimationStepsAreAcceptedOnlyOutsideTheUpdateRate)
{
    ProceduralMaterial* material = MakeLinkable(1, kProceduralAnimated);
    material->ApplyLoadedState(0);
    // This reference stays usable through the loop because no further input is added.
    SubstanceInput& time = AddInput(*material, "$time");
    struct Step
    {
        float time;
        bool accepted;
    };
    // Rate 42 ms: 0.03 is within 0.042 of 0; 0.05 is not; an earlier time always counts.
    const Step steps[] = {{0.0f, false}, {0.03f, false}, {0.05f, true}, {0.06f, false}, {0.01f, true}};
    // Each accepted time becomes the base for the next. After 0.05 is taken, 0.06 is only 0.01
    // later and is refused, while 0.01 lies before the base and is accepted whatever the distance.
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.time);
        // Loading has already queued a computation, so each step is judged by the difference in
        // size and not by the total.
        const size_t before = m_Queue.queued.size();
        material->UpdateAnimation(step.time);
        EXPECT_EQ(m_Queue.queued.size() - before, step.accepted ? 1u : 0u);
        if (step.accepted)
        {
            // An accepted step also writes its time into the "$time" input, unscaled, so the next
            // computation sees it.
            EXPECT_EQ(time.value.scalar[0], step.time);
        }
    }
    // A rate of 0 stops the animation instead of letting every step through: even a jump to 5
    // seconds queues nothing.
    material->SetAnimationUpdateRate(0);
    const size_t before = m_Queue.queued.size();
    material->UpdateAnimation(5.0f);
    EXPECT_EQ(m_Queue.queued.size(), before);
}

TEST_F(ProceduralMaterialTest, FreezingReleasesTheSourceDataOnceAndLeavesTheAnimatedList)
{
    ProceduralMaterial* material = MakeLinkable(1, kProceduralAnimated);
    // The image input is added before loading because its texture record is built then; the size
    // check below relies on that.
    SubstanceInput& image = AddInput(*material, "image", kSubstanceInternalImage);
    image.value.texture = MakeOutput("Input", 99)->GetInstanceID();
    material->ApplyLoadedState(0);
    ASSERT_EQ(material->GetData().m_TextureInputs.size(), 1u);
    ASSERT_EQ(m_Queue.animated.size(), 1u);
    material->FreezeAndReleaseSourceData();
    EXPECT_TRUE(material->IsFrozen());
    EXPECT_EQ(material->GetData().GetPackageData(), nullptr);
    EXPECT_EQ(material->GetPackageID(), 0);
    // The input itself survives freezing, but its image reference is set to 0 so the source
    // picture is no longer held.
    EXPECT_EQ(material->GetData().m_Inputs[0].value.texture, 0);
    EXPECT_TRUE(m_Queue.animated.empty()) << "a frozen material's per-frame rebuild would raise with no script to catch it";
    // Freezing waits for the material once, so no computation is still under way when its source
    // data is dropped.
    EXPECT_EQ(m_Queue.waited.size(), 1u);
    material->FreezeAndReleaseSourceData();
    EXPECT_EQ(m_Queue.waited.size(), 1u) << "the second freeze does nothing";
    // The textures stay as they were.
    EXPECT_EQ(material->GetTextureIDs().size(), 2u);
}

TEST_F(ProceduralMaterialTest, TheCacheSizeLivesInTheHolderOnly)
{
    ProceduralMaterial* material = MakeLinkable(1);
    material->ApplyLoadedState(0);
    material->SetCacheSize(2);
    // 4 is the answer for a material without a holder, so the 2 just set has been lost and is not
    // kept for a later holder.
    EXPECT_EQ(material->GetCacheSize(), 4) << "no holder: nothing stored";
    SubstanceHandleHolder* holder = SubstanceHandleHolder::Create();
    ASSERT_NE(holder, nullptr);
    material->GetData().SetHolder(holder);
    // Each row gives the level set and the level read back. 0, 1 and 2 come back one higher, 3
    // comes back as 3, and values outside 0 to 3, such as 7 and -1, come back as 0.
    const int32_t sizes[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 3}, {7, 0}, {-1, 0}};
    for (const auto& row : sizes)
    {
        material->SetCacheSize(row[0]);
        EXPECT_EQ(material->GetCacheSize(), row[1]) << row[0];
    }
    material->ReleaseSubstanceHandle();
    EXPECT_EQ(material->GetData().GetHolder(), nullptr);
    // Releasing the handle also tells the queue that this material no longer uses it, by material
    // ID, so the two sides stay in step.
    EXPECT_EQ(m_Queue.handleUsersRemoved, std::vector<int32_t>{material->GetInstanceID()});
}

TEST_F(ProceduralMaterialTest, InputChangesRecordTheirConsequences)
{
    // Behaviour 4 is used with the fixed-size bit set, so the test can tell an input that leaves
    // the bit alone from one that clears it.
    ProceduralMaterial* material = MakeLinkable(4, kProceduralFixedSizeAndSeed);
    material->ApplyLoadedState(0);
    AddInput(*material, "roughness").label.assign("Roughness");
    AddInput(*material, "$outputsize", 4);
    // Loading leaves the push-all bit on. It and the input's flags are cleared so that the checks
    // below see only what the setter records.
    material->GetData().m_Flags &= ~uint32_t(kProceduralPushAllOutputs);
    material->GetData().m_Inputs[0].flags = 0;

    SubstanceValue value;
    value.scalar[0] = 0.25f;
    material->SetInputByName("Roughness", value);  // found by its label
    const SubstanceInput& roughness = material->GetData().m_Inputs[0];
    EXPECT_EQ(roughness.value.scalar[0], 0.25f);
    EXPECT_NE(roughness.flags & kSubstanceInputChanged, 0u);
    EXPECT_NE(material->GetData().m_Flags & kProceduralInputsChanged, 0u);
    // Changing one number input still asks for every output to be pushed, and does not wait to
    // learn which outputs depend on it.
    EXPECT_NE(material->GetData().m_Flags & kProceduralPushAllOutputs, 0u);
    // An ordinary input leaves the linked binary valid, so the fixed-size bit stays; compare
    // "$outputsize" below.
    EXPECT_NE(material->GetData().m_Flags & kProceduralFixedSizeAndSeed, 0u);

    // A size fixed in the linked binary: the holder goes and the package is held again.
    SubstanceHandleHolder* holder = SubstanceHandleHolder::Create();
    material->GetData().SetHolder(holder);
    value.scalar[0] = 10.0f;
    material->SetInputByName("$outputsize", value);
    EXPECT_EQ(material->GetData().m_Flags & kProceduralFixedSizeAndSeed, 0u);
    EXPECT_EQ(material->GetData().GetHolder(), nullptr);
    // The package data is needed again because, with the holder gone, the material has to be
    // linked anew before it can compute.
    EXPECT_NE(material->GetData().GetPackageData(), nullptr);

    // Broken materials and missing inputs take nothing.
    material->SetInputByName("missing", value);
    material->GetData().m_Flags |= kProceduralBroken;
    // 0.75 differs from both the 0.25 stored earlier and the 10 used for the size, so any write
    // that slipped through would show.
    value.scalar[0] = 0.75f;
    material->SetInputByName("roughness", value);
    EXPECT_EQ(material->GetData().m_Inputs[0].value.scalar[0], 0.25f);
}

TEST_F(ProceduralMaterialTest, ABakedAndDiscardedMaterialTakesNoInputsOrRebuildsWhilePlaying)
{
    ProceduralMaterial* material = MakeLinkable(3);
    material->ApplyLoadedState(0);
    // Outside play the same material accepts inputs, which shows that the refusal depends on the
    // playing state as well as on behaviour 3.
    EXPECT_TRUE(material->CanSetInputs());
    SetWorldPlaying(true);
    LogCapture capture;
    EXPECT_FALSE(material->CanSetInputs());
    // A single refused query logs a single warning, so callers do not need to log one of their
    // own.
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].message, "ProceduralMaterial Mat is in 'BakeAndDiscard' mode and its inputs cannot be set.");
    material->RebuildTextures();
    // The rebuild is not even counted, unlike that of a broken material. A count with no
    // computation behind it would make IsProcessing report true.
    EXPECT_EQ(material->GetPendingRebuilds(), 0);
    EXPECT_TRUE(m_Queue.queued.empty());
}

TEST_F(ProceduralMaterialTest, ClearingTheCacheDropsEveryCachedFlagAndForcesAComputation)
{
    // Behaviour 0 queues nothing at load, so the single forced entry below can only come from
    // ClearCache.
    ProceduralMaterial* material = MakeLinkable(0);
    material->ApplyLoadedState(0);
    AddInput(*material, "a").flags = kSubstanceInputCached | kSubstanceInputClamp;
    material->ClearCache();
    // Only the cached bit is cleared. The clamp bit set beside it must survive, as it has nothing
    // to do with the cache.
    EXPECT_EQ(material->GetData().m_Inputs[0].flags, uint32_t(kSubstanceInputClamp));
    ASSERT_EQ(m_Queue.forced.size(), 1u);
    // The computation is forced because no input value has changed, which would otherwise leave
    // nothing to ask for.
    EXPECT_TRUE(m_Queue.forced[0]);
}

TEST_F(ProceduralMaterialTest, DestroyingAnAnimatedMaterialLeavesTheAnimatedList)
{
    ProceduralMaterial* material = MakeLinkable(1, kProceduralAnimated);
    material->ApplyLoadedState(0);
    // Checked first, since an empty list at the end proves nothing unless the material was on it.
    ASSERT_EQ(m_Queue.animated.size(), 1u);
    DestroyObjectInstance(material);
    // The object is already destroyed, so the fixture must drop its pointer before teardown.
    Forget(material);
    EXPECT_TRUE(m_Queue.animated.empty());
}

TEST_F(ProceduralMaterialTest, AResetAnimatedMaterialLeavesTheAnimatedList)
{
    ProceduralMaterial* material = MakeLinkable(1, kProceduralAnimated);
    material->ApplyLoadedState(0);
    ASSERT_EQ(m_Queue.animated.size(), 1u);
    material->Reset();
    // Reset puts the flags back to their defaults, the animated bit among them. A material left on
    // the list would go on being stepped every frame without being animated.
    EXPECT_TRUE(m_Queue.animated.empty());
}

TEST_F(ProceduralMaterialTest, TextureReloadsReleaseTheGeneratedOutputsAndRecomputeThem)
{
    ASSERT_NE(GetTextureReloadHooks().reloadProceduralTextures, nullptr) << "installed at runtime start-up";
    ProceduralMaterial* material = MakeLinkable(1);
    material->ApplyLoadedState(0);
    // Loading has already set this bit, so it is cleared to prove that the reload sets it again.
    material->GetData().m_Flags &= ~uint32_t(kProceduralPushAllOutputs);
    ProceduralTexture* texture = static_cast<ProceduralTexture*>(DereferencePPtr(material->GetTextureIDs()[0]));
    // Four by four pixels of four bytes each, 64 bytes in all, one mip level.
    std::vector<uint8_t> pixels(16 * 4, 7);
    SubstanceTexture generated;
    generated.buffer = pixels.data();
    generated.width = 4;
    generated.height = 4;
    generated.mipCount = 1;
    // The recording queue produces no pixels, so the output is uploaded by hand. Only a texture
    // that holds generated content gives the release something to undo.
    texture->UploadSubstanceTexture(generated);
    ASSERT_TRUE(texture->HasBeenGenerated());
    const size_t queuedBefore = m_Queue.queued.size();

    // The argument says whether textures are being loaded: false releases the outputs, and true,
    // further down, brings them back.
    GetTextureReloadHooks().reloadProceduralTextures(false);
    EXPECT_EQ(texture->GetUploadState(), kProceduralNothingUploaded);
    EXPECT_FALSE(texture->IsGenerated());
    EXPECT_EQ(m_Queue.queued.size(), queuedBefore) << "releasing alone computes nothing";
    GetTextureReloadHooks().reloadProceduralTextures(true);
    // Exactly one more entry, because one material with two outputs needs one computation and not
    // one for each texture.
    EXPECT_EQ(m_Queue.queued.size(), queuedBefore + 1);
    EXPECT_NE(material->GetData().m_Flags & kProceduralPushAllOutputs, 0u);
    // The count covers the whole test, both hook calls included. Waiting keeps the processing
    // thread away from textures that are being released or refilled.
    EXPECT_EQ(m_Queue.waitsForAll, 4);
}

TEST_F(ProceduralMaterialTest, ScriptInputOperationsReadAndWriteByNameOrLabel)
{
    ProceduralMaterial* material = MakeLinkable(0);
    SubstanceInput& flag = AddInput(*material, "flag");
    flag.label.assign("Flag");
    SubstanceInput& tint = AddInput(*material, "tint", 3);
    tint.type = 6;
    // An enum input keeps its item's value as a number, while the script calls speak in positions;
    // the two differ on purpose in the items below.
    SubstanceInput& choice = AddInput(*material, "choice", 4);
    choice.type = kSubstanceInputTypeEnum;
    for (const int32_t value : {2, 4, 8})
    {
        SubstanceEnumItem item;
        item.value = value;
        choice.enumValues.push_back(item);
    }
    // 4 is the value of the second item, so the position read back should be 1.
    choice.value.scalar[0] = 4.0f;
    SubstanceInput& text = AddInput(*material, "text");
    text.type = kSubstanceInputTypeString;
    material->ApplyLoadedState(0);

    EXPECT_TRUE(material->HasProceduralProperty("Flag"));
    EXPECT_FALSE(material->HasProceduralProperty("none"));
    material->SetProceduralBoolean("Flag", true);
    EXPECT_TRUE(material->GetProceduralBoolean("flag"));
    // Booleans and numbers share the same scalar, so a true flag reads as 1.
    EXPECT_EQ(material->GetProceduralFloat("flag"), 1.0f);
    const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    material->SetProceduralVector("tint", colour, "SetProceduralColor");
    float read[4];
    material->GetProceduralVector("tint", read);
    EXPECT_EQ(read[2], 0.3f);
    EXPECT_EQ(read[3], 0.4f);
    // A missing input must overwrite the array with zeros, which still holds 0.1 in its first
    // component from the read before.
    material->GetProceduralVector("none", read);
    EXPECT_EQ(read[0], 0.0f);

    EXPECT_EQ(material->GetProceduralEnum("choice"), 1);
    material->SetProceduralEnum("choice", 2);
    // Position 2 is the item with value 8, so a setter that stored the position itself would find
    // 2 as the first item's value and read back 0.
    EXPECT_EQ(material->GetProceduralEnum("choice"), 2);
    LogCapture capture;
    // Three items have positions 0 to 2, so 3 and -1 are both out of range.
    material->SetProceduralEnum("choice", 3);  // one past the items: nothing, silently
    material->SetProceduralEnum("choice", -1);
    EXPECT_EQ(material->GetProceduralEnum("choice"), 2);
    EXPECT_TRUE(capture.Entries().empty());
    EXPECT_EQ(material->GetProceduralEnum("none"), -1);
    // A stored value no item names, NaN included, gives -1.
    material->GetData().m_Inputs[2].value.scalar[0] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(material->GetProceduralEnum("choice"), -1);
    // 3.0e38 fits a float but not an int32_t, and converting it directly would be undefined
    // behaviour, so the lookup has to answer -1 without relying on such a cast.
    material->GetData().m_Inputs[2].value.scalar[0] = 3.0e38f;
    EXPECT_EQ(material->GetProceduralEnum("choice"), -1);

    material->SetProceduralString("text", "abc");
    EXPECT_EQ(material->GetProceduralString("text"), "abc");
    // An empty text stands for a missing input, so a caller who has to tell the two apart must ask
    // HasProceduralProperty first.
    EXPECT_EQ(material->GetProceduralString("none"), "");

    material->CacheProceduralProperty("flag", true);
    // Set by name and read by label: both must reach the same input.
    EXPECT_TRUE(material->IsProceduralPropertyCached("Flag"));
    material->CacheProceduralProperty("flag", false);
    EXPECT_FALSE(material->IsProceduralPropertyCached("flag"));
    EXPECT_TRUE(material->IsProceduralPropertyVisible("flag"));
}

TEST_F(ProceduralMaterialTest, TextureInputsSetTheirRecordAndValueByTheirPositionAmongTextureInputs)
{
    ProceduralMaterial* material = MakeLinkable(0);
    SubstanceInput& first = AddInput(*material, "first", kSubstanceInternalImage);
    first.type = kSubstanceInputTypeTexture;
    // The number input in the middle makes the two countings differ: "second" is at position 2 in
    // m_Inputs but at position 1 in m_TextureInputs.
    AddInput(*material, "number");
    SubstanceInput& second = AddInput(*material, "second", kSubstanceInternalImage);
    second.type = kSubstanceInputTypeTexture;
    material->ApplyLoadedState(0);
    ASSERT_EQ(material->GetData().m_TextureInputs.size(), 2u);
    ProceduralTexture* picture = MakeOutput("Picture", 50);

    material->SetProceduralTexture("second", picture);
    // Using the input position would miss the right record, and using a fixed one would fill this
    // record, so both entries are checked.
    EXPECT_EQ(material->GetData().m_TextureInputs[0].textureID, 0);
    EXPECT_EQ(material->GetData().m_TextureInputs[1].textureID, picture->GetInstanceID());
    EXPECT_EQ(material->GetProceduralTexture("second"), picture);
    EXPECT_EQ(material->GetProceduralTexture("first"), nullptr);
    material->SetProceduralTexture("number", picture);  // not a texture input
    EXPECT_EQ(material->GetData().m_Inputs[1].value.texture, 0);
    material->SetProceduralTexture("second", nullptr);
    // Passing null clears the record as well as the value. A record left behind would keep the old
    // picture in the next computation.
    EXPECT_EQ(material->GetData().m_TextureInputs[1].textureID, 0);
    EXPECT_EQ(material->GetProceduralTexture("second"), nullptr);
}

TEST_F(ProceduralMaterialTest, AFrozenMaterialsSettersRaiseNamingThemselvesAndChangeNothing)
{
    // Stands in for the script runtime so that raised exceptions can be caught and read in native
    // code.
    FakeScriptingRuntime runtime;
    ProceduralMaterial* material = MakeLinkable(0);
    // 0.5 is a value that none of the setters below would write, so the check at the end detects
    // any that got through.
    AddInput(*material, "roughness").value.scalar[0] = 0.5f;
    material->ApplyLoadedState(0);
    material->FreezeAndReleaseSourceData();
    const float components[4] = {1, 1, 1, 1};
    struct Case
    {
        const char* operation;
        std::function<void()> call;
    };
    // The input is a plain number, yet the texture, enum and string setters must raise too: the
    // frozen check comes before the input is looked at. SetProceduralVector appears twice because
    // it serves two script setters, and the message has to name the one passed in.
    const Case cases[] = {
        {"SetProceduralFloat", [&] { material->SetProceduralFloat("roughness", 0.9f); }},
        {"SetProceduralBoolean", [&] { material->SetProceduralBoolean("roughness", false); }},
        {"SetProceduralVector", [&] { material->SetProceduralVector("roughness", components, "SetProceduralVector"); }},
        {"SetProceduralColor", [&] { material->SetProceduralVector("roughness", components, "SetProceduralColor"); }},
        {"SetProceduralEnum", [&] { material->SetProceduralEnum("roughness", 0); }},
        {"SetProceduralTexture", [&] { material->SetProceduralTexture("roughness", nullptr); }},
        {"SetProceduralString", [&] { material->SetProceduralString("roughness", "x"); }},
        {"CacheProceduralProperty", [&] { material->CacheProceduralProperty("roughness", true); }},
        {"ClearCache", [&] { material->ClearCache(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.operation);
        const std::optional<FakeManagedException> raised = CatchManaged(c.call);
        // Tested with an assertion that stops here, because the lines below read through the
        // optional.
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->nameSpace, "System");
        EXPECT_EQ(raised->className, "InvalidOperationException");
        EXPECT_EQ(raised->message, std::string("ProceduralMaterial Mat has been frozen with FreezeAndReleaseSourceData() and ")
                + c.operation + "() cannot be used anymore.");
    }
    EXPECT_EQ(material->GetProceduralFloat("roughness"), 0.5f);
    EXPECT_FALSE(material->IsProceduralPropertyCached("roughness"));
    // ClearCache must raise before it queues anything, and behaviour 0 queued nothing at load, so
    // the queue is still empty.
    EXPECT_TRUE(m_Queue.queued.empty());
    // Freezing again raises nothing.
    EXPECT_FALSE(CatchManaged([&] { material->FreezeAndReleaseSourceData(); }).has_value());
}

TEST_F(ProceduralMaterialTest, APresetRoundTripsTheNumberInputsAndAsksForARebuild)
{
    ProceduralMaterial* material = MakeLinkable(0);
    SubstanceInput& roughness = AddInput(*material, "roughness");
    // 0.375 is three eighths, exact in binary and short in decimal, so it can be compared for
    // equality after passing through the preset text.
    roughness.value.scalar[0] = 0.375f;
    SubstanceInput& seed = AddInput(*material, "$randomseed", 4);
    seed.value.scalar[0] = 17.0f;
    material->ApplyLoadedState(0);
    const core::string preset = material->GetPreset();

    // Both values are changed after the preset is taken; otherwise a SetPreset that did nothing
    // would pass.
    material->GetData().m_Inputs[0].value.scalar[0] = 0.0f;
    material->GetData().m_Inputs[1].value.scalar[0] = 3.0f;
    const int32_t pendingBefore = material->GetPendingRebuilds();
    EXPECT_TRUE(material->SetPreset(preset.c_str()));
    EXPECT_EQ(material->GetData().m_Inputs[0].value.scalar[0], 0.375f);
    EXPECT_EQ(material->GetData().m_Inputs[1].value.scalar[0], 17.0f);
    // Two inputs are restored but one rebuild is counted: it is asked for after all the values are
    // in, not once for each input.
    EXPECT_EQ(material->GetPendingRebuilds(), pendingBefore + 1);

    // Not a preset of the format's version: nothing changes, no rebuild.
    EXPECT_FALSE(material->SetPreset("<sbspresets count=\"1\">\n"));
    // The count has not moved since the good preset, so the refused text asked for nothing.
    EXPECT_EQ(material->GetPendingRebuilds(), pendingBefore + 1);
}

TEST_F(ProceduralMaterialTest, TheGeneratedTextureOfANameIsTheFirstInTextureOrder)
{
    ProceduralMaterial* material = MakeLinkable(0);
    // Has the same name as the first output but another UID, so that only the order can decide
    // between them.
    ProceduralTexture* twin = MakeOutput("Diffuse", 13);
    dynamic_array<int32_t>& ids = material->GetTextureIDs();
    // The IDs are saved before the clear because ids refers to the material's own array.
    const int32_t diffuse = ids[0], normal = ids[1];
    ids.clear();
    for (const int32_t id : {0, diffuse, normal, twin->GetInstanceID()})  // an empty entry is skipped
        ids.push_back(id);
    ProceduralTexture* first = material->GetGeneratedTexture("Diffuse");
    ASSERT_NE(first, nullptr);
    // With the empty entry at 0, the first "Diffuse" is at position 1 and its twin at 3. The
    // material was never loaded here, so the search works from the texture list and not from
    // output records.
    EXPECT_EQ(first->GetInstanceID(), material->GetTextureIDs()[1]);
    EXPECT_EQ(material->GetGeneratedTexture("Normal")->GetInstanceID(), material->GetTextureIDs()[2]);
    EXPECT_EQ(material->GetGeneratedTexture("diffuse"), nullptr) << "names compare byte for byte";
    EXPECT_EQ(material->GetGeneratedTexture("Missing"), nullptr);
}

TEST_F(ProceduralMaterialTest, AMaterialInstanceOfAProceduralMaterialIsItsOwnClone)
{
    ASSERT_NE(GetProceduralMaterialCloneHook(), nullptr) << "installed at runtime start-up";
    ProceduralMaterial* source = MakeLinkable(1, kProceduralReadable);
    source->ApplyLoadedState(0);
    // Added after loading, so the instance can show 0.5 only by copying the source's current
    // inputs.
    AddInput(*source, "roughness").value.scalar[0] = 0.5f;
    // Any object stands for the renderer that owns the instance.
    Object* owner = MakeOutput("Owner", 1);
    Material* instance = CloneMaterialInstance(source, owner, true);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance, source);
    Adopt(instance);
    // The instance must have the procedural type before the cast below, which does no check of its
    // own.
    ASSERT_EQ(instance->GetTypeRecord(), ProceduralMaterial::GetClassTypeRecord());
    ProceduralMaterial& copy = static_cast<ProceduralMaterial&>(*instance);
    EXPECT_STREQ(copy.GetName(), "Mat (Instance)");
    // 0x88 is the clone bit 0x80 with the shared-textures bit 0x8: an instance begins as a clone
    // that still uses the source's textures.
    EXPECT_EQ(copy.GetData().m_Flags & ~uint32_t(kProceduralPushAllOutputs), uint32_t(kProceduralReadable | 0x88));
    EXPECT_EQ(copy.GetProceduralFloat("roughness"), 0.5f);
    EXPECT_EQ(copy.GetTextureIDs().size(), 2u);

    // A plain material still gives a plain instance.
    Material* plain = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
    Adopt(plain);
    Material* plainInstance = CloneMaterialInstance(plain, owner, true);
    ASSERT_NE(plainInstance, nullptr);
    ASSERT_NE(plainInstance, plain);
    Adopt(plainInstance);
    // The installed hook casts its source straight to ProceduralMaterial, so a plain material must
    // take the ordinary path and not reach it.
    EXPECT_EQ(plainInstance->GetTypeRecord(), Material::GetClassTypeRecord());
}
