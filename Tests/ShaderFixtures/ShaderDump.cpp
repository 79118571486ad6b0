/*
 * Opens a serialized file and appends a readable description of its shaders to the caller's text.
 * A shader is read twice: once as an object, for its parsed form, and once straight from its bytes
 * through the type tree, for the program counts of its platform slices. The objects are temporary,
 * and both the file and the shaders have to be given back by explicit calls.
 */
#include "Tests/ShaderFixtures/ShaderDump.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <span>

#include "Runtime/Memory/Compression/CompressionFactory.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Serialization/CacheIO/FileCacheReader.h"
#include "Runtime/Serialization/CacheIO/ResourceImage.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
// The slice arrays of a stored shader, which the shader's own read drops: read again by name.
struct StoredSliceArrays
{
    // The four number arrays run in parallel: element i of each describes the slice of one
    // platform.
    dynamic_array<uint32_t> platforms {kMemTempAlloc};
    dynamic_array<uint32_t> offsets {kMemTempAlloc};
    dynamic_array<uint32_t> compressedLengths {kMemTempAlloc};
    dynamic_array<uint32_t> decompressedLengths {kMemTempAlloc};
    // Holds the slices of all platforms in one run of bytes; an offset and a compressed length cut
    // one out.
    dynamic_array<uint8_t> compressedBlob {kMemTempAlloc};

    // The same type name that DumpSlices passes to TransferRoot.
    static const char* GetTypeString() { return "Shader"; }
    // The strings are the stored field names that the type tree is searched for, so they must be
    // spelled as in the file, whatever the members are called.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(platforms, "platforms");
        transfer.Transfer(offsets, "offsets");
        transfer.Transfer(compressedLengths, "compressedLengths");
        transfer.Transfer(decompressedLengths, "decompressedLengths");
        transfer.Transfer(compressedBlob, "compressedBlob");
    }
};

// Lets the compiler check the arguments against the format, which is argument 2, with the values
// starting at 3.
void AppendFormat(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(std::string& text, const char* format, ...)
{
    // One call adds at most 1023 characters; vsnprintf cuts the rest, a closing line break
    // included. Text of unbounded length should be added in several calls.
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    text += line;
}

// Gives pairs such as "LIGHTMODE=Always ShadowmapFilter=HardShadow" in the map's order, or "none"
// for an empty map, so the line never ends in a bare label.
std::string TagsText(const SerializedTagMap& map)
{
    std::string text;
    for (const auto& [tag, value] : map.tags)
        text += std::string(text.empty() ? "" : " ") + GetShaderTagName(tag).c_str() + "=" + GetShaderTagName(value).c_str();
    return text.empty() ? "none" : text;
}

const char* PropertyKindName(int32_t type)
{
    switch (type)
    {
        case kSerializedPropertyColor: return "colour";
        case kSerializedPropertyVector: return "vector";
        case kSerializedPropertyFloat: return "float";
        case kSerializedPropertyRange: return "range";
        case kSerializedPropertyTexture: return "texture";
        default: return "other";
    }
}

// Appends the parsed form from the outside in: names, properties, dependencies, then sub-shaders
// with their passes. The indentation shows the nesting.
void DumpParsedForm(const SerializedShader& shader, std::string& text)
{
    AppendFormat(text, "  parsed name \"%s\", fallback \"%s\"\n", shader.m_Name.c_str(), shader.m_FallbackName.c_str());
    for (const SerializedProperty& property : shader.m_PropInfo.m_Props)
    {
        AppendFormat(text, "  property %s (%s) %s", property.m_Name.c_str(), property.m_Description.c_str(),
            PropertyKindName(property.m_Type));
        // The kind decides which default counts: a texture has a name and a dimension, a float or
        // range uses the first of the four stored values, and the rest, unknown kinds included,
        // print all four.
        if (property.m_Type == kSerializedPropertyTexture)
            AppendFormat(text, " default \"%s\" dimension %d\n", property.m_DefTexture.m_DefaultName.c_str(),
                property.m_DefTexture.m_TexDim);
        else if (property.m_Type == kSerializedPropertyFloat || property.m_Type == kSerializedPropertyRange)
            AppendFormat(text, " default %g\n", property.m_DefValue[0]);
        else
            AppendFormat(text, " default (%g, %g, %g, %g)\n", property.m_DefValue[0], property.m_DefValue[1],
                property.m_DefValue[2], property.m_DefValue[3]);
    }
    for (const SerializedShaderDependency& dependency : shader.m_Dependencies)
        AppendFormat(text, "  dependency %s -> %s\n", dependency.from.c_str(), dependency.to.c_str());
    for (size_t s = 0; s < shader.m_SubShaders.size(); ++s)
    {
        const SerializedSubShader& subShader = shader.m_SubShaders[s];
        AppendFormat(text, "  sub-shader %zu: LOD %d, tags %s\n", s, subShader.m_LOD, TagsText(subShader.m_Tags).c_str());
        for (size_t p = 0; p < subShader.m_Passes.size(); ++p)
        {
            const SerializedPass& pass = subShader.m_Passes[p];
            // Indexed by the pass type, which comes from the file, hence the range test before the
            // lookup. Of the blend state, the line shows the first render target's.
            const char* kinds[] = {"normal", "use", "grab"};
            AppendFormat(text, "    pass %zu \"%s\": %s, state tags %s, blend %g/%g mask %g, programs", p, pass.m_Name.c_str(),
                pass.m_Type >= 0 && pass.m_Type <= 2 ? kinds[pass.m_Type] : "other", TagsText(pass.m_State.m_Tags).c_str(),
                pass.m_State.rtBlend[0].srcBlend.val, pass.m_State.rtBlend[0].destBlend.val, pass.m_State.rtBlend[0].colMask.val);
            // Indexed by program slot, with slot 0 skipped. Six names cover slots up to 5, so a
            // larger slot count needs more names here. A collector pass with two variants on two
            // platforms prints " vertex 4 fragment 4".
            const char* stages[] = {"", "vertex", "fragment", "geometry", "hull", "domain"};
            for (int stage = 1; stage < kSerializedProgramSlotCount; ++stage)
                if (!pass.m_Programs[stage].m_SubPrograms.empty())
                    AppendFormat(text, " %s %zu", stages[stage], pass.m_Programs[stage].m_SubPrograms.size());
            text += "\n";
        }
    }
}

// Each stored slice unpacked on its own, for its program count.
void DumpSlices(SerializedFile& file, int64_t pathID, std::string& text)
{
    // Without a type tree the arrays cannot be found by name, so the shader simply gets no
    // platform lines.
    const TypeTree* tree = file.GetTypeTreeOfObject(pathID);
    if (tree == nullptr)
        return;
    StoredSliceArrays arrays;
    // The byte start counts from the file's data start, so the sum is the object's position in the
    // whole file.
    const uint64_t position = uint64_t(file.GetStartOffset()) + file.GetByteStart(pathID);
    const uint32_t size = file.GetByteSize(pathID);
    TypeCheckedReadTransfer transfer;
    // Init prepares the transfer and hands back its reader, which must be pointed at the object's
    // bytes before the transfer runs and ended before the transfer is destroyed.
    BlockCacheReader& reader = transfer.Init(tree->Root(), position, size,
        file.IsSwapBytes() ? uint32_t(kTransferSwapByteOrder) : 0u, kMemTempAlloc);
    reader.Init(*file.GetReader(), position, size);
    transfer.TransferRoot(arrays, "Shader");
    reader.End();
    transfer.Destroy();
    Decompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    const size_t count = arrays.platforms.size();
    // Stops at the shortest of the four arrays, so arrays of unequal length are never read past
    // their end.
    for (size_t i = 0; i < count && i < arrays.offsets.size() && i < arrays.compressedLengths.size() &&
         i < arrays.decompressedLengths.size();
         ++i)
    {
        ShaderProgramBlob blob(kMemTempAlloc);
        // With no decompressor the blob stays empty and the platform is still listed, with 0
        // programs.
        if (decompressor != nullptr)
            DecompressPlatformBlob(*decompressor, std::span<const uint8_t>(arrays.compressedBlob.data(), arrays.compressedBlob.size()),
                blob, arrays.decompressedLengths[i], arrays.compressedLengths[i], arrays.offsets[i]);
        uint32_t programs = 0;
        // An unpacked slice begins with its 32-bit program count. The size test keeps a short or
        // empty blob at 0, and memcpy avoids an unaligned read.
        if (blob.GetSize() >= 4)
            std::memcpy(&programs, blob.GetData(), 4);
        AppendFormat(text, "  platform %u: %u programs\n", arrays.platforms[i], programs);
    }
    DestroyDecompressor(decompressor, kMemTempAlloc);
}
} // namespace

