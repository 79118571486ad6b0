/*
 * Keeps procedural materials and textures as plain records: inputs are read and written by name,
 * and rebuild, cache and freeze requests only change flags and counters. Readers fall back on a
 * neutral value, while the value setters first pass tests of lock, name and kind. Apart from
 * clearing the cache, changes do not test the frozen flag, so a caller that must refuse them calls
 * ProceduralMaterialCheckNotFrozen beforehand. Queue counts are kept per material and in one
 * process-wide record without a lock. A linked wrapper holds its record's address, so the record
 * must not move while linked.
 */
#include "artifacts/generated/common/runtime/Graphics/Materials/ProceduralMaterialRecord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/WorldState.h"

namespace
{
// A linear search in which the first of two inputs with equal names wins. The pointer refers into
// the vector, so it is good only until inputs is resized.
ProceduralInputRecord* ProceduralFindInput(ProceduralMaterialRecord& material, const std::string& name)
{
    for (ProceduralInputRecord& input : material.inputs)
        if (input.name == name)
            return &input;
    return nullptr;
}

bool ProceduralIsVectorInput(ProceduralInputType type)
{
    return type == kProceduralInputVector2 || type == kProceduralInputVector3 || type == kProceduralInputVector4;
}

bool ProceduralIsColorInput(ProceduralInputType type)
{
    return type == kProceduralInputColor3 || type == kProceduralInputColor4;
}

// Defined by exclusion: a new input type counts as numeric, and so enters presets, unless it is
// added here.
bool ProceduralIsNumericInput(ProceduralInputType type)
{
    return type != kProceduralInputTexture && type != kProceduralInputString;
}

/// While the world plays, a material that bakes and discards its inputs keeps them.
bool ProceduralInputsLocked(const ProceduralMaterialRecord& material)
{
    return material.loadingBehavior == kProceduralLoadingBakeAndDiscard && IsWorldPlaying();
}

/// The input of that name and kind that may change now, or null.
ProceduralInputRecord* ProceduralWritableInput(ProceduralMaterialRecord& material, const std::string& name, bool (*kind)(ProceduralInputType))
{
    // The lock is tested before the lookup, so a locked material gives null for every name and the
    // setters quietly do nothing.
    if (ProceduralInputsLocked(material))
        return nullptr;
    ProceduralInputRecord* input = ProceduralFindInput(material, name);
    // The kind test is a plain function pointer, which is why the lambdas passed in must not
    // capture anything.
    return input != nullptr && kind(input->type) ? input : nullptr;
}

void ProceduralReleaseWrapper(ScriptingGCHandleRecord& wrapper)
{
    if (wrapper.HasHandle())
        UnlinkProceduralWrapper(wrapper);
}
} // namespace

// Scripts may still hold the wrapper after the record is gone. Unlinking clears its native
// pointer, so it does not point at freed memory.
ProceduralTextureRecord::~ProceduralTextureRecord()
{
    ProceduralReleaseWrapper(wrapper);
}

ProceduralMaterialRecord::~ProceduralMaterialRecord()
{
    ProceduralReleaseWrapper(wrapper);
}

ProceduralProcessingRecord& GetProceduralProcessingRecord()
{
    // Created on the first call and shared by all materials, so counts carry over from one
    // material to the next.
    static ProceduralProcessingRecord s_Processing;
    return s_Processing;
}

void LinkProceduralMaterialWrapper(ProceduralMaterialRecord& material, ScriptingObjectPtr wrapper)
{
    ConnectWrapperToNative(wrapper, static_cast<void*>(&material));
    // The strong handle keeps the wrapper from being collected even when no script refers to it,
    // until the record is unlinked or destroyed.
    AcquireStrongScriptingGCHandle(material.wrapper, wrapper);
}

void LinkProceduralTextureWrapper(ProceduralTextureRecord& texture, ScriptingObjectPtr wrapper)
{
    ConnectWrapperToNative(wrapper, static_cast<void*>(&texture));
    AcquireStrongScriptingGCHandle(texture.wrapper, wrapper);
}

