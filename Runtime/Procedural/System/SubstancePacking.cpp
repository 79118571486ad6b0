/*
 * Turns a batch of material records into one linked binary and one engine handle. PackSubstances
 * pushes each record's package into a linker, lets ShuffleOutputs re-make its outputs, selects
 * them, links, and gives the shared holder to the records that came through. While a record is
 * being pushed, t_CurrentRecord points at it so that OnLinkerUidChanged can write renamed UIDs
 * into it. A record that fails a step of its own is flagged broken and drops out, whereas a
 * failure of a shared step breaks the records still in the run.
 */
#include "Runtime/Procedural/System/SubstancePacking.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Procedural/Archive/SubstancePackageData.h"
#include "Runtime/Procedural/Material/ProceduralMaterialData.h"
#include "Runtime/Procedural/System/SubstanceHandleHolder.h"
#include "Runtime/Procedural/Texture/SubstanceFormatMaps.h"

namespace
{
// The record being pushed: the linker reports renamings from inside its calls on this thread.
thread_local ProceduralMaterialData* t_CurrentRecord = nullptr;

void PackError(const char* message, int32_t instanceID = 0)
{
    ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeError, instanceID);
}

void PackErrorCode(const char* format, int32_t code, int32_t instanceID = 0)
{
    char message[128];
    std::snprintf(message, sizeof(message), format, code);
    PackError(message, instanceID);
}

bool IsFixedBuiltin(const SubstanceInput& input)
{
    return input.name == "$outputsize" || input.name == "$randomseed";
}

// Kind 1 renames an input and kind 0 an output; other kinds are ignored. Outputs are matched by
// the high half of their 64-bit UID, which stays as it is, and only the low half takes the new
// value: 0x0000000A0000000A with a renaming of 0xA to 0x7 becomes 0x0000000A00000007.
void OnLinkerUidChanged(uint32_t kind, uint32_t previousUid, uint32_t newUid)
{
    ProceduralMaterialData* record = t_CurrentRecord;
    if (record == nullptr)
        return;
    if (kind == 1)
    {
        for (SubstanceInput& input : record->m_Inputs)
            if (input.internalIdentifier == previousUid)
            {
                input.linkedUID = newUid;
                return;
            }
        return;
    }
    if (kind != 0)
        return;
    for (SubstanceOutputRecord& output : record->m_Outputs)
    {
        if (uint32_t(output.substanceTextureUID >> 32) == previousUid)
            output.substanceTextureUID = (output.substanceTextureUID & 0xFFFFFFFF00000000ull) | newUid;
        if (uint32_t(output.alphaSourceUID >> 32) == previousUid)
            output.alphaSourceUID = (output.alphaSourceUID & 0xFFFFFFFF00000000ull) | newUid;
    }
}

// Undoes the renamings of an earlier link, so the low half starts out equal to the high half:
// 0x0000000A00000007 becomes 0x0000000A0000000A.
uint64_t WithLowHalfFromHigh(uint64_t uid)
{
    return (uid & 0xFFFFFFFF00000000ull) | (uid >> 32);
}

// Owns a linker context and its handle for one run. The handle goes before the context it was made
// from, and after a Create that fails half-way the destructor releases just what it finds
// non-null.
struct Linker
{
    const SubstanceLinkerCalls& calls;
    KitLinkerContext* context = nullptr;
    KitLinkerHandle* handle = nullptr;
    ~Linker()
    {
        if (handle != nullptr)
            calls.releaseLinkerHandle(handle);
        if (context != nullptr)
            calls.releaseLinkerContext(context);
    }
    bool Create()
    {
        return calls.createLinkerContext(&context, kKitLinkerVersion, kKitLinkerPlatform) == kKitOk
            && calls.setLinkerCallback(context, kKitLinkerCallbackUidChanged, reinterpret_cast<void*>(&OnLinkerUidChanged)) == kKitOk
            && calls.createLinkerHandle(&handle, context) == kKitOk;
    }
    void Release()
    {
        if (handle != nullptr)
            calls.releaseLinkerHandle(handle);
        if (context != nullptr)
            calls.releaseLinkerContext(context);
        // Cleared so that the destructor, which still runs later, does not release them a second
        // time.
        handle = nullptr;
        context = nullptr;
    }
};