bool DumpShaderFile(const std::string& path, std::string& text, std::string& error)
{
    // Built in memory from the engine's allocator, so it is given up through Release on both ways
    // out, not with delete.
    SerializedFile* file = new (AllocateMemory(sizeof(SerializedFile), alignof(SerializedFile), kMemSerialization))
        SerializedFile(kMemSerialization);
    if (file->Open(core::string(path.c_str()), ResourceImageGroup(), 7168, false, 0, 0, -1) != kSerializedFileOpened)
    {
        file->Release();
        error = "cannot open " + path + " as a serialized file";
        return false;
    }
    for (const ObjectTableEntry& entry : file->GetObjects())
    {
        const TypeRecord* type = file->GetTypeOfObject(entry.pathID);
        // Compares type records by identity; an object of another type gets one line and is not
        // created.
        if (type != Shader::GetClassTypeRecord())
        {
            AppendFormat(text, "object %lld: not a shader\n", static_cast<long long>(entry.pathID));
            continue;
        }
        Shader* shader = static_cast<Shader*>(CreateObjectOfType(type));
        bool typeChecked = false;
        // Fills the new object and reports through typeChecked which kind of read was used, which
        // the next line prints.
        file->ReadObject(entry.pathID, 1, true, nullptr, &typeChecked, *shader);
        AppendFormat(text, "shader \"%s\" (path ID %lld, %s read)\n", shader->NamedObject::GetName(), static_cast<long long>(entry.pathID),
            typeChecked ? "type-checked" : "binary");
        // The parsed form belongs to the shader, so it is printed before the shader is destroyed.
        // If there is none, the slices and the closing line still follow.
        if (const SerializedShader* parsed = shader->GetStoredForm().GetParsedForm())
            DumpParsedForm(*parsed, text);
        DumpSlices(*file, entry.pathID, text);
        // Counts the stored form's own dependency list, not the named ones that DumpParsedForm
        // prints.
        AppendFormat(text, "  dependencies %zu, baked %d\n", shader->GetStoredForm().m_Dependencies.size(),
            shader->GetStoredForm().m_ShaderIsBaked ? 1 : 0);
        DestroyObjectInstance(shader);
    }
    file->Release();
    return true;
}