void UnlinkProceduralWrapper(ScriptingGCHandleRecord& wrapper)
{
    // The target has to be read before the handle is released, since afterwards the record has no
    // way left to reach its wrapper.
    ScriptingObjectPtr managed = GetScriptingGCHandleRecordTarget(wrapper);
    if (managed != nullptr)
        ConnectWrapperToNative(managed, static_cast<void*>(nullptr));
    ReleaseScriptingGCHandle(wrapper);
}

void ProceduralMaterialCheckNotFrozen(const ProceduralMaterialRecord& material, const char* apiName)
{
    // For a material named Rock and the call ClearCache, the text reads "ProceduralMaterial Rock
    // has been frozen with FreezeAndReleaseSourceData() and ClearCache() cannot be used anymore."
    if ((material.flags & kProceduralFlagFrozen) != 0)
        RaiseInvalidOperationException(
            "ProceduralMaterial %s has been frozen with FreezeAndReleaseSourceData() and %s() cannot be used anymore.",
            material.name.c_str(), apiName);
}

const ProceduralInputRecord* FindProceduralInput(const ProceduralMaterialRecord& material, const std::string& name)
{
    // The cast only lets both forms share one search; the result is const again, so nothing can be
    // changed through it.
    return ProceduralFindInput(const_cast<ProceduralMaterialRecord&>(material), name);
}

bool ProceduralGetInputBoolean(const ProceduralMaterialRecord& material, const std::string& name)
{
    const ProceduralInputRecord* input = FindProceduralInput(material, name);
    // The input's type is not looked at: a float input of 0.7 reads as true, and exactly 0.5 reads
    // as false.
    return input != nullptr && input->value.x > 0.5f;
}

float ProceduralGetInputFloat(const ProceduralMaterialRecord& material, const std::string& name)
{
    const ProceduralInputRecord* input = FindProceduralInput(material, name);
    // Gives the first component whatever the type, so a vector input of (2, 3, 0, 0) reads as 2.
    return input != nullptr ? input->value.x : 0.0f;
}

Vector4f ProceduralGetInputVector(const ProceduralMaterialRecord& material, const std::string& name)
{
    const ProceduralInputRecord* input = FindProceduralInput(material, name);
    return input != nullptr ? input->value : Vector4f{0.0f, 0.0f, 0.0f, 0.0f};
}

ColorRGBAf ProceduralGetInputColor(const ProceduralMaterialRecord& material, const std::string& name)
{
    const Vector4f value = ProceduralGetInputVector(material, name);
    ColorRGBAf color;
    color.r = value.x;
    color.g = value.y;
    color.b = value.z;
    color.a = value.w;
    return color;
}

int32_t ProceduralGetInputEnum(const ProceduralMaterialRecord& material, const std::string& name)
{
    const ProceduralInputRecord* input = FindProceduralInput(material, name);
    if (input == nullptr)
        return -1;
    for (size_t i = 0; i < input->enumOptions.size(); ++i)
        if (input->enumOptions[i].value == input->value.x)
            return int32_t(i);
    return -1;
}

int32_t ProceduralGetInputTexture(const ProceduralMaterialRecord& material, const std::string& name)
{
    const ProceduralInputRecord* input = FindProceduralInput(material, name);
    return input != nullptr && input->type == kProceduralInputTexture ? input->textureInstanceID : 0;
}

std::string ProceduralGetInputString(const ProceduralMaterialRecord& material, const std::string& name)
{
    const ProceduralInputRecord* input = FindProceduralInput(material, name);
    return input != nullptr ? input->stringValue : std::string();
}

void ProceduralSetInputBoolean(ProceduralMaterialRecord& material, const std::string& name, bool value)
{
    if (ProceduralInputRecord* input = ProceduralWritableInput(material, name, [](ProceduralInputType t) { return t == kProceduralInputBoolean; }))
        input->value.x = value ? 1.0f : 0.0f;
}

void ProceduralSetInputFloat(ProceduralMaterialRecord& material, const std::string& name, float value)
{
    if (ProceduralInputRecord* input = ProceduralWritableInput(material, name, [](ProceduralInputType t) { return t == kProceduralInputFloat; }))
        input->value.x = value;
}

