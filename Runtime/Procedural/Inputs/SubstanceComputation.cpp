#include "Runtime/Procedural/Inputs/SubstanceComputation.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Json/Transfer/JsonIntegerConversion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Procedural/Material/ProceduralMaterialData.h"
#include "Runtime/Procedural/System/SubstanceBudget.h"
#include "Runtime/Procedural/System/SubstanceHandleHolder.h"
#include "Runtime/Procedural/Texture/SubstanceFormatMaps.h"

namespace
{
bool IsFixedBuiltin(const ProceduralMaterialData& data, const SubstanceInput& input)
{
    return (data.m_Flags & kProceduralFixedSizeAndSeed) != 0 && (input.name == "$outputsize" || input.name == "$randomseed");
}

void InsertSorted(dynamic_array<uint32_t>& set, uint32_t value)
{
    auto at = std::lower_bound(set.begin(), set.end(), value);
    if (at != set.end() && *at == value)
        return;
    const size_t index = size_t(at - set.begin());
    set.push_back(value);
    std::rotate(set.begin() + index, set.end() - 1, set.end());
}

bool Contains(const dynamic_array<uint32_t>& set, uint32_t value)
{
    return std::find(set.begin(), set.end(), value) != set.end();
}

bool IsCachingBehaviour(int32_t behaviour)
{
    return behaviour == 4 || behaviour == 5;
}

void OutputFree(void* pointer)
{
    FreeMemory(pointer, kMemSubstance);
}
}

SubstanceComputation::SubstanceComputation(SubstanceBudget& budget, const SubstanceOutputCache* cache)
    : m_Budget(budget), m_Cache(cache)
{
}

void SubstanceComputation::Post(const char* message, uint32_t code)
{
    SubstancePostedError error;
    error.message = message;
    error.materialID = m_CurrentData != nullptr ? m_CurrentData->m_MaterialID : 0;
    error.code = code;
    m_Posted.push_back(error);
}

dynamic_array<SubstanceCachedOutput> SubstanceComputation::DescribeOutputs(const ProceduralMaterialData& data)
{
    uint16_t width = 0, height = 0;
    if (const SubstanceInput* size = FindSubstanceInput(data.m_Inputs, "$outputsize"))
    {
        auto side = [](float log2) {
            const int32_t v = SaturatingDoubleToInteger<int32_t>(double(log2));
            return uint16_t(1u << (v < 0 ? 0 : v > 12 ? 12 : v));
        };
        width = side(size->value.scalar[0]);
        height = side(size->value.scalar[1]);
    }
    dynamic_array<SubstanceCachedOutput> outputs(kMemTempAlloc);
    for (const SubstanceOutputRecord& record : data.m_Outputs)
    {
        SubstanceCachedOutput output;
        output.textureID = record.textureID;
        output.outputId = record.PackageUID();
        output.uploadState = record.uploadState;
        output.expected.width = width;
        output.expected.height = height;
        output.expected.pixelFormat = uint8_t(EngineToKitTextureFormat(record.engineFormat));
        output.expected.checkFormat = true;
        outputs.push_back(output);
    }
    return outputs;
}

void SubstanceComputation::ApplyInputs(ProceduralMaterialData& data, bool& changed, int pass, dynamic_array<uint32_t>& altered)
{
    KitHandle* handle = data.GetHolder()->m_KitHandle;
    for (SubstanceInput& input : data.m_Inputs)
    {
        const bool skip = IsFixedBuiltin(data, input);
        const bool push = (input.flags & kSubstanceInputPush) != 0;
        if (push)
            changed = true;
        if (skip && !push)
            continue;
        if (pass == 1)
        {
            if ((input.flags & (kSubstanceInputChanged | kSubstanceInputCached)) != 0)
            {
                if ((input.flags & kSubstanceInputNoHint) == 0)
                {
                    const int32_t result = KitSetInput(handle, kKitInputHint, uint32_t(input.internalIndex),
                        uint32_t(input.internalType), nullptr, nullptr);
                    if (result != kKitOk)
                        Post("Failed to apply substance input as hint", uint32_t(result));
                }
                changed = true;
                input.flags &= ~uint32_t(kSubstanceInputChanged);
            }
            if (push)
            {
                changed = true;
                input.flags &= ~uint32_t(kSubstanceInputPush);
            }
            continue;
        }
        if ((input.flags & kSubstanceInputChanged) == 0 && !push && input.internalType != kSubstanceInternalImage)
            continue;
        if (!skip)
        {
            int32_t result = kKitOk;
            if (input.internalType >= 0 && input.internalType <= 3)
                result = KitSetInput(handle, 0, uint32_t(input.internalIndex), uint32_t(input.internalType), input.value.scalar, nullptr);
            else if (IsSubstanceIntegerInput(input.internalType))
            {
                int32_t values[4];
                for (int c = 0; c < 4; ++c)
                    values[c] = SaturatingDoubleToInteger<int32_t>(double(input.value.scalar[c]));
                result = KitSetInput(handle, 0, uint32_t(input.internalIndex), uint32_t(input.internalType), values, nullptr);
            }
            else if (input.internalType == kSubstanceInternalImage)
            {
                // The texture-input records of the processing thread are not kept by this data.
                Post("Failed to apply substance input image", 0);
                result = kKitOk;
            }
            else if (input.internalType == 6)
            {
                // The project's kit has no string inputs: it refuses the type, which is posted.
                const uint32_t terminator = 0;
                result = KitSetInput(handle, 0, uint32_t(input.internalIndex), 6, &terminator, nullptr);
            }
            else
                Post("Unsupported substance input type", 0);
            if (result != kKitOk)
                Post("Failed to apply substance input", 0);
        }
        for (uint32_t uid : input.alteredTexturesUID)
            InsertSorted(altered, uid);
    }
}

