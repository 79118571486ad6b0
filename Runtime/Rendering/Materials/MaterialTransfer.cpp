// The Material's stored form (class version 6, saved properties version 3): the authored state
// only, the tag overrides and disabled passes by name. The built sheet, the keyword bits and the
// keys are never stored; the loaded state's apply builds them again.
//
// Writing stores what a build would save (a never-built material gains its shader's missing
// defaults first) and writes the tag pairs by their texts and each property map by its names'
// texts, so the file's order does not depend on the ids of a run. Reading keeps the first of a
// repeated tag or property name. The type-checked read also takes the property maps of sheets of
// version 2 and below, whose names were records of their own; an element part that a stored
// layout lacks keeps what the previous element read.
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/SavedMaterialProperties.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedRecordTransfers.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedTextOrder.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/PairTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/MathTypes/CheckedFieldRead.h"

namespace
{
constexpr int32_t kMaterialVersion = 6;
constexpr int32_t kSavedPropertiesVersion = 3;
// Sheets up to this version stored each name as a "FastPropertyName" record with a "name" text.
constexpr int32_t kLastSheetVersionWithNameRecords = 2;
// The flag of the saved colour and scale-and-offset nodes (not of their components).
constexpr uint32_t kSavedValueNodeFlag = 0x200000;
constexpr int32_t kNoPropertyName = -1;

struct MaterialTextureReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Texture>";
};
using MaterialTextureReference = StoredReference<MaterialTextureReferenceNames>;

/// Tag texts to value texts, ordered as the file stores them.
using MaterialTagTexts = std::map<core::string, core::string, SerializedTextOrder>;

// The type-tree build only: ORs `flag` into the node being described, once its children are.
template<class TransferFunction>
void FlagDescribedNode(TransferFunction& transfer, uint32_t flag)
{
    if constexpr (TransferFunction::kKind == TransferKind::TypeTreeBuild)
        transfer.GetTree()->GetNode(transfer.GetCurrentNode()).m_MetaFlag |= flag;
    else
        (void)transfer, (void)flag;
}

// A saved texture as stored ("QueltTexEnv").
struct StoredMaterialTexEnv
{
    MaterialTextureReference m_Texture;
    Vector2f m_Scale {1.0f, 1.0f};
    Vector2f m_Offset {0.0f, 0.0f};

    static const char* GetTypeString() { return "QueltTexEnv"; }
    static constexpr size_t kTransferMinimumBytes = 28;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Texture, "m_Texture");
        TransferWithNodeFlag(transfer, m_Scale, "m_Scale", kSavedValueNodeFlag);
        TransferWithNodeFlag(transfer, m_Offset, "m_Offset", kSavedValueNodeFlag);
    }
};

// A saved colour as stored ("ColorRGBA"): the node carries the saved-value flag, its components
// the hidden one.
struct StoredMaterialColor
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr size_t kTransferMinimumBytes = 16;
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r, "r", kTransferMetaHidden);
        transfer.Transfer(g, "g", kTransferMetaHidden);
        transfer.Transfer(b, "b", kTransferMetaHidden);
        transfer.Transfer(a, "a", kTransferMetaHidden);
        FlagDescribedNode(transfer, kSavedValueNodeFlag);
    }
};

StoredMaterialTexEnv ToStored(const QueltTexEnv& env)
{
    StoredMaterialTexEnv stored;
    stored.m_Texture.m_InstanceID = env.m_Texture;
    stored.m_Scale = Vector2f(env.m_Scale[0], env.m_Scale[1]);
    stored.m_Offset = Vector2f(env.m_Offset[0], env.m_Offset[1]);
    return stored;
}

QueltTexEnv FromStored(const StoredMaterialTexEnv& stored)
{
    QueltTexEnv env;
    env.m_Texture = stored.m_Texture.m_InstanceID;
    env.m_Scale[0] = stored.m_Scale.x;
    env.m_Scale[1] = stored.m_Scale.y;
    env.m_Offset[0] = stored.m_Offset.x;
    env.m_Offset[1] = stored.m_Offset.y;
    return env;
}

StoredMaterialColor ToStored(const QueltSavedColor& color)
{
    return StoredMaterialColor {color.r, color.g, color.b, color.a};
}

QueltSavedColor FromStored(const StoredMaterialColor& stored)
{
    return QueltSavedColor {stored.r, stored.g, stored.b, stored.a};
}

float ToStored(float value)
{
    return value;
}