// The inputs' package UIDs from a separate link of the package alone: a record whose inputs were
// stored without them learns them by index.
bool DiscoverInputUids(ProceduralMaterialData& record, KitContext* engineContext, const SubstanceLinkerCalls& calls)
{
    Linker discovery{calls};
    SubstancePackageData* package = record.GetPackageData();
    const void* data = nullptr;
    size_t size = 0;
    if (!discovery.Create() || calls.push(discovery.handle, package->m_PackageData.data(), package->m_PackageData.size()) != kKitOk
        || calls.link(discovery.handle, &data, &size) != kKitOk)
        return false;
    // This handle is made over the binary that the discovery linker returned, so it is released
    // before `discovery` goes out of scope.
    KitHandle* engine = nullptr;
    if (calls.handleInit(&engine, engineContext, data, size, nullptr) == kKitOk)
    {
        for (SubstanceInput& input : record.m_Inputs)
        {
            KitInputDesc description;
            if (input.internalIndex >= 0 && calls.getInputDesc(engine, uint32_t(input.internalIndex), &description) == kKitOk)
                input.internalIdentifier = description.uid;
        }
        calls.releaseHandle(engine);
    }
    return true;
}

void BreakAll(const dynamic_array<ProceduralMaterialData*>& records)
{
    for (ProceduralMaterialData* record : records)
        record->m_Flags |= kProceduralBroken;
}

bool CopyLinkedBinary(SubstanceHandleHolder& holder, const void* data, size_t size)
{
    // At least one byte is asked for, so a null answer can only mean that memory ran out, even for
    // an empty binary.
    void* copy = AllocateMemory(size != 0 ? size : 1, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory);
    if (copy == nullptr)
        return false;
    if (size != 0)
        std::memcpy(copy, data, size);
    holder.m_LinkedBuffer = copy;
    holder.m_LinkedSize = size;
    holder.m_BufferNotOwned = false;
    return true;
}
}

