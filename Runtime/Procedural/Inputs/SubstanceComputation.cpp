/*
 * Computes the textures of one procedural material, from the output cache when it can and
 * otherwise through the kit. StartComputation sends inputs and wanted outputs in two passes,
 * values first and hints second, starts the kit and offers the results to the cache. The kit calls
 * back for the pixels of image inputs and for each finished output. Those callbacks find the
 * material, the result list and the wanted outputs in m_CurrentData, m_CurrentOutputs and
 * m_OutputTextures, so StartComputation has to set these up first and the first two must outlive
 * the run. Most failures are collected by Post and do not stop the computation.
 */
#include "Runtime/Procedural/Inputs/SubstanceComputation.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Json/Transfer/JsonIntegerConversion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Procedural/Material/ProceduralMaterialData.h"
#include "Runtime/Procedural/System/SubstanceBudget.h"
#include "Runtime/Procedural/System/SubstanceHandleHolder.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Procedural/Texture/SubstanceFormatMaps.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// With the flag set, ApplyInputs never sends the values of these two inputs to the kit, even when
// they are marked for push.
bool IsFixedBuiltin(const ProceduralMaterialData& data, const SubstanceInput& input)
{
    return (data.m_Flags & kProceduralFixedSizeAndSeed) != 0 && (input.name == "$outputsize" || input.name == "$randomseed");
}

// Keeps the set ascending and free of duplicates by appending and rotating the last element into
// place: 20 into {10, 30} gives index 1, then {10, 30, 20}, then {10, 20, 30}. The index is taken
// before push_back, because growth may move the storage and leave the iterator dangling.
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

