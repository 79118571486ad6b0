/*
 * Keeps a material whose textures are computed from named inputs. Setting an input only stores the
 * value and marks it; RebuildTextures counts a pending rebuild and hands the material to the
 * queue. SnapshotInto copies the material's data out for a computation, and ApplyProcessedData
 * takes the result back and passes it on to the textures. LinkTexturesAndPackage keeps the texture
 * list, the output records and the package data in step, so it has to run again after the textures
 * are replaced. The flags in m_Data steer nearly every path: broken, frozen, animated or still
 * sharing textures with the material it was cloned from.
 */
#include "Runtime/Procedural/Material/ProceduralMaterial.h"

#include <cstring>
#include <utility>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Json/Transfer/JsonIntegerConversion.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Procedural/Archive/SubstanceArchive.h"
#include "Runtime/Procedural/Archive/SubstancePackageData.h"
#include "Runtime/Procedural/Inputs/SubstanceInput.h"
#include "Runtime/Procedural/Inputs/SubstancePreset.h"
#include "Runtime/Procedural/System/SubstanceHandleHolder.h"
#include "Runtime/Procedural/System/SubstanceMaterialQueue.h"
#include "Runtime/Procedural/System/SubstanceSystem.h"
#include "Runtime/Procedural/Material/VisibleIfEvaluator.h"
#include "Runtime/Procedural/Texture/ProceduralTexture.h"
#include "Runtime/Rendering/Textures/Texture.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(ProceduralMaterial, 185)

namespace
{
constexpr int32_t kRGBA32 = 4;

// Behaviours 0, 2, 5 and bake-and-discard queue nothing at load; any other value does.
// IsLoadTimeGenerated asks a different question and draws the line elsewhere.
bool GeneratesAtLoad(int32_t behaviour)
{
    return behaviour != 0 && behaviour != 2 && behaviour != kProceduralBakeAndDiscard && behaviour != 5;
}

// Gives null for a zero id or one that leads to no object. The static_cast relies on the lookup
// having been made with the class record of SubstanceArchive.
SubstanceArchive* ResolveArchive(int32_t id)
{
    if (id == 0)
        return nullptr;
    Object* object = DereferencePPtr(id);
    if (object == nullptr)
        return nullptr;
    return static_cast<SubstanceArchive*>(ResolveReferenceOfClass(id, SubstanceArchive::GetClassTypeRecord()));
}
} // namespace

ProceduralMaterial::ProceduralMaterial(MemLabelIdentifier label, ObjectCreationMode mode)
    : Material(label, mode)
{
    // Which load made the material: the preload thread counts the loads it starts, and a material
    // is built by the load that reads it.
    if (const SubstanceSystem* system = GetSubstanceSystem())
        m_LoadCounter = system->GetLoadCount();
}

ProceduralMaterial::~ProceduralMaterial() = default;

void ProceduralMaterial::Reset()
{
    Material::Reset();
    // Its flags go back to none: an animated list that kept it would step a material that no
    // longer asks for it.
    if (SubstanceMaterialQueue* queue = GetSubstanceMaterialQueue(); queue != nullptr && (m_Data.m_Flags & kProceduralAnimated) != 0)
        queue->RemoveAnimatedMaterial(GetInstanceID());
    m_Data.SetHolder(nullptr);
    m_Data.SetPackageData(nullptr);
    m_Data.m_PrototypeName.clear();
    m_Data.m_PrototypeName.shrink_to_fit();
    // Cleared only after the animated test above, which reads these flags.
    m_Data.m_Flags = 0;
    m_Data.m_Inputs.clear();
    m_Data.m_Inputs.shrink_to_fit();
    m_Data.m_TextureInputs.clear();
    m_Data.m_TextureInputs.shrink_to_fit();
    m_Data.m_Outputs.clear();
    m_Data.m_Outputs.shrink_to_fit();
    std::memset(m_Data.m_Hash, 0, sizeof(m_Data.m_Hash));
    m_Data.m_LoadingBehavior = 1;
    m_SubstancePackage = 0;
    m_Width = 9;
    m_Height = 9;
    m_GenerateMipmaps = true;
    m_Textures.clear();
    m_Textures.shrink_to_fit();
    // UpdateAnimation divides this by 1000, so the default gap between two steps is 0.042 on the
    // clock it is given.
    m_AnimationUpdateRate = 42;
    m_LastAnimationTime = 0.0f;
    m_OutputKeys.clear();
}