// For each output this builds a four-channel table, has the linker make a new output from it and
// stores the new UID. A failure returns at once with the earlier outputs already changed, so the
// caller has to give up the whole record.
int32_t ShuffleOutputs(KitLinkerHandle* handle, dynamic_array<SubstanceOutputRecord>& outputs,
    dynamic_array<SubstanceInput>& inputs, const SubstanceLinkerCalls& calls)
{
    for (SubstanceOutputRecord& output : outputs)
    {
        // Kept from before the shuffle, because substanceTextureUID gets the new output's UID
        // below while PackSubstances selects by this one.
        output.selectUID = output.LinkedUID();
        const uint32_t t = output.LinkedUID();
        KitChannelShuffle table;
        KitChannelSource rgba[4];
        if (output.lastUsageMode == 4)
        {
            // Each source names an output UID, a channel of it and two level ends: 0 to 1 leaves
            // the channel as it is, 1 to 0 inverts it. Here the second channel alone is inverted.
            rgba[0] = {t, 0, 0.0f, 1.0f};
            rgba[1] = {t, 1, 1.0f, 0.0f};
            rgba[2] = {t, 2, 0.0f, 1.0f};
            rgba[3] = {t, 3, 0.0f, 1.0f};
            table.useLevels = 1;
        }
        else if (output.lastUsageMode == 3)
        {
            // Equal ends of 1 make a channel constant, so the first and third come out full
            // whatever the source holds. The second is channel 1 inverted, and the fourth carries
            // channel 0.
            rgba[0] = {t, 1, 1.0f, 1.0f};
            rgba[1] = {t, 1, 1.0f, 0.0f};
            rgba[2] = {t, 1, 1.0f, 1.0f};
            rgba[3] = {t, 0, 0.0f, 1.0f};
            table.useLevels = 1;
        }
        else
        {
            // Alpha comes from the separate source only when one is set and its UID is not 0;
            // otherwise the output's own UID supplies it. A grayscale source is read from channel
            // 0, others from channel 3.
            const uint32_t alphaLow = uint32_t(output.alphaSourceUID);
            const uint32_t a = output.alphaSource != 0 && alphaLow != 0 ? alphaLow : t;
            const uint32_t channel = output.alphaSourceIsGrayscale ? 0 : 3;
            const bool inverted = output.alphaSourceIsInverted;
            // Levels are switched on for the whole table, not for one channel. With an inverted
            // alpha the colours therefore need the neutral 0 to 1, while alpha gets 1 to 0.
            rgba[0] = {t, 0, 0.0f, inverted ? 1.0f : 0.0f};
            rgba[1] = {t, 1, 0.0f, inverted ? 1.0f : 0.0f};
            rgba[2] = {t, 2, 0.0f, inverted ? 1.0f : 0.0f};
            rgba[3] = {a, channel, inverted ? 1.0f : 0.0f, 0.0f};
            table.useLevels = inverted ? 1 : 0;
        }
        // ARGB 32 bit stores alpha first.
        if (output.engineFormat == 5)
        {
            table.channels[0] = rgba[3];
            table.channels[1] = rgba[0];
            table.channels[2] = rgba[1];
            table.channels[3] = rgba[2];
        }
        else
            for (int c = 0; c < 4; ++c)
                table.channels[c] = rgba[c];
        uint32_t newUid = 0;
        const int32_t result = calls.shuffle(handle, &newUid, EngineToKitTextureFormat(output.engineFormat),
            uint32_t(output.mipmaps), 2, &table);
        if (result != kKitOk)
            return result;
        output.substanceTextureUID = (output.substanceTextureUID & 0xFFFFFFFF00000000ull) | newUid;
        if (output.alphaSource != 0)
        {
            // An input that alters the alpha source also alters this output once alpha is mixed
            // in, so the output's package UID joins that input's list.
            const uint32_t alphaPackage = uint32_t(output.alphaSourceUID >> 32);
            for (SubstanceInput& input : inputs)
            {
                dynamic_array<uint32_t>& altered = input.alteredTexturesUID;
                if (std::binary_search(altered.begin(), altered.end(), alphaPackage))
                {
                    const uint32_t own = output.PackageUID();
                    auto at = std::lower_bound(altered.begin(), altered.end(), own);
                    if (at == altered.end() || *at != own)
                    {
                        // The list has to stay sorted for the binary searches. The position is
                        // kept as an index because push_back may move the storage and invalidate
                        // `at`. With 3, 9 and a new 5 the index is 1: appending gives 3, 9, 5 and
                        // the rotation gives 3, 5, 9.
                        const size_t index = size_t(at - altered.begin());
                        altered.push_back(own);
                        std::rotate(altered.begin() + index, altered.end() - 1, altered.end());
                    }
                }
            }
        }
    }
    return kKitOk;
}