// Builds what the cache compares its files against. One size, taken from $outputsize, applies to
// all outputs; without that input both sides stay 0.
dynamic_array<SubstanceCachedOutput> SubstanceComputation::DescribeOutputs(const ProceduralMaterialData& data)
{
    uint16_t width = 0, height = 0;
    if (const SubstanceInput* size = FindSubstanceInput(data.m_Inputs, "$outputsize"))
    {
        // The input holds each side as a power of two: 10 gives 1024. Limiting the exponent to
        // 0..12 keeps the shift defined and the result within 16 bits, so -1 gives 1 and 15 gives
        // 4096.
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

// Pass 0 sends the values and gathers in altered the outputs they affect; pass 1 sends hints and
// clears the changed and push flags. The flags must therefore survive pass 0, and the passes
// cannot be swapped. The holder is used without a check, so the caller has to make sure there is
// one.
void SubstanceComputation::ApplyInputs(ProceduralMaterialData& data, bool& changed, int pass, dynamic_array<uint32_t>& altered)
{
    KitHandle* handle = data.GetHolder()->m_KitHandle;
    size_t image = 0;
    for (SubstanceInput& input : data.m_Inputs)
    {
        // The image inputs met before this one: this one's record, when it is an image.
        const size_t k = image;
        // Counted before any continue below, since a skipped image input still owns a record;
        // otherwise the later images would be paired with the wrong textures.
        image += input.internalType == kSubstanceInternalImage ? 1 : 0;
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
        // Image inputs go on even without a flag: they are set again and their outputs join
        // altered on each run, though by themselves they do not set changed.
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
                // The kit keeps the record's texture and asks for its pixels while it computes.
                if (k < data.m_TextureInputs.size())
                    result = KitSetInput(handle, 0, uint32_t(input.internalIndex), kSubstanceInternalImage,
                        &data.m_TextureInputs[k].kitTexture, nullptr);
                else
                    Post("Failed to apply substance input image", 0);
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
        // Reached for a fixed built-in input that is marked for push as well: its value is
        // withheld, but the outputs depending on it are still recomputed.
        for (uint32_t uid : input.alteredTexturesUID)
            InsertSorted(altered, uid);
    }
}

// Selects the outputs that have a texture, are in altered and did not come from the cache.
// Selection goes by PackageUID, but the kit is given LinkedUID, and OnOutputCompleted matches on
// LinkedUID in the copies kept in m_OutputTextures.
void SubstanceComputation::ApplyOutputs(ProceduralMaterialData& data, bool& changed, int pass,
    dynamic_array<uint32_t>& altered, const dynamic_array<uint32_t>& fromCache)
{
    const uint32_t option = pass == 0 ? 2 : 2050;
    if (pass == 0)
        for (const SubstanceOutputRecord& record : data.m_Outputs)
            if (record.textureID != 0 && !record.hasGeneratedContent)
            {
                // An output that never received pixels has to be computed even when no input
                // changed.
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
        // An emptied set makes pass 1 select nothing either, and resetting changed there undoes
        // what the hint pass may have set, so flagged inputs without a wanted output do not start
        // the kit.
        altered.clear();
        changed = false;
        return;
    }
    const int32_t result = KitPushOutputs(data.GetHolder()->m_KitHandle, option, list.data(), uint32_t(list.size()), 0);
    if (result != kKitOk)
        Post("Failed to apply substance texture outputs", uint32_t(result));
}

// Returns false only when there was nothing to compute. A broken material, a full cache hit, a
// missing kit handle and a failed start all return true, the last with an error posted.
bool SubstanceComputation::StartComputation(ProceduralMaterialData& data, dynamic_array<SubstanceCachedTexture>& currentOutputs)
{
    if ((data.m_Flags & kProceduralBroken) != 0)
        return true;
    m_CurrentData = &data;
    m_CurrentOutputs = &currentOutputs;
    dynamic_array<uint32_t> fromCache(kMemTempAlloc);
    const dynamic_array<SubstanceCachedOutput> described = DescribeOutputs(data);
    // Changed inputs rule the cache out, as files are looked up by m_Hash. A load that returns
    // false may still have filled part of the lists: with two of three outputs read, fromCache
    // holds their ids, so ApplyOutputs requests the third alone and WriteOutputs does not write
    // the two again.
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
    // ApplyOutputs clears changed when it selects nothing, so the demand for all outputs has to be
    // restored after the last pass.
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
    // The write takes its pixels from currentOutputs, so the output callbacks must have filled it
    // by now. kProceduralCached is set only after a successful write and keeps later runs from
    // repeating it.
    if (m_Cache != nullptr && IsCachingBehaviour(data.m_LoadingBehavior)
        && (data.m_Flags & (kProceduralCached | kProceduralInputsChanged)) == 0
        && m_Cache->WriteOutputs(data.m_Hash, described, currentOutputs, fromCache))
        data.m_Flags |= kProceduralCached;
    return true;
}

// Keeps one entry per texture. An output outside the current selection is ignored; a texture that
// already has pixels gives them up first, and the entry is reset before the kit fills it, so a
// failed fetch does not leave a pointer to freed memory.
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
        // Taken after push_back, because the list may have moved its elements while growing.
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

void SubstanceComputation::ImageInputCallback(KitHandle*, uint32_t inputIndex, const KitImageRequest* request, void* userData)
{
    SubstanceComputation& computation = *static_cast<SubstanceComputation*>(userData);
    if (computation.m_CurrentData != nullptr && request != nullptr)
        computation.ApplyTextureInput(*computation.m_CurrentData, inputIndex, *request);
}

// Prepares the pixels for one image input: finds its record, rebuilds the buffers if the request
// differs from the last one, has the texture written into record.image and converts it to the
// layout the kit asked for.
void SubstanceComputation::ApplyTextureInput(ProceduralMaterialData& data, uint32_t internalIndex, const KitImageRequest& request)
{
    const SubstanceInput* input = nullptr;
    size_t k = 0;
    for (const SubstanceInput& candidate : data.m_Inputs)
    {
        // A negative index is ruled out before the cast, since -1 would become 4294967295 and
        // could match.
        if (candidate.internalIndex >= 0 && uint32_t(candidate.internalIndex) == internalIndex)
        {
            input = &candidate;
            break;
        }
        k += candidate.internalType == kSubstanceInternalImage ? 1 : 0;
    }
    if (input == nullptr || k >= data.m_TextureInputs.size())
    {
        Post("Failed to push Substance texture input : unexpected error", 0);
        return;
    }
    // Bit 16 asks for sixteen bits per channel and the rest picks the layout: 0 is four channels,
    // 8 is three, 12 is grey. So 28 = 16 + 12 is sixteen-bit grey at 2 bytes per pixel, and 24 has
    // three channels at 6 bytes. Grey still starts from an RGB24 image, because the conversion
    // averages three channels.
    const uint8_t f = request.pixelFormat;
    const bool sixteenBit = (f & 16) != 0;
    const bool grey = (f & ~16) == 12;
    int32_t imageFormat = 0;
    uint32_t bytesPerPixel = 0;
    if ((f & ~16) == 0)
        imageFormat = kTexFormatRGBA32, bytesPerPixel = 4;
    else if ((f & ~16) == 8)
        imageFormat = kTexFormatRGB24, bytesPerPixel = 3;
    else if (grey)
        imageFormat = kTexFormatRGB24, bytesPerPixel = 1;
    if (bytesPerPixel == 0 || f > 28)
    {
        ReportLogEntry(FormatString("Failed to push Substance texture input : unsupported format %d for input %s", int32_t(f),
                           input->name.c_str())
                           .c_str(),
            0, __FILE__, __LINE__, kLogModeError, 0);
        return;
    }
    if (sixteenBit)
        bytesPerPixel *= 2;

    SubstanceTextureInputRecord& record = data.m_TextureInputs[k];
    // Compares the raw bytes from offset 24 of the request, so this offset and the size of
    // requestFormat have to follow any change to the layout of KitImageRequest.
    const uint8_t* tail = reinterpret_cast<const uint8_t*>(&request) + 24;
    const bool sameRequest = record.requestSize[0] == request.width && record.requestSize[1] == request.height
        && std::memcmp(record.requestFormat, tail, sizeof(record.requestFormat)) == 0;
    // Eight-bit grey always lands here: the conversion left an Alpha8 image in the record while
    // imageFormat is RGB24, so a three-channel image has to be made again.
    if (!sameRequest || record.image == nullptr || record.image->format != imageFormat)
    {
        // The sizes come from the kit, which never asks for more than 4096 on a side; anything
        // else is refused before it is allocated.
        if (request.width == 0 || request.height == 0 || request.width > 4096 || request.height > 4096)
        {
            Post("Failed to push Substance texture input : unexpected error", 0);
            return;
        }
        record.requestSize[0] = request.width;
        record.requestSize[1] = request.height;
        std::memcpy(record.requestFormat, tail, sizeof(record.requestFormat));
        // ApplyInputs gave the kit the address of this field, so it is updated in place, and
        // m_TextureInputs must not move its elements in between.
        record.kitTexture = request.texture;
        record.kitTexture.width = uint16_t(request.width);
        record.kitTexture.height = uint16_t(request.height);
        record.kitTexture.pixelFormat = f;
        record.kitTexture.channelsOrder = 0;
        record.kitTexture.mipCount = request.mipCount;
        // Null until the new memory exists, so that an early return below does not leave the kit a
        // pointer to the buffers released next.
        record.kitTexture.buffer = nullptr;
        record.ReleaseImage();
        record.ReleaseBuffer16();
        record.image = CreateSubstanceImage(int32_t(request.width), int32_t(request.height), imageFormat);
        if (record.image == nullptr)
        {
            Post("Could not allocate memory for textureInput.buffer (ApplyTextureInput)", 0);
            return;
        }
        if (sixteenBit)
        {
            record.buffer16 = AllocateMemory(size_t(request.width) * request.height * bytesPerPixel, 16, kMemSubstance,
                kAllocateOptionReturnNullIfOutOfMemory);
            if (record.buffer16 == nullptr)
            {
                Post("Could not allocate memory for textureInput.buffer (ApplyTextureInput)", 0);
                return;
            }
            record.kitTexture.buffer = record.buffer16;
        }
        else
            record.kitTexture.buffer = record.image->data;
    }
    if (record.textureID == 0)
    {
        // No texture: the kit reads black.
        std::memset(record.image->data, 0, size_t(record.image->rowBytes) * size_t(record.image->height));
        if (record.buffer16 != nullptr)
            std::memset(record.buffer16, 0, size_t(request.width) * request.height * bytesPerPixel);
        // Black needs no arithmetic, but the RGB24 image still has to shrink to the one byte per
        // pixel that the kit expects.
        if (grey && !sixteenBit)
            ConvertTextureInput(record, true, false, bytesPerPixel);
    }
    else
    {
        // The callback has to finish filling the image before it returns, because the conversion
        // reads it straight away.
        if (m_RequestTexture != nullptr)
            m_RequestTexture(m_RequestUser, data.m_MaterialID, record.textureID, record.image);
        ConvertTextureInput(record, grey, sixteenBit, bytesPerPixel);
    }
    if (SubstanceHandleHolder* holder = data.GetHolder(); holder != nullptr && holder->m_KitHandle != nullptr)
    {
        SubstanceHandleUser user;
        user.handle = holder->m_KitHandle;
        user.materialID = data.m_MaterialID;
        m_HandleUsers.push_back(user);
    }
}

// Eight-bit grey replaces the record's image with a one-channel one. Eight-bit colour needs
// nothing, as the kit reads the image directly. Sixteen-bit formats are written to buffer16, and
// the image stays as their source.
void SubstanceComputation::ConvertTextureInput(SubstanceTextureInputRecord& record, bool grey, bool sixteenBit, uint32_t bytesPerPixel)
{
    const Image& source = *record.image;
    const size_t width = size_t(source.width);
    const size_t height = size_t(source.height);
    const uint8_t* rows = static_cast<const uint8_t*>(source.data);
    const int32_t sourceBytes = source.format == kTexFormatRGBA32 ? 4 : 3;
    if (grey && !sixteenBit)
    {
        Image* single = CreateSubstanceImage(int32_t(width), int32_t(height), kTexFormatAlpha8);
        if (single == nullptr)
        {
            Post("Could not allocate memory for textureInput.buffer (ApplyTextureInput)", 0);
            record.kitTexture.buffer = nullptr;
            return;
        }
        for (size_t y = 0; y < height; ++y)
        {
            // Rows are found through each image's own rowBytes, which may differ between the two.
            // A pixel of 10, 20, 40 averages to 70 / 3 = 23.
            const uint8_t* in = rows + y * size_t(source.rowBytes);
            uint8_t* out = static_cast<uint8_t*>(single->data) + y * size_t(single->rowBytes);
            for (size_t x = 0; x < width; ++x)
                out[x] = uint8_t((uint32_t(in[x * 3]) + in[x * 3 + 1] + in[x * 3 + 2]) / 3);
        }
        // Released only after the loop, since source and rows refer to the old image; neither may
        // be used from here on.
        record.ReleaseImage();
        record.image = single;
        record.kitTexture.buffer = single->data;
        return;
    }
    if (!sixteenBit)
        return;
    uint16_t* out = static_cast<uint16_t*>(record.buffer16);
    const uint32_t channels = bytesPerPixel / 2;
    for (size_t y = 0; y < height; ++y)
    {
        const uint8_t* in = rows + y * size_t(source.rowBytes);
        // out runs on across rows without padding, which matches the width × height ×
        // bytesPerPixel allocated for buffer16.
        for (size_t x = 0; x < width; ++x, out += channels)
        {
            const uint8_t* pixel = in + x * size_t(sourceBytes);
            // Grey white gives 765 * 256 / 3 = 65280, which fits 16 bits. A colour channel is
            // multiplied by 257, which repeats the byte in both halves: 128 becomes 32896 and 255
            // becomes 65535.
            if (grey)
                out[0] = uint16_t(((uint32_t(pixel[0]) + pixel[1] + pixel[2]) * 256) / 3);
            else
                for (uint32_t c = 0; c < channels; ++c)
                    out[c] = uint16_t(pixel[c] * 257);
        }
    }
}