ProceduralTexture* ProceduralMaterial::ResolveTexture(int32_t id) const
{
    if (id == 0 || DereferencePPtr(id) == nullptr)
        return nullptr;
    return static_cast<ProceduralTexture*>(ResolveReferenceOfClass(id, ProceduralTexture::GetClassTypeRecord()));
}

// Bake-and-discard restricts a material only while the world is playing; outside play the same
// material still takes inputs and rebuilds.
bool ProceduralMaterial::IsBakedWhilePlaying() const
{
    return IsWorldPlaying() && m_Data.m_LoadingBehavior == kProceduralBakeAndDiscard;
}

// The order matters: linking fills the output records that the alpha pass reads, and may mark the
// material broken, which the test before queueing has to see.
void ProceduralMaterial::ApplyLoadedState(int32_t mode)
{
    Material::ApplyLoadedState(mode);
    m_Data.m_MaterialID = GetInstanceID();
    if (m_Textures.empty())
        m_Data.m_Flags |= kProceduralBroken;
    else
        LinkTexturesAndPackage();
    m_Data.m_Flags |= kProceduralPushAllOutputs;
    for (SubstanceOutputRecord& record : m_Data.m_Outputs)
    {
        // The UID packs the package UID in the high half and the linked UID in the low half, where
        // zero means not yet resolved. For example, 0x0000000500000000 with a source whose package
        // UID is 5 and linked UID is 0x12 becomes 0x0000000500000012. Without a matching source
        // the low half stays zero.
        const uint32_t alphaPackageUID = uint32_t(record.alphaSourceUID >> 32);
        if (alphaPackageUID == 0 || uint32_t(record.alphaSourceUID) != 0)
            continue;
        for (const SubstanceOutputRecord& source : m_Data.m_Outputs)
            if (source.PackageUID() == alphaPackageUID)
            {
                record.alphaSourceUID = (record.alphaSourceUID & 0xFFFFFFFF00000000ull) | source.LinkedUID();
                break;
            }
    }
    SubstanceMaterialQueue* queue = GetSubstanceMaterialQueue();
    if (GeneratesAtLoad(m_Data.m_LoadingBehavior) && !IsBroken())
    {
        // Set rather than incremented: a load starts the count afresh with its own single rebuild.
        m_PendingRebuilds = 1;
        if (queue != nullptr)
            queue->QueueSubstance(*this, false);
    }
    if (queue != nullptr)
        queue->AddAnimatedMaterial(*this);
}

// Can be run repeatedly: existing slots are refilled in place. It stops at the first thing it
// cannot resolve and marks the material broken, so callers must look at the flag afterwards.
void ProceduralMaterial::LinkTexturesAndPackage()
{
    SubstanceArchive* archive = ResolveArchive(m_SubstancePackage);
    if (archive == nullptr)
    {
        // Only a bake-and-discard material can go on without its archive; it is linked with null
        // package data. Any other is broken here, before its output records are touched.
        m_SubstancePackage = 0;
        if (m_Data.m_LoadingBehavior != kProceduralBakeAndDiscard)
        {
            m_Data.m_Flags |= kProceduralBroken;
            return;
        }
    }
    m_Data.SetPackageData(archive != nullptr ? archive->GetPackageData() : nullptr);

    // Counts image inputs only, so entry n of m_TextureInputs belongs to the n-th image input.
    // With inputs float, image, float, image, the images use entries 0 and 1.
    size_t imageInput = 0;
    for (SubstanceInput& input : m_Data.m_Inputs)
    {
        if (input.internalType != kSubstanceInternalImage)
            continue;
        const Object* texture = input.value.texture != 0 ? DereferencePPtr(input.value.texture) : nullptr;
        if (texture == nullptr)
            input.value.texture = 0;
        // One new entry is enough, because the index moves on by one for each image input and the
        // list already covers all the earlier ones.
        if (m_Data.m_TextureInputs.size() <= imageInput)
            m_Data.m_TextureInputs.push_back(0);
        m_Data.m_TextureInputs[imageInput++].textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    }

    // Output record j always describes m_Textures[j], so both lists must have the same length.
    m_Data.m_Outputs.resize_initialized(m_Textures.size(), SubstanceOutputRecord());
    for (size_t j = 0; j < m_Textures.size(); ++j)
    {
        ProceduralTexture* texture = ResolveTexture(m_Textures[j]);
        if (texture == nullptr)
        {
            // A missing texture ends the linking: the textures after it get neither a refreshed
            // record nor this material as their owner.
            m_Textures[j] = 0;
            m_Data.m_Outputs[j] = SubstanceOutputRecord();
            m_Data.m_Flags |= kProceduralBroken;
            return;
        }
        ProceduralTexture::FillOutputRecord(m_Data.m_Outputs[j], texture);
        texture->SetOwnerMaterial(GetInstanceID());
    }
}