float FromStored(float value)
{
    return value;
}

template<class Saved>
using StoredFormOf = decltype(ToStored(std::declval<const Saved&>()));

/// A property map's entries with their names as text, in the order they are stored.
template<class Saved>
using StoredEntryList = std::vector<std::pair<core::string, StoredFormOf<Saved>>>;

// Reads the pairs of the stored map `name` one "data" element at a time: `begin()` once the
// element count is known to be sound, then `readPair()` with each element's pair open (when the
// stored element is a pair) and `done()` after each. An element's parts that the stored layout
// lacks are left to the caller, which keeps what the previous element read.
template<class Begin, class ReadPair, class Done>
void ReadStoredPairs(TypeCheckedReadTransfer& transfer, const char* name, Begin&& begin, ReadPair&& readPair, Done&& done)
{
    const int found = transfer.BeginField(name, "map", nullptr, false);
    if (found == kTypeCheckedFieldAbsent)
        return;
    int32_t count = 0;
    bool countValid = true;
    if (found > 0 && transfer.BeginArray("Array", "Array", count, &countValid))
    {
        if (countValid)
        {
            begin();
            for (int32_t i = 0; i < count && !transfer.GetCache().IsOutOfRange(); ++i)
            {
                const int element = transfer.BeginField("data", "pair", nullptr, false);
                if (element == kTypeCheckedFieldAbsent)
                    break;
                if (element > 0)
                    readPair();
                transfer.EndField();
                done();
            }
        }
        transfer.EndArray();
    }
    transfer.EndField();
}

// The stored text `name` of the open record into `text`; false (text kept) when it is not stored.
bool ReadStoredText(TypeCheckedReadTransfer& transfer, const char* name, core::string& text)
{
    return ReadCheckedField(transfer, name, "string", &text, [&] { SerializeTraits<core::string>::Transfer(text, transfer); });
}

// One saved-property map, whatever the transfer kind. `nameRecords` (type-checked read only): the
// stored sheet names its entries by "FastPropertyName" records.
template<class TransferFunction, class Saved>
void TransferSavedPropertyMap(TransferFunction& transfer, std::map<int32_t, Saved>& map,
    std::vector<std::pair<int32_t, Saved>> (QueltPropertySheet::*sorted)() const, const QueltPropertySheet& sheet,
    const char* name, bool nameRecords)
{
    using Stored = StoredFormOf<Saved>;
    if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
    {
        (void)transfer, (void)map, (void)sorted, (void)sheet, (void)name, (void)nameRecords;
    }
    else if constexpr (TransferFunction::kKind == TransferKind::TypeTreeBuild)
    {
        std::map<core::string, Stored> described;
        TransferMapWithoutPadding(transfer, described, name);
    }
    else if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        int32_t nameID = kNoPropertyName;
        Stored value {};
        ReadStoredPairs(transfer, name, [&] { map.clear(); },
            [&] {
                core::string text(kMemTempAlloc);
                bool named = false;
                if (nameRecords)
                {
                    const int record = transfer.BeginField("first", "FastPropertyName", nullptr, false);
                    if (record != kTypeCheckedFieldAbsent)
                    {
                        if (record > 0)
                            named = ReadStoredText(transfer, "name", text);
                        transfer.EndField();
                    }
                }
                else
                {
                    named = ReadStoredText(transfer, "first", text);
                }
                if (named)
                    nameID = PropertyNameToId(text.c_str());
                transfer.Transfer(value, "second");
            },
            [&] { map.emplace(nameID, FromStored(value)); });
        (void)sorted, (void)sheet;
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        StoredEntryList<Saved> entries;
        for (const auto& [id, value] : (sheet.*sorted)())
            entries.emplace_back(core::string(GetPropertyNameString(id), kMemTempAlloc), ToStored(value));
        transfer.Transfer(entries, name);
        (void)map, (void)nameRecords;
    }
    else
    {
        StoredEntryList<Saved> entries;
        transfer.Transfer(entries, name);
        map.clear();
        for (const auto& [text, value] : entries)
            map.emplace(PropertyNameToId(text.c_str()), FromStored(value));
        (void)sorted, (void)sheet, (void)nameRecords;
    }
}

// The saved properties ("QueltPropertySheet", version 3) of one material.
struct StoredSavedProperties
{
    QueltPropertySheet& properties;

