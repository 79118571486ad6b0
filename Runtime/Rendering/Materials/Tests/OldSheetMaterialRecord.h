#pragma once
// A Material record as files stored it while the saved properties were a sheet of version 2, each
// property name a "FastPropertyName" record holding the text "name": its type tree is what a file
// of that time carries, its binary write the bytes such a file holds. The names of "m_Floats" may
// be records without their "name" (`FloatName` = OldSheetNamelessName). Any value is allowed:
// what a file may hold. The tests, the fixture writer and the material read fuzz target describe
// and write the old layout with it.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedRecordTransfers.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"
#include "Runtime/Serialization/TransferMetaFlags.h"

/// A stored reference spelled as its two halves ("m_FileID", "m_PathID").
template<const char* kTypeName>
struct OldSheetReference
{
    int32_t fileID = 0;
    int64_t pathID = 0;

    static const char* GetTypeString() { return kTypeName; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fileID, "m_FileID", kTransferMetaHidden);
        transfer.Transfer(pathID, "m_PathID", kTransferMetaHidden);
    }
};
inline constexpr char kOldSheetShaderReferenceType[] = "PPtr<Shader>";
inline constexpr char kOldSheetTextureReferenceType[] = "PPtr<Texture>";

/// A property name record; entries keep the order of `order` (not stored).
struct OldSheetName
{
    int32_t order = 0;
    core::string name;

    bool operator<(const OldSheetName& other) const { return order < other.order; }
    static const char* GetTypeString() { return "FastPropertyName"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
    }
};

/// A property name record without its "name".
struct OldSheetNamelessName
{
    int32_t order = 0;

    bool operator<(const OldSheetNamelessName& other) const { return order < other.order; }
    static const char* GetTypeString() { return "FastPropertyName"; }
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }
};

struct OldSheetTexEnv
{
    OldSheetReference<kOldSheetTextureReferenceType> m_Texture;
    Vector2f m_Scale {1.0f, 1.0f};
    Vector2f m_Offset {0.0f, 0.0f};

    static const char* GetTypeString() { return "QueltTexEnv"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Texture, "m_Texture");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Offset, "m_Offset");
    }
};

template<class FloatName = OldSheetName>
struct OldSheetProperties
{
    std::multimap<OldSheetName, OldSheetTexEnv> m_TexEnvs;
    std::multimap<FloatName, float> m_Floats;
    std::multimap<OldSheetName, ColorRGBAf> m_Colors;

    static const char* GetTypeString() { return "QueltPropertySheet"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TransferMapWithoutPadding(transfer, m_TexEnvs, "m_TexEnvs");
        TransferMapWithoutPadding(transfer, m_Floats, "m_Floats");
        TransferMapWithoutPadding(transfer, m_Colors, "m_Colors");
    }
};

template<class FloatName = OldSheetName>
struct OldSheetMaterialRecord
{
    core::string m_Name;
    OldSheetReference<kOldSheetShaderReferenceType> m_Shader;
    core::string m_ShaderKeywords;
    uint32_t m_LightmapFlags = 4;
    bool m_EnableInstancingVariants = false;
    bool m_DoubleSidedGI = false;
    int32_t m_CustomRenderQueue = -1;
    std::map<core::string, core::string> stringTagMap;
    std::vector<core::string> disabledShaderPasses;
    OldSheetProperties<FloatName> m_SavedProperties;

    static const char* GetTypeString() { return "Material"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(6);
        transfer.Transfer(m_Name, "m_Name", kTransferMetaHidden);
        transfer.Transfer(m_Shader, "m_Shader");
        transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
        transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
        transfer.Transfer(m_EnableInstancingVariants, "m_EnableInstancingVariants");
        transfer.Transfer(m_DoubleSidedGI, "m_DoubleSidedGI");
        transfer.Align();
        transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");
        TransferMapWithoutPadding(transfer, stringTagMap, "stringTagMap");
        transfer.Transfer(disabledShaderPasses, "disabledShaderPasses");
        transfer.Transfer(m_SavedProperties, "m_SavedProperties");
    }
};