SubstanceInput* ProceduralMaterial::FindInput(const char* name)
{
    return FindSubstanceInput(m_Data.m_Inputs, name);
}

// The SetProcedural methods call this before anything else, so a frozen material is refused with
// nothing changed. The operation is the script-facing name shown in the message.
void ProceduralMaterial::CheckNotFrozen(const char* operation) const
{
    if (IsFrozen())
        RaiseInvalidOperationException(
            "ProceduralMaterial %s has been frozen with FreezeAndReleaseSourceData() and %s() cannot be used anymore.",
            GetName(), operation);
}

// Unlike the frozen check this only logs a warning and returns false; callers then leave quietly
// and the script goes on.
bool ProceduralMaterial::CanSetInputs() const
{
    if (!IsBakedWhilePlaying())
        return true;
    ReportFixedPlace(
        FormatString("ProceduralMaterial %s is in 'BakeAndDiscard' mode and its inputs cannot be set.", GetName()).c_str(),
        kLogModeWarning, "", 0, GetInstanceID());
    return false;
}

// An unknown name or a broken material is ignored without a message.
void ProceduralMaterial::SetInputByName(const char* name, const SubstanceValue& value)
{
    SubstanceInput* input = FindInput(name);
    if (input != nullptr && !IsBroken())
        SetInputValue(*input, value);
}

// Every setter ends here once its input is found. The work is only marked; the textures stay as
// they are until a rebuild is asked for.
void ProceduralMaterial::SetInputValue(SubstanceInput& input, const SubstanceValue& value)
{
    if (StoreSubstanceInputValue(input, value))
    {
        input.flags |= kSubstanceInputChanged;
        // For behaviours 4 and 5 one changed value causes all inputs to be pushed again, not just
        // this one.
        if (m_Data.m_LoadingBehavior == 4 || m_Data.m_LoadingBehavior == 5)
        {
            m_Data.m_Flags |= kProceduralInputsChanged;
            m_Data.FlagAllInputsForPush(true);
        }
    }
    // A size or seed fixed in the linked binary: the next rebuild links again with the new value
    // as an ordinary input.
    if ((m_Data.m_Flags & kProceduralFixedSizeAndSeed) != 0
        && (input.name == "$outputsize" || input.name == "$randomseed"))
    {
        m_Data.m_Flags &= ~uint32_t(kProceduralFixedSizeAndSeed);
        // Releasing the handle also drops the package data, so it has to be fetched from the
        // archive again afterwards. The other way round, the material would be left without it.
        ReleaseSubstanceHandle();
        SubstanceArchive* archive = ResolveArchive(m_SubstancePackage);
        m_Data.SetPackageData(archive != nullptr ? archive->GetPackageData() : nullptr);
    }
}

void ProceduralMaterial::RebuildTextures()
{
    // A clone uses its source's textures until its first rebuild. That rebuild gives it textures
    // of its own, and SetupOwnTextures arranges the computation itself, hence the return.
    if ((m_Data.m_Flags & kProceduralSharesTextures) != 0)
    {
        m_Data.m_Flags &= ~uint32_t(kProceduralSharesTextures);
        if (!IsBakedWhilePlaying())
            SetupOwnTextures(true);
        return;
    }
    // A broken material is never queued: a rebuild counted for it would never be counted off, and
    // a wait for it (RebuildTexturesImmediately) would never end.
    if (IsBakedWhilePlaying() || IsBroken())
        return;
    // Counted before queueing, so the count is already up when the queue receives the material.
    ++m_PendingRebuilds;
    if (SubstanceMaterialQueue* queue = GetSubstanceMaterialQueue())
        queue->QueueSubstance(*this, false);
}

