// Shaders built from untrusted stored records on the null device: up to three Shader records,
// read as a file would give them, whose dependency lists name each other (so that fallback and
// use-pass chains may loop), and a ScriptMapper record that registers them under names. Each
// shader is then applied (its run-time form built once), re-validated at the end of the frame, every
// pass of its active sub-shader applied on the device (choosing its variants, so making device
// programs of the blob's entries), and looked up by the names the mapper holds.
// Checked on every input: every build ends with a shader that is supported (a parsed form of its
// own with a sub-shader), unsupported on the error form, or without a parsed form, and neither
// still parsing nor holding its stored form; a lookup by name answers null or a shader registered
// under that name (or under the name's current one, for an old built-in name). Time is bounded by
// the fuzzer's per-input limit.
//
// Input: byte 0: bit 0 installs an error shader, bit 1 clears every shader's baked flag (lookups go
// through the mapper), bits 2-7 the global keywords (indices 0-5) of a second pass application.
// Then up to three records, each a little-endian 32-bit length and that many bytes of a Shader's
// data; the rest is the ScriptMapper's data (none: no mapper). A reference with the value v, in a
// dependency list or the mapper, names the input's shader v mod (record count).
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/FindShaderByName.h"
#include "Runtime/Rendering/Shaders/LegacyShaderNames.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
constexpr size_t kMaxShaderBuildRecords = 3;
constexpr int32_t kScriptMapperSlot = 4;

struct ShaderBuildFuzzState
{
    ShaderBuildFuzzState()
    {
        FillGlobalManagerTableTypes();
        device = CreateNullGfxDevice();
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
        // Two grab passes: what the null device always runs.
        errorShader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
        SerializedShader& form = *errorShader->GetSerializedForm();
        form.m_Name = "Hidden/FuzzError";
        SerializedSubShader subShader;
        for (const char* name : {"E0", "E1"})
        {
            SerializedPass pass;
            pass.m_Type = kSerializedPassGrab;
            pass.m_Name = name;
            subShader.m_Passes.push_back(pass);
        }
        form.m_SubShaders.push_back(subShader);
        errorShader->GetStoredForm().m_ShaderIsBaked = true;
        errorShader->ApplyLoadedState(0);
        QUELT_FUZZ_CHECK(errorShader->GetParsedForm() != nullptr, "the error shader does not build");
    }

    NullGfxDevice* device = nullptr;
    Shader* errorShader = nullptr;
};

uint32_t ReadLittleEndian32(const uint8_t* data)
{
    return uint32_t(data[0]) | (uint32_t(data[1]) << 8) | (uint32_t(data[2]) << 16) | (uint32_t(data[3]) << 24);
}

int32_t InputShaderID(const std::vector<Shader*>& shaders, int32_t value)
{
    return shaders[uint32_t(value) % shaders.size()]->GetInstanceID();
}

void CheckBuildOutcome(const Shader& shader)
{
    QUELT_FUZZ_CHECK(!shader.IsBeingParsed(), "a shader is still being parsed after its apply");
    QUELT_FUZZ_CHECK(shader.GetSerializedForm() == nullptr, "a shader keeps its stored form after its apply");
    const ParsedShader* parsed = shader.GetParsedForm();
    if (parsed == nullptr)
        return;
    if (parsed == GetErrorParsedForm())
    {
        QUELT_FUZZ_CHECK(!shader.IsSupported(), "a shader on the error form counts as supported");
        return;
    }
    QUELT_FUZZ_CHECK(shader.IsSupported(), "a shader with a form of its own counts as unsupported");
    QUELT_FUZZ_CHECK(parsed->GetSubShaderCount() > 0, "a supported shader has no sub-shader");
    QUELT_FUZZ_CHECK(parsed->GetActiveSubShaderIndex() >= 0 && parsed->GetActiveSubShaderIndex() < parsed->GetSubShaderCount(),
        "the active sub-shader lies outside the sub-shaders");
}