void ProceduralSetInputVector(ProceduralMaterialRecord& material, const std::string& name, const Vector4f& value)
{
    // All four components are stored, even for a two-component input; the surplus ones are kept
    // and read back.
    if (ProceduralInputRecord* input = ProceduralWritableInput(material, name, &ProceduralIsVectorInput))
        input->value = value;
}

void ProceduralSetInputColor(ProceduralMaterialRecord& material, const std::string& name, const ColorRGBAf& value)
{
    if (ProceduralInputRecord* input = ProceduralWritableInput(material, name, &ProceduralIsColorInput))
        input->value = Vector4f{value.r, value.g, value.b, value.a};
}

void ProceduralSetInputEnum(ProceduralMaterialRecord& material, const std::string& name, int32_t optionIndex)
{
    // Tests the lock itself instead of using ProceduralWritableInput, which could not tell a
    // locked material from an unknown name. The warning therefore appears for any name, known or
    // not.
    if (ProceduralInputsLocked(material))
    {
        char message[512];
        std::snprintf(message, sizeof(message), "ProceduralMaterial %s is in 'BakeAndDiscard' mode and its inputs cannot be set.",
            material.name.c_str());
        ReportWarning(message);
        return;
    }
    ProceduralInputRecord* input = ProceduralFindInput(material, name);
    // The null test must stay first, as the later tests read the input. With three options the
    // indices 0 to 2 are accepted; -1 and 3 change nothing.
    if (input == nullptr || input->type != kProceduralInputEnum || optionIndex < 0 ||
        size_t(optionIndex) >= input->enumOptions.size())
        return;
    // Stores the option's value, not its index: with options 1, 2 and 5, index 2 stores 5, which
    // the reader turns back into 2.
    input->value.x = input->enumOptions[size_t(optionIndex)].value;
}

void ProceduralSetInputTexture(ProceduralMaterialRecord& material, const std::string& name, int32_t textureInstanceID)
{
    if (ProceduralInputRecord* input = ProceduralWritableInput(material, name, [](ProceduralInputType t) { return t == kProceduralInputTexture; }))
        input->textureInstanceID = textureInstanceID;
}

void ProceduralSetInputString(ProceduralMaterialRecord& material, const std::string& name, const std::string& value)
{
    if (ProceduralInputRecord* input = ProceduralWritableInput(material, name, [](ProceduralInputType t) { return t == kProceduralInputString; }))
        input->stringValue = value;
}

void ProceduralCacheInput(ProceduralMaterialRecord& material, const std::string& name, bool cached)
{
    // Neither lock nor kind is tested, so caching can be switched for any input while the values
    // themselves are locked.
    if (ProceduralInputRecord* input = ProceduralFindInput(material, name))
        input->cached = cached;
}

void ProceduralMaterialClearCache(ProceduralMaterialRecord& material)
{
    // Comes before any change, so a frozen material keeps its cached flags and counters as they
    // were.
    ProceduralMaterialCheckNotFrozen(material, "ClearCache");
    for (ProceduralInputRecord& input : material.inputs)
        input.cached = false;
    ++material.queuedForProcessing;
    ++GetProceduralProcessingRecord().queuedMaterials;
}

void ProceduralMaterialRebuildTextures(ProceduralMaterialRecord& material)
{
    // Calls alternate: the first raises the pending count to 1 and queues the material, the second
    // takes it back to 0 without queueing, and the third queues again.
    if (material.pendingRebuilds > 0)
    {
        --material.pendingRebuilds;
        return;
    }
    ++material.pendingRebuilds;
    ++material.queuedForProcessing;
    ++GetProceduralProcessingRecord().queuedMaterials;
}

void ProceduralMaterialRebuildTexturesImmediately(ProceduralMaterialRecord& material)
{
    ++material.queuedForProcessing;
    // Drops a pending rebuild, so the next ProceduralMaterialRebuildTextures queues afresh instead
    // of finishing the old one. The process-wide queue count stays untouched here, as nothing is
    // left waiting.
    material.pendingRebuilds = 0;
    ++material.processed;
    for (ProceduralOutputRecord& output : material.outputs)
        if (output.texture != nullptr)
            output.texture->generationState = kProceduralTextureGenerated;
}