// Blocks the caller until the queue is done with this material. The wait is made even when
// RebuildTextures had nothing to queue.
void ProceduralMaterial::RebuildTexturesImmediately()
{
    RebuildTextures();
    if (SubstanceMaterialQueue* queue = GetSubstanceMaterialQueue())
        queue->WaitForMaterial(*this);
}

// Replaces each texture with a clone belonging to this material, then links again so the output
// records describe the clones instead of the originals.
void ProceduralMaterial::SetupOwnTextures(bool renameClones)
{
    for (int32_t& id : m_Textures)
    {
        ProceduralTexture* source = ResolveTexture(id);
        ProceduralTexture* own = source != nullptr ? ProceduralTexture::CloneForMaterial(*source, this) : nullptr;
        // A texture that cannot be cloned leaves a zero here, which LinkTexturesAndPackage then
        // takes as a missing texture and marks the material broken.
        id = InstanceIDOrZero(own);
        if (own != nullptr && renameClones)
            own->SetName(FormatString("%s (Clone)", source->GetName()).c_str());
    }
    m_Data.FlagAllInputsForPush(true);
    if (m_Textures.empty())
        m_Data.m_Flags |= kProceduralBroken;
    else
        LinkTexturesAndPackage();
    if (m_Data.m_LoadingBehavior == 0 || m_Data.m_LoadingBehavior == 5)
        m_Data.m_Flags |= kProceduralComputeAfterLink;
    SubstanceMaterialQueue* queue = GetSubstanceMaterialQueue();
    if (queue == nullptr || !queue->QueueLink(*this))
        ++m_PendingRebuilds;
}

// The copy starts out with the same texture ids as its source; its own textures are made by its
// first rebuild or by CloneForReading. Null is returned if the object cannot be created.
ProceduralMaterial* ProceduralMaterial::Clone() const
{
    ProceduralMaterial* copy = static_cast<ProceduralMaterial*>(CreateObjectOfType(GetClassTypeRecord()));
    if (copy == nullptr)
        return nullptr;
    copy->Reset();
    // The copy has no textures yet, so this marks it broken and queues no rebuild. The assignment
    // of the flags further down replaces that mark with the source's state.
    copy->ApplyLoadedState(4);
    copy->m_SubstancePackage = m_SubstancePackage;
    copy->m_Data.m_PrototypeName.assign(m_Data.m_PrototypeName);
    copy->m_Width = m_Width;
    copy->m_Height = m_Height;
    copy->m_GenerateMipmaps = m_GenerateMipmaps;
    copy->m_Textures = m_Textures;
    copy->m_AnimationUpdateRate = m_AnimationUpdateRate;
    copy->m_Data.m_Inputs = m_Data.m_Inputs;
    copy->m_Data.m_LoadingBehavior = m_Data.m_LoadingBehavior;
    std::memcpy(copy->m_Data.m_Hash, m_Data.m_Hash, sizeof(m_Data.m_Hash));
    copy->m_Data.SetPackageData(m_Data.GetPackageData());
    copy->m_Data.m_Flags = (m_Data.m_Flags & ~uint32_t(kProceduralFixedSizeAndSeed)) | kProceduralSharesTextures
        | kProceduralClone;
    // Freezing zeroed the package id, so linking would find no archive and could mark the copy
    // broken.
    if (IsFrozen())
        return copy;
    if (copy->m_Textures.empty())
        copy->m_Data.m_Flags |= kProceduralBroken;
    else
        copy->LinkTexturesAndPackage();
    return copy;
}