    static const char* GetTypeString() { return "QueltPropertySheet"; }
    static constexpr size_t kTransferMinimumBytes = 12;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kSavedPropertiesVersion);
        bool nameRecords = false;
        if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
            nameRecords = transfer.IsVersionAtMost(kLastSheetVersionWithNameRecords);
        if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
        {
            // The textures, in the map's order.
            for (auto& entry : properties.m_TexEnvs)
                transfer.TransferObjectReference(entry.second.m_Texture);
        }
        TransferSavedPropertyMap(transfer, properties.m_TexEnvs, &QueltPropertySheet::GetSortedTexEnvs, properties,
            "m_TexEnvs", nameRecords);
        TransferSavedPropertyMap(transfer, properties.m_Floats, &QueltPropertySheet::GetSortedFloats, properties,
            "m_Floats", nameRecords);
        TransferSavedPropertyMap(transfer, properties.m_Colors, &QueltPropertySheet::GetSortedColors, properties,
            "m_Colors", nameRecords);
    }
};

// The tag texts of the stored "stringTagMap", whatever the kind (the remap has none).
template<class TransferFunction>
void TransferTagTexts(TransferFunction& transfer, MaterialTagTexts& texts)
{
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        // A part an element lacks keeps the previous element's text; a repeated tag its first value.
        core::string tag(kMemTempAlloc), value(kMemTempAlloc);
        ReadStoredPairs(transfer, "stringTagMap", [&] { texts.clear(); },
            [&] {
                ReadStoredText(transfer, "first", tag);
                ReadStoredText(transfer, "second", value);
            },
            [&] { texts.emplace(tag, value); });
    }
    else if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        TransferMapWithoutPadding(transfer, texts, "stringTagMap");
    }
    else
    {
        (void)transfer, (void)texts;
    }
}
} // namespace

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kMaterialVersion);
    constexpr bool kReading = TransferFunction::kIsReading;
    constexpr bool kWriting = TransferFunction::kIsWriting;

    if constexpr (kWriting)
    {
        // A never-built material stores what its first build would save.
        if (m_SharedState == nullptr || !m_SharedState->IsBuilt())
        {
            const Shader* shader = GetReferencedShader();
            const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
            if (parsed != nullptr && parsed->GetDefaultProperties() != nullptr)
                m_SavedProperties.AddNewShaderProperties(*parsed->GetDefaultProperties());
        }
    }

    ShaderReference shader;
    shader.m_InstanceID = m_ShaderID;
    transfer.Transfer(shader, "m_Shader");
    if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
    {
        if (transfer.IsWriteBack())
            m_ShaderID = shader.m_InstanceID;
    }
    else if (kReading && WasFieldRead(transfer))
    {
        m_ShaderID = shader.m_InstanceID;
    }

    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_EnableInstancingVariants, "m_EnableInstancingVariants");
    transfer.Transfer(m_DoubleSidedGI, "m_DoubleSidedGI");
    transfer.Align();
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");

    MaterialTagTexts tagTexts;
    std::vector<core::string> passNames;
    if constexpr (kWriting)
    {
        if (m_SharedState != nullptr)
        {
            // In text order; a tag text met again (two ids that read alike) keeps the later value.
            for (const MaterialTagOverride& pair : m_SharedState->GetTagOverrides())
                tagTexts[GetShaderTagName(pair.tag)] = GetShaderTagName(pair.value);
            for (const int32_t pass : m_SharedState->GetDisabledPasses())
                passNames.push_back(GetShaderTagName(pass));
        }
    }
    TransferTagTexts(transfer, tagTexts);
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
        transfer.Transfer(passNames, "disabledShaderPasses");
    if constexpr (kReading)
    {
        // Replaced from what was stored, empty for fields the stored layout lacks.
        MaterialSharedState& state = GetWritableSharedState();
        state.ClearTagOverrides();
        for (const auto& [tag, value] : tagTexts)
            state.SetStoredTagOverride(GetShaderTagID(tag.c_str()), GetShaderTagID(value.c_str()));
        // In stored order, as stored (a name listed twice stays twice, harmless to the lookups).
        dynamic_array<int32_t> passTags(kMemTempAlloc);
        for (const core::string& name : passNames)
            passTags.push_back(GetShaderTagID(name.c_str()));
        state.ClearDisabledPasses();
        state.SetDisabledPasses(passTags);
    }

    StoredSavedProperties saved {m_SavedProperties};
    transfer.Transfer(saved, "m_SavedProperties");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Material)