void SubstanceComputation::ApplyOutputs(ProceduralMaterialData& data, bool& changed, int pass,
    dynamic_array<uint32_t>& altered, const dynamic_array<uint32_t>& fromCache)
{
    const uint32_t option = pass == 0 ? 2 : 2050;
    if (pass == 0)
        for (const SubstanceOutputRecord& record : data.m_Outputs)
            if (record.textureID != 0 && !record.hasGeneratedContent)
            {
                InsertSorted(altered, record.PackageUID());
                changed = true;
            }
    m_OutputTextures.clear();
    dynamic_array<uint32_t> list(kMemTempAlloc);
    for (const SubstanceOutputRecord& record : data.m_Outputs)
    {
        if (record.textureID == 0 || !Contains(altered, record.PackageUID()) || Contains(fromCache, record.PackageUID()))
            continue;
        m_OutputTextures.push_back(record);
        list.push_back(record.LinkedUID());
    }
    if (list.empty())
    {
        altered.clear();
        changed = false;
        return;
    }
    const int32_t result = KitPushOutputs(data.GetHolder()->m_KitHandle, option, list.data(), uint32_t(list.size()), 0);
    if (result != kKitOk)
        Post("Failed to apply substance texture outputs", uint32_t(result));
}

bool SubstanceComputation::StartComputation(ProceduralMaterialData& data, dynamic_array<SubstanceCachedTexture>& currentOutputs)
{
    if ((data.m_Flags & kProceduralBroken) != 0)
        return true;
    m_CurrentData = &data;
    m_CurrentOutputs = &currentOutputs;
    dynamic_array<uint32_t> fromCache(kMemTempAlloc);
    const dynamic_array<SubstanceCachedOutput> described = DescribeOutputs(data);
    if (m_Cache != nullptr && IsCachingBehaviour(data.m_LoadingBehavior) && (data.m_Flags & kProceduralInputsChanged) == 0
        && m_Cache->LoadOutputs(data.m_Hash, described, currentOutputs, fromCache))
    {
        data.FlagAllInputsForPush(false);
        return true;
    }
    SubstanceHandleHolder* holder = data.GetHolder();
    if (holder == nullptr || holder->m_KitHandle == nullptr)
        return true;
    m_Budget.SetBudgetOwner(holder);
    dynamic_array<uint32_t> altered(kMemTempAlloc);
    bool changed = false;
    const bool all = (data.m_Flags & kProceduralPushAllOutputs) != 0;
    data.m_Flags &= ~uint32_t(kProceduralPushAllOutputs);
    ApplyInputs(data, changed, 0, altered);
    const bool readable = (data.m_Flags & kProceduralReadable) != 0;
    if (readable || all)
        for (const SubstanceOutputRecord& record : data.m_Outputs)
            InsertSorted(altered, record.PackageUID());
    ApplyOutputs(data, changed, 0, altered, fromCache);
    ApplyInputs(data, changed, 1, altered);
    ApplyOutputs(data, changed, 1, altered, fromCache);
    if (readable || all)
        changed = true;
    if (!readable && !changed)
    {
        KitFinishJob(holder->m_KitHandle);
        return false;
    }
    const int32_t result = m_Budget.m_Start(holder->m_KitHandle, 0);
    if (result != kKitOk)
        Post("Failed to start substance computation", uint32_t(result));
    KitFinishJob(holder->m_KitHandle);
    if (m_Cache != nullptr && IsCachingBehaviour(data.m_LoadingBehavior)
        && (data.m_Flags & (kProceduralCached | kProceduralInputsChanged)) == 0
        && m_Cache->WriteOutputs(data.m_Hash, described, currentOutputs, fromCache))
        data.m_Flags |= kProceduralCached;
    return true;
}

void SubstanceComputation::OnOutputCompleted(KitHandle* handle, uint32_t outputIndex)
{
    KitOutputDesc description;
    if (KitGetOutputDesc(handle, outputIndex, &description) != kKitOk || m_CurrentOutputs == nullptr)
        return;
    const SubstanceOutputRecord* record = nullptr;
    for (const SubstanceOutputRecord& candidate : m_OutputTextures)
        if (candidate.LinkedUID() == description.uid)
            record = &candidate;
    if (record == nullptr)
        return;
    SubstanceCachedTexture* entry = nullptr;
    for (SubstanceCachedTexture& candidate : *m_CurrentOutputs)
        if (candidate.textureID == record->textureID)
            entry = &candidate;
    if (entry == nullptr)
    {
        SubstanceCachedTexture added;
        added.textureID = record->textureID;
        m_CurrentOutputs->push_back(added);
        entry = &m_CurrentOutputs->back();
    }
    if (entry->texture.buffer != nullptr)
        OutputFree(entry->texture.buffer);
    entry->texture = SubstanceTexture();
    if (KitGetOutputTexture(handle, 2, description.uid, 1, &entry->texture) != kKitOk)
        ReportLogEntry("Failed to retrieve substance texture data", 0, __FILE__, __LINE__, kLogModeError,
            m_CurrentData != nullptr ? m_CurrentData->m_MaterialID : 0);
}

void SubstanceComputation::OutputCompletedCallback(KitHandle* handle, uint32_t outputIndex, void* userData)
{
    static_cast<SubstanceComputation*>(userData)->OnOutputCompleted(handle, outputIndex);
}