// Returns a copy with readable textures, after waiting for the queue to finish with it. It can
// therefore take as long as a full computation.
ProceduralMaterial* ProceduralMaterial::CloneForReading(bool keepAlphaSources, bool renameClones) const
{
    ProceduralMaterial* copy = Clone();
    if (copy == nullptr)
        return nullptr;
    // The sharing flag goes because the textures are set up directly below; left in place,
    // RebuildTextures would clone them a second time.
    copy->m_Data.m_Flags = (copy->m_Data.m_Flags | kProceduralReadable) & ~uint32_t(kProceduralSharesTextures);
    if (!copy->IsBakedWhilePlaying())
        copy->SetupOwnTextures(renameClones);
    // Only now do the records name the copy's own textures: changed earlier, the source's
    // textures would be changed with them.
    for (int32_t id : copy->m_Textures)
    {
        ProceduralTexture* texture = copy->ResolveTexture(id);
        // Textures that belong to another material are left alone, as changing their format would
        // alter that material too.
        if (texture == nullptr || texture->GetOwnerMaterialID() != copy->GetInstanceID())
            continue;
        texture->SetEngineFormat(kRGBA32);
        if (!keepAlphaSources)
            texture->ResetAlphaSourceFromMaterial();
    }
    // The output records are filled from the textures, so they must be read again after the format
    // and alpha source changed.
    copy->LinkTexturesAndPackage();
    copy->RebuildTextures();
    if (SubstanceMaterialQueue* queue = GetSubstanceMaterialQueue())
        queue->WaitForMaterial(*copy);
    return copy;
}

// A rate below 1 turns animation off.
void ProceduralMaterial::UpdateAnimation(float time)
{
    if (m_AnimationUpdateRate < 1)
        return;
    // With a last step at 1.0 and a rate of 42, a time of 1.03 is skipped and 1.05 makes a step. A
    // time before the last step, as after a clock reset, also makes one, so the animation does not
    // stall until the old time is reached.
    if (time >= m_LastAnimationTime && time <= m_LastAnimationTime + float(m_AnimationUpdateRate) / 1000.0f)
        return;
    m_LastAnimationTime = time;
    if (CanSetInputs())
    {
        SubstanceValue value;
        value.scalar[0] = time;
        SetInputByName("$time", value);
    }
    RebuildTextures();
}

// The snapshot is a copy, so this material's inputs can change while it is being used. For records
// whose texture is in m_Textures, hasGeneratedContent is set to whether that texture still
// resolves; other records keep the value they had.
void ProceduralMaterial::SnapshotInto(ProceduralMaterialData& data) const
{
    data.CopyFrom(m_Data);
    for (SubstanceOutputRecord& record : data.m_Outputs)
    {
        bool listed = false;
        for (int32_t id : m_Textures)
            listed = listed || id == record.textureID;
        if (listed)
            record.hasGeneratedContent = record.textureID != 0 && ResolveTexture(record.textureID) != nullptr;
    }
}

void ProceduralMaterial::ApplyProcessedData(ProceduralMaterialData& data)
{
    // Values set by scripts while the computation ran win. They are swapped into the returned
    // copy, which is discarded after this, rather than kept in a copy of every input: the main
    // thread applies dozens of these a frame and would allocate for each.
    for (size_t i = 0; i < m_Data.m_Inputs.size() && i < data.m_Inputs.size(); ++i)
        std::swap(m_Data.m_Inputs[i].value, data.m_Inputs[i].value);
    // This must follow the swap: copying first would overwrite newer script values with those the
    // computation started from.
    m_Data.CopyFrom(data);
    for (SubstanceOutputRecord& record : m_Data.m_Outputs)
    {
        ProceduralTexture* texture = ResolveTexture(record.textureID);
        if (texture == nullptr)
            continue;
        texture->ApplyOutputRecord(record);
        // The flag is read back from the texture after the record is applied, so it tells what the
        // texture really holds rather than what the computation reported.
        SubstanceOutputRecord current;
        ProceduralTexture::FillOutputRecord(current, texture);
        record.hasGeneratedContent = current.hasGeneratedContent;
    }
}

// Afterwards the material has no handle and no package data, and every input is flagged, so that a
// later link starts by pushing the full set.
void ProceduralMaterial::ReleaseSubstanceHandle()
{
    if (SubstanceHandleHolder* holder = m_Data.GetHolder())
    {
        // The queue must be told first, because the handle is read from the holder that is dropped
        // next.
        if (SubstanceMaterialQueue* queue = GetSubstanceMaterialQueue())
            queue->RemoveHandleUser(holder->m_KitHandle, m_Data.m_MaterialID);
        m_Data.SetHolder(nullptr);
    }
    m_Data.SetPackageData(nullptr);
    m_Data.FlagAllInputsForPush(true);
}