void ProceduralMaterialFreezeAndReleaseSourceData(ProceduralMaterialRecord& material)
{
    if ((material.flags & kProceduralFlagFrozen) != 0)
        return;
    // Only marks the data as released; inputs, their values and the outputs stay in the record and
    // can still be read.
    material.sourceDataReleased = true;
    material.flags |= kProceduralFlagFrozen;
}

std::string ProceduralMaterialGetPresetText(const ProceduralMaterialRecord& material)
{
    std::string preset;
    for (const ProceduralInputRecord& input : material.inputs)
    {
        if (!ProceduralIsNumericInput(input.type))
            continue;
        char values[128];
        // Nine significant digits are enough to bring any finite float back exactly: 0.1 is
        // written as 0.100000001. Four such numbers with their separators take well under 128
        // characters.
        std::snprintf(values, sizeof(values), "=%.9g,%.9g,%.9g,%.9g;", double(input.value.x), double(input.value.y),
            double(input.value.z), double(input.value.w));
        preset += input.name;
        preset += values;
    }
    return preset;
}

// Entries take effect one at a time, so a bad entry is skipped while those before and after it
// still apply.
void ProceduralMaterialApplyPreset(ProceduralMaterialRecord& material, const std::string& preset)
{
    if (ProceduralInputsLocked(material))
        return;
    size_t start = 0;
    while (start < preset.size())
    {
        size_t end = preset.find(';', start);
        // The last entry needs no closing semicolon. In "a=1,0,0,0;b=2,0,0,0" the second entry
        // runs to the end at 19, and start becomes 20, which ends the loop.
        if (end == std::string::npos)
            end = preset.size();
        const std::string entry = preset.substr(start, end - start);
        start = end + 1;
        const size_t equals = entry.find('=');
        if (equals == std::string::npos)
            continue;
        ProceduralInputRecord* input = ProceduralFindInput(material, entry.substr(0, equals));
        if (input == nullptr || !ProceduralIsNumericInput(input->type))
            continue;
        float parsed[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const char* cursor = entry.c_str() + equals + 1;
        bool complete = true;
        for (int i = 0; i < 4 && complete; ++i)
        {
            char* after = nullptr;
            parsed[i] = std::strtof(cursor, &after);
            // A number must have been read, with a comma after each of the first three and the end
            // of the entry after the fourth. Both "1,2,3" and "1,2,3,4,5" fail, and the input
            // keeps its whole old value.
            complete = after != cursor && (i == 3 ? *after == '\0' : *after == ',');
            // Steps over the comma. After a failed check the loop ends before cursor is read
            // again.
            cursor = after + (i == 3 ? 0 : 1);
        }
        if (complete)
            input->value = Vector4f{parsed[0], parsed[1], parsed[2], parsed[3]};
    }
}

ProceduralTextureRecord* ProceduralMaterialGetGeneratedTexture(const ProceduralMaterialRecord& material, const std::string& name)
{
    for (const ProceduralOutputRecord& output : material.outputs)
        if (output.name == name)
            return output.texture;
    return nullptr;
}

void ProceduralSetProcessorUsage(int32_t usage)
{
    ProceduralProcessingRecord& processing = GetProceduralProcessingRecord();
    processing.processorUsage = usage;
    processing.threadPriority = usage == 2 || usage == 3 ? 2 : 0;
}

void ProceduralStopRebuilds()
{
    ProceduralProcessingRecord& processing = GetProceduralProcessingRecord();
    // Only the shared count is reset; each material keeps its own pending and queued counts.
    processing.queuedMaterials = 0;
    ++processing.stopCommands;
}

void ProceduralTextureReadPixels32(const ProceduralTextureRecord& texture, ColorRGBA32* pixels, int64_t count)
{
    const int64_t stored = int64_t(texture.pixels.size());
    // With 3 stored pixels and a count of 5, three are copied and two filled in below; with a
    // count of 2, only two are copied. A count of zero or less writes nothing.
    const int64_t copied = stored < count ? stored : count;
    if (copied > 0)
        std::memcpy(pixels, texture.pixels.data(), size_t(copied) * sizeof(ColorRGBA32));
    for (int64_t i = copied; i < count; ++i)
        pixels[i] = ColorRGBA32{};
}