void PackSubstances(const dynamic_array<ProceduralMaterialData*>& batch, KitContext* engineContext,
    const SubstanceLinkerCalls& calls)
{
    if (batch.empty())
        return;
    // Every way out forgets the run's pushes: a run that ended before linking must not make the
    // next batch skip pushing a package this linker had and the next one lacks.
    struct PackingReset
    {
        const dynamic_array<ProceduralMaterialData*>& records;
        ~PackingReset()
        {
            for (ProceduralMaterialData* record : records)
                if (record->GetPackageData() != nullptr)
                    record->GetPackageData()->ResetPacking();
        }
    } reset{batch};
    Linker linker{calls};
    if (!linker.Create())
    {
        PackError("Failed to initialize substance linker");
        BreakAll(batch);
        return;
    }
    dynamic_array<ProceduralMaterialData*> packed(kMemTempAlloc);
    packed.reserve(batch.size());
    for (ProceduralMaterialData* record : batch)
    {
        if ((record->m_Flags & kProceduralBroken) != 0 || record->m_LoadingBehavior == kProceduralBakeAndDiscard)
            continue;
        SubstancePackageData* package = record->GetPackageData();
        if (package == nullptr)
        {
            record->m_Flags |= kProceduralBroken;
            continue;
        }
        // Set before the pushes and shuffles below, from inside which renamings are reported. The
        // UIDs are reset to their package values before that too, so that a renaming overwrites
        // the default and not the other way round.
        t_CurrentRecord = record;
        for (SubstanceOutputRecord& output : record->m_Outputs)
            output.substanceTextureUID = WithLowHalfFromHigh(output.substanceTextureUID);
        // Only the first input is looked at: an identifier of 0 there stands for a record stored
        // without any.
        if (!record->m_Inputs.empty() && record->m_Inputs[0].internalIdentifier == 0
            && !DiscoverInputUids(*record, engineContext, calls))
        {
            PackError("Failed to initialize substance linker", record->m_MaterialID);
            record->m_Flags |= kProceduralBroken;
            continue;
        }
        for (SubstanceInput& input : record->m_Inputs)
            input.linkedUID = input.internalIdentifier;
        for (SubstanceOutputRecord& output : record->m_Outputs)
            output.alphaSourceUID = WithLowHalfFromHigh(output.alphaSourceUID);
        // Another material of the same prototype needs its own copy of the graph; another
        // prototype of the package is already in the linker.
        if (!package->m_AssemblyPushed || package->IsPrototypePacked(record->m_PrototypeName))
        {
            // With materials of prototypes A, A and B from one package the push runs twice: for
            // the first A and for its second copy, while B finds its graph already there.
            if (calls.push(linker.handle, package->m_PackageData.data(), package->m_PackageData.size()) != kKitOk)
            {
                PackError("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)", record->m_MaterialID);
                record->m_Flags |= kProceduralBroken;
                continue;
            }
            package->m_AssemblyPushed = true;
        }
        package->AddPackedPrototype(record->m_PrototypeName);
        const int32_t shuffled = ShuffleOutputs(linker.handle, record->m_Outputs, record->m_Inputs, calls);
        if (shuffled != kKitOk)
        {
            PackErrorCode("Failed to pack substance (ShuffleOutputs, %d)", shuffled, record->m_MaterialID);
            record->m_Flags |= kProceduralBroken;
            continue;
        }
        if ((record->m_Flags & kProceduralFixedSizeAndSeed) != 0)
        {
            for (const SubstanceInput& input : record->m_Inputs)
            {
                if (!IsFixedBuiltin(input))
                    continue;
                int32_t value[4];
                // Converting a float outside the int32_t range is undefined, so such values become
                // 0, and so does NaN, which fails both comparisons. The upper bound is exclusive
                // because 2147483648 itself does not fit.
                for (int c = 0; c < 4; ++c)
                    value[c] = input.value.scalar[c] >= -2147483648.0f && input.value.scalar[c] < 2147483648.0f
                        ? int32_t(input.value.scalar[c])
                        : 0;
                if (calls.setConstant(linker.handle, input.linkedUID, value) != kKitOk)
                    break;
            }
        }
        packed.push_back(record);
    }
    t_CurrentRecord = nullptr;
    if (packed.empty())
        return;

    if (calls.select(linker.handle, 2, 0) != kKitOk)
    {
        PackError("Failed to pack substances (substanceLinkerHandleSelectOutputs)");
        BreakAll(packed);
        return;
    }
    // Walked from the back, so closing the gap left by a broken record only moves records that
    // were already selected; the rest keep their index, and the order stays.
    for (size_t r = packed.size(); r-- > 0;)
    {
        ProceduralMaterialData* record = packed[r];
        for (const SubstanceOutputRecord& output : record->m_Outputs)
        {
            const int32_t result = calls.select(linker.handle, 1, output.selectUID);
            if (result == kKitOk)
                continue;
            PackErrorCode("Failed to pack substance (Substance_Linker_Select_Select, %d)", result, record->m_MaterialID);
            record->m_Flags |= kProceduralBroken;
            for (size_t later = r; later + 1 < packed.size(); ++later)
                packed[later] = packed[later + 1];
            packed.pop_back();
            break;
        }
    }
    if (packed.empty())
        return;

    SubstanceHandleHolder* holder = calls.createHolder != nullptr ? calls.createHolder() : SubstanceHandleHolder::Create();
    if (holder == nullptr)
    {
        PackError("Could not allocate memory for Substance data (PackSubstances)");
        BreakAll(packed);
        return;
    }
    // This function's own reference, released on each way out below, keeps the holder alive until
    // the records have it.
    holder->AddRef();

    ProceduralMaterialData& first = *packed[0];
    SubstancePackageData* firstPackage = first.GetPackageData();
    // Only a batch of a single clone uses the package's store, which is keyed by prototype name;
    // the binary of a larger batch also contains other materials.
    const bool singleClone = packed.size() == 1 && (first.m_Flags & kProceduralClone) != 0;
    const SubstanceLinkedBinary* stored = singleClone ? firstPackage->FindLinkedData(first.m_PrototypeName) : nullptr;
    const void* linkedData = nullptr;
    size_t linkedSize = 0;
    if (stored != nullptr)
    {
        // The stored binary is reused with the size kept beside it.
        holder->m_LinkedBuffer = stored->data;
        holder->m_LinkedSize = stored->size;
        holder->m_BufferNotOwned = true;
    }
    else
    {
        if (calls.link(linker.handle, &linkedData, &linkedSize) != kKitOk)
        {
            PackError("Failed to pack substances (substanceLinkerHandleLink)", first.m_MaterialID);
            BreakAll(packed);
            holder->Release();
            return;
        }
        bool kept = false;
        if (singleClone)
        {
            if (firstPackage->SaveLinkedData(first.m_PrototypeName, linkedData, linkedSize))
            {
                const SubstanceLinkedBinary* saved = firstPackage->FindLinkedData(first.m_PrototypeName);
                holder->m_LinkedBuffer = saved->data;
                holder->m_LinkedSize = saved->size;
                holder->m_BufferNotOwned = true;
                kept = true;
            }
            else
            {
                char message[256];
                std::snprintf(message, sizeof(message), "Failed to save SBSBIN data for material %s", first.m_PrototypeName.c_str());
                ReportWarning(message);
            }
        }
        // The linked data comes from the linker, so it is copied before linker.Release() below.
        if (!kept && !CopyLinkedBinary(*holder, linkedData, linkedSize))
        {
            PackError("Could not allocate memory for Substance linked data");
            for (size_t r = packed.size(); r-- > 0;)
                packed[r]->m_Flags |= kProceduralBroken;
            holder->Release();
            return;
        }
    }
    for (ProceduralMaterialData* record : batch)
        if (record->GetPackageData() != nullptr)
            record->GetPackageData()->ResetPacking();
    linker.Release();

    if (calls.handleInit(&holder->m_KitHandle, engineContext, holder->m_LinkedBuffer, holder->m_LinkedSize, nullptr) != kKitOk)
    {
        holder->m_KitHandle = nullptr;
        PackError("Failed to pack substances (substanceHandleInit)", first.m_MaterialID);
        BreakAll(packed);
        holder->Release();
        return;
    }
    for (ProceduralMaterialData* record : packed)
    {
        bool missing = false;
        for (SubstanceInput& input : record->m_Inputs)
        {
            // Positions are those of the shared handle, so they are searched anew by linked UID;
            // the scan ends when the kit has no description for an index. Fixed size and seed
            // inputs may be missing, since they were made constants before the link.
            input.internalIndex = -1;
            KitInputDesc description;
            for (uint32_t index = 0; calls.getInputDesc(holder->m_KitHandle, index, &description) == kKitOk; ++index)
                if (description.uid == input.linkedUID)
                {
                    input.internalIndex = int32_t(index);
                    break;
                }
            if (input.internalIndex == -1 && !((record->m_Flags & kProceduralFixedSizeAndSeed) != 0 && IsFixedBuiltin(input)))
                missing = true;
        }
        if (missing)
        {
            PackError("Failed to pack substances (SubstanceInputDesc)", record->m_MaterialID);
            record->m_Flags |= kProceduralBroken;
            continue;
        }
        record->SetHolder(holder);
        // Counts one user per linked record; SubstanceSystem::IntegrateFinishedOutputs takes it
        // off when it clears the linked flag.
        holder->m_UserCount.fetch_add(1, std::memory_order_relaxed);
        record->m_Flags |= kProceduralLinked;
    }
    holder->Release();
}