void ProceduralMaterial::ReleaseBeforeDestroy()
{
    Material::ReleaseBeforeDestroy();
    ReleaseSubstanceHandle();
    if (SubstanceMaterialQueue* queue = GetSubstanceMaterialQueue();
        queue != nullptr && (m_Data.m_Flags & kProceduralAnimated) != 0)
        queue->RemoveAnimatedMaterial(m_Data.m_MaterialID);
}

// One-way: nothing here clears the frozen flag again, and a second call returns at once. Existing
// textures stay, but their source is gone.
void ProceduralMaterial::FreezeAndReleaseSourceData()
{
    if (IsFrozen())
        return;
    SubstanceMaterialQueue* queue = GetSubstanceMaterialQueue();
    // The wait comes before the release, so the queue is finished with this material when its data
    // goes away.
    if (queue != nullptr)
        queue->WaitForMaterial(*this);
    m_Data.SetHolder(nullptr);
    m_Data.SetPackageData(nullptr);
    m_Data.ReleaseInputImages();
    // With a zero id ResolveArchive gives null, so later code cannot pick up the package again.
    m_SubstancePackage = 0;
    for (SubstanceInput& input : m_Data.m_Inputs)
        if (input.internalType == kSubstanceInternalImage)
            input.value.texture = 0;
    m_Data.m_Flags |= kProceduralFrozen;
    // Left in the animated list, the next frame's rebuild would meet the frozen check where no
    // script is there to receive its exception.
    if (queue != nullptr && (m_Data.m_Flags & kProceduralAnimated) != 0)
        queue->RemoveAnimatedMaterial(m_Data.m_MaterialID);
}

// Takes the cached mark off all inputs, then queues the material with true where a rebuild passes
// false. No pending rebuild is counted for it.
void ProceduralMaterial::ClearCache()
{
    CheckNotFrozen("ClearCache");
    for (SubstanceInput& input : m_Data.m_Inputs)
        input.flags &= ~uint32_t(kSubstanceInputCached);
    if (SubstanceMaterialQueue* queue = GetSubstanceMaterialQueue(); queue != nullptr && !IsBroken())
        queue->QueueSubstance(*this, true);
}

// Works on every material of this class. Unloading drops uploaded textures; reloading uploads
// baked pixels again or queues a rebuild, and the last wait lets those rebuilds finish before
// returning.
void ProceduralMaterial::ReloadProceduralTextures(bool unload, bool reload)
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindObjectsOfType(GetClassTypeRecord(), materials);
    if (materials.empty())
        return;
    SubstanceMaterialQueue* queue = GetSubstanceMaterialQueue();
    if (queue != nullptr)
        queue->WaitForAll();
    for (Object* object : materials)
    {
        ProceduralMaterial& material = *static_cast<ProceduralMaterial*>(object);
        // Decided per material: when unloading, one texture in neither uploaded state keeps the
        // whole material out of the reload step. Textures that do not resolve have no say.
        bool again = reload;
        if (unload)
            for (int32_t id : material.m_Textures)
            {
                ProceduralTexture* texture = material.ResolveTexture(id);
                if (texture == nullptr)
                    continue;
                if (texture->GetUploadState() == kProceduralBakedUploaded
                    || texture->GetUploadState() == kProceduralGeneratedUploaded)
                {
                    texture->ClearGenerated();
                    texture->ReleaseDeviceTexture(false);
                }
                else
                    again = false;
            }
        material.m_Data.m_Flags |= 0x200;
        if (!reload || !again)
            continue;
        if (material.m_Data.m_LoadingBehavior == kProceduralBakeAndDiscard)
        {
            for (int32_t id : material.m_Textures)
                if (ProceduralTexture* texture = material.ResolveTexture(id))
                    texture->UploadPixelsToDevice();
        }
        else
        {
            material.m_Data.FlagAllInputsForPush(true);
            material.RebuildTextures();
        }
    }
    if (queue != nullptr)
        queue->WaitForAll();
}

// The level lives in the holder; 4 is the answer while there is none.
int32_t ProceduralMaterial::GetCacheSize() const
{
    const SubstanceHandleHolder* holder = m_Data.GetHolder();
    return holder != nullptr ? holder->m_BudgetLevel : 4;
}

// Has no effect without a holder, and the size is not remembered for a later one.
void ProceduralMaterial::SetCacheSize(int32_t size)
{
    if (SubstanceHandleHolder* holder = m_Data.GetHolder())
        holder->SetCacheSize(size);
}