// Applies every pass of the shader's active sub-shader as a draw would, so that its variants are
// chosen and their device programs made from what the input held: without keywords, then (when
// `keywordIndices` has any bit) with the global keywords of those indices enabled.
void ApplyActivePasses(Shader& shader, uint8_t keywordIndices)
{
    ParsedShader* parsed = shader.GetParsedForm();
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return;
    SubShader& subShader = parsed->GetSubShader(parsed->GetActiveSubShaderIndex());
    GlobalShaderState context {GlobalShaderState::WorkingCopy {}};
    for (int32_t round = 0; round < (keywordIndices != 0 ? 2 : 1); ++round)
    {
        for (int32_t bit = 0; round == 1 && bit < 8; ++bit)
        {
            if ((keywordIndices >> bit) & 1)
                context.GetKeywords().Enable(bit);
        }
        for (int32_t i = 0; i < subShader.GetPassCount(); ++i)
        {
            ShaderProgram* programs[kShaderStateStageCount] = {};
            subShader.GetPass(i)->ApplyPass(0, nullptr, context, &shader, nullptr, programs, nullptr);
        }
    }
}

bool IsRegisteredUnder(const NameToObjectMap& map, const core::string& name, int32_t instanceID)
{
    const auto range = map.GetNameIndex().equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        if (it->second == instanceID)
            return true;
    }
    return false;
}

void CheckLookup(const ScriptMapper& mapper, const core::string& name, const Shader* found)
{
    if (found == nullptr)
        return;
    const NameToObjectMap& map = mapper.GetShaders();
    const char* current = FindLegacyShaderName(name);
    QUELT_FUZZ_CHECK(IsRegisteredUnder(map, name, found->GetInstanceID()) ||
            (current != nullptr && IsRegisteredUnder(map, core::string(current), found->GetInstanceID())),
        "a lookup by name answers a shader not registered under it");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    ShaderBuildFuzzState& state = FuzzObjectState<ShaderBuildFuzzState>();
    const uint8_t flags = data[0];
    size_t cursor = 1;

    InstallErrorShader((flags & 1) != 0 ? state.errorShader : nullptr);

    std::vector<Shader*> shaders;
    while (shaders.size() < kMaxShaderBuildRecords && size - cursor >= 4)
    {
        const size_t length = ReadLittleEndian32(data + cursor);
        cursor += 4;
        const size_t taken = length < size - cursor ? length : size - cursor;
        Shader* shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord()));
        ReadFuzzRoot(*shader, "Shader", data + cursor, taken);
        shader->AfterStateRead();
        shaders.push_back(shader);
        cursor += taken;
    }
    if (shaders.empty())
        return 0;
    for (Shader* shader : shaders)
    {
        for (ShaderReference& reference : shader->GetDependencies())
            reference.m_InstanceID = InputShaderID(shaders, reference.m_InstanceID);
        if ((flags & 2) != 0)
            shader->GetStoredForm().m_ShaderIsBaked = false;
    }

    ScriptMapper* mapper = nullptr;
    if (cursor < size)
    {
        ScriptMapper* read = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
        ReadFuzzRoot(*read, "ScriptMapper", data + cursor, size - cursor);
        mapper = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
        for (const auto& entry : read->GetShaders().GetObjectToName())
            mapper->GetShaders().Add(InputShaderID(shaders, entry.first.m_InstanceID), entry.second);
        DestroyObjectInstance(read);
        SetGlobalManagerByIndex(kScriptMapperSlot, mapper);
    }

    for (Shader* shader : shaders)
    {
        shader->ApplyLoadedState(0);
        CheckBuildOutcome(*shader);
    }
    for (Shader* shader : shaders)
        QueueShaderForRevalidation(shader);
    QueueShaderForReplacement(shaders.front());
    ProcessPendingUnsupportedShaders();
    for (Shader* shader : shaders)
    {
        CheckBuildOutcome(*shader);
        ApplyActivePasses(*shader, uint8_t(flags >> 2));
    }

    if (mapper != nullptr)
    {
        ShaderDependencyList found(kMemTempAlloc);
        for (const auto& entry : mapper->GetShaders().GetNameIndex())
        {
            CheckLookup(*mapper, entry.first, mapper->FindShader(entry.first));
            CheckLookup(*mapper, entry.first, FindShaderByName(entry.first, found, false));
        }
        for (const LegacyShaderName* legacy = kLegacyShaderNames; legacy != kLegacyShaderNames + 2; ++legacy)
        {
            const core::string oldName(legacy->oldName);
            CheckLookup(*mapper, oldName, mapper->FindShader(oldName));
        }
        SetGlobalManagerByIndex(kScriptMapperSlot, nullptr);
        DestroyObjectInstance(mapper);
    }
    for (Shader* shader : shaders)
        DestroyObjectInstance(shader);
    return 0;
}