// An animated material always counts. Otherwise only 0 and 5 are excluded, so behaviour 2 gives
// true here although GeneratesAtLoad rejects it.
bool ProceduralMaterial::IsLoadTimeGenerated() const
{
    if ((m_Data.m_Flags & kProceduralAnimated) != 0)
        return true;
    return m_Data.m_LoadingBehavior != 0 && m_Data.m_LoadingBehavior != 5;
}

void ProceduralMaterial::SetReadable(bool readable)
{
    m_Data.m_Flags = readable ? m_Data.m_Flags | kProceduralReadable : m_Data.m_Flags & ~uint32_t(kProceduralReadable);
}

// Asking about an unknown UID adds it with value 0 and gives false, so this lookup can grow the
// map and cannot be const.
bool ProceduralMaterial::GetOutputGrayscale(uint32_t packageUID)
{
    return m_OutputKeys.try_emplace(int32_t(packageUID), 0).first->second != 0;
}

bool ProceduralMaterial::HasProceduralProperty(const char* name)
{
    return FindInput(name) != nullptr;
}

// Booleans are stored as 1.0 or 0.0 and read with a threshold of 0.5; an unknown name reads as
// false.
bool ProceduralMaterial::GetProceduralBoolean(const char* name)
{
    const SubstanceInput* input = FindInput(name);
    return input != nullptr && input->value.scalar[0] > 0.5f;
}

void ProceduralMaterial::SetProceduralBoolean(const char* name, bool value)
{
    CheckNotFrozen("SetProceduralBoolean");
    if (!CanSetInputs())
        return;
    SubstanceValue stored;
    stored.scalar[0] = value ? 1.0f : 0.0f;
    SetInputByName(name, stored);
}

float ProceduralMaterial::GetProceduralFloat(const char* name)
{
    const SubstanceInput* input = FindInput(name);
    return input != nullptr ? input->value.scalar[0] : 0.0f;
}

void ProceduralMaterial::SetProceduralFloat(const char* name, float value)
{
    CheckNotFrozen("SetProceduralFloat");
    if (!CanSetInputs())
        return;
    SubstanceValue stored;
    stored.scalar[0] = value;
    SetInputByName(name, stored);
}

// All four components are always written, with zeros for an unknown name.
void ProceduralMaterial::GetProceduralVector(const char* name, float (&components)[4])
{
    const SubstanceInput* input = FindInput(name);
    for (int i = 0; i < 4; ++i)
        components[i] = input != nullptr ? input->value.scalar[i] : 0.0f;
}

void ProceduralMaterial::SetProceduralVector(const char* name, const float (&components)[4], const char* operation)
{
    CheckNotFrozen(operation);
    if (!CanSetInputs())
        return;
    SubstanceValue stored;
    for (int i = 0; i < 4; ++i)
        stored.scalar[i] = components[i];
    SetInputByName(name, stored);
}

// Scripts see positions in the list, while the input stores the value found there. With values 10,
// 20 and 40, a stored 20.0 gives 1. The first match wins, and -1 means an unknown input or a value
// that is not listed.
int32_t ProceduralMaterial::GetProceduralEnum(const char* name)
{
    const SubstanceInput* input = FindInput(name);
    if (input == nullptr)
        return -1;
    // Saturating: a NaN or huge stored value has no integer in C++.
    const int32_t wanted = SaturatingDoubleToInteger<int32_t>(double(input->value.scalar[0]));
    for (size_t i = 0; i < input->enumValues.size(); ++i)
        if (input->enumValues[i].value == wanted)
            return int32_t(i);
    return -1;
}

void ProceduralMaterial::SetProceduralEnum(const char* name, int32_t index)
{
    CheckNotFrozen("SetProceduralEnum");
    if (!CanSetInputs())
        return;
    SubstanceInput* input = FindInput(name);
    if (input == nullptr || index < 0 || size_t(index) >= input->enumValues.size())
        return;
    // Starts from the current value so that its other parts survive; only the first component is
    // replaced. With values 10, 20 and 40, index 2 stores 40.0.
    SubstanceValue stored = input->value;
    stored.scalar[0] = float(input->enumValues[size_t(index)].value);
    if (!IsBroken())
        SetInputValue(*input, stored);
}

Texture* ProceduralMaterial::GetProceduralTexture(const char* name)
{
    const SubstanceInput* input = FindInput(name);
    if (input == nullptr || input->internalType != kSubstanceInternalImage || input->value.texture == 0)
        return nullptr;
    if (DereferencePPtr(input->value.texture) == nullptr)
        return nullptr;
    return static_cast<Texture*>(ResolveReferenceOfClass(input->value.texture, Texture::GetClassTypeRecord()));
}

void ProceduralMaterial::SetProceduralTexture(const char* name, Texture* texture)
{
    CheckNotFrozen("SetProceduralTexture");
    if (!CanSetInputs())
        return;
    SubstanceInput* input = FindInput(name);
    if (input == nullptr || input->type != kSubstanceInputTypeTexture)
        return;
    // The slot in m_TextureInputs is the number of texture inputs that come before this one, so
    // other kinds of input are not counted.
    size_t position = 0;
    for (const SubstanceInput& other : m_Data.m_Inputs)
    {
        if (&other == input)
            break;
        position += other.type == kSubstanceInputTypeTexture;
    }
    if (position >= m_Data.m_TextureInputs.size())
        return;
    const int32_t id = InstanceIDOrZero(texture);
    // Written before the broken test: a broken material remembers the texture in its slot, while
    // the input's own value stays unchanged.
    m_Data.m_TextureInputs[position].textureID = id;
    if (IsBroken())
        return;
    SubstanceValue stored = input->value;
    stored.texture = id;
    SetInputValue(*input, stored);
}

core::string ProceduralMaterial::GetProceduralString(const char* name)
{
    const SubstanceInput* input = FindInput(name);
    return input != nullptr ? core::string(input->value.stringvalue.c_str()) : core::string();
}

void ProceduralMaterial::SetProceduralString(const char* name, const char* value)
{
    CheckNotFrozen("SetProceduralString");
    if (!CanSetInputs())
        return;
    SubstanceInput* input = FindInput(name);
    if (input == nullptr)
        return;
    SubstanceValue stored = input->value;
    stored.stringvalue.assign(value);
    if (!IsBroken())
        SetInputValue(*input, stored);
}

bool ProceduralMaterial::IsProceduralPropertyVisible(const char* name)
{
    // The leading :: is needed: without it the name would find this member instead of the free
    // function.
    return ::IsProceduralPropertyVisible(m_Data.m_Inputs, GetName(), name);
}

bool ProceduralMaterial::IsProceduralPropertyCached(const char* name)
{
    const SubstanceInput* input = FindInput(name);
    return input != nullptr && (input->flags & kSubstanceInputCached) != 0;
}

// Only the mark changes and nothing is queued. There is no bake-and-discard check, so it also
// works on such a material during play.
void ProceduralMaterial::CacheProceduralProperty(const char* name, bool cached)
{
    CheckNotFrozen("CacheProceduralProperty");
    SubstanceInput* input = FindInput(name);
    if (input == nullptr)
        return;
    input->flags = cached ? input->flags | kSubstanceInputCached : input->flags & ~uint32_t(kSubstanceInputCached);
}

core::string ProceduralMaterial::GetPreset() const
{
    return WriteSubstancePreset(GetName(), m_Data.m_Inputs);
}

// Each value goes through SetInputByName, so broken materials and unknown names are ignored as
// usual. One rebuild at the end covers them all, and none is made when reading fails.
bool ProceduralMaterial::SetPreset(const char* text)
{
    if (!ReadSubstancePreset(text, m_Data.m_Inputs,
            [this](const SubstanceInput& input, const SubstanceValue& value) { SetInputByName(input.name.c_str(), value); }))
        return false;
    RebuildTextures();
    return true;
}

// The first texture with exactly this name wins. Names change when a clone gets its own textures
// on its first rebuild: "Wood" is then found as "Wood (Clone)".
ProceduralTexture* ProceduralMaterial::GetGeneratedTexture(const char* name) const
{
    for (int32_t id : m_Textures)
    {
        ProceduralTexture* texture = ResolveTexture(id);
        if (texture != nullptr && std::strcmp(texture->GetName(), name) == 0)
            return texture;
    }
    return nullptr;
}
