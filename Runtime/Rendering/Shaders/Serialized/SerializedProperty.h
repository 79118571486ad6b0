#pragma once
// A property the shader declares ("SerializedProperty"): name, description, attributes, kind,
// flags, four default values and the default texture. The kinds: 0 and 1 four-component values
// (0 always a colour), 2 and 3 one value, 4 a texture; any other kind is kept as stored and passed
// over when the default values are built. Plain values; one thread at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Memory/Containers/String.h"

/// The default of a texture property: a default texture's name and the dimension it expects
/// (1, "any", when new).
struct SerializedTextureProperty
{
    core::string m_DefaultName {kMemString};
    int32_t m_TexDim = 1;

    bool operator==(const SerializedTextureProperty&) const = default;
    static const char* GetTypeString() { return "SerializedTextureProperty"; }
    static constexpr size_t kTransferMinimumBytes = 8;
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// Property kinds ("m_Type").
enum SerializedPropertyType : int32_t
{
    kSerializedPropertyColor = 0,
    kSerializedPropertyVector = 1,
    kSerializedPropertyFloat = 2,
    kSerializedPropertyRange = 3,
    kSerializedPropertyTexture = 4,
};

/// "m_Flags": the value of kinds 1 to 3 goes into the default sheet as a colour.
constexpr uint32_t kSerializedPropertyColorFlag = 0x20;

struct SerializedProperty
{
    core::string m_Name {kMemString};
    core::string m_Description {kMemString};
    std::vector<core::string> m_Attributes;
    int32_t m_Type = 0;
    uint32_t m_Flags = 0;
    float m_DefValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SerializedTextureProperty m_DefTexture;

    bool operator==(const SerializedProperty&) const = default;
    static const char* GetTypeString() { return "SerializedProperty"; }
    static constexpr size_t kTransferMinimumBytes = 44;
    static constexpr bool kTransferHoldsNoReferences = true;
    /// "m_Name", "m_Description", "m_Attributes", "m_Type", "m_Flags", "m_DefValue[0]" to
    /// "m_DefValue[3]", "m_DefTexture".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// "m_PropInfo": the declared properties in order.
struct SerializedProperties
{
    std::vector<SerializedProperty> m_Props;

    bool operator==(const SerializedProperties&) const = default;
    static const char* GetTypeString() { return "SerializedProperties"; }
    static constexpr size_t kTransferMinimumBytes = 4;
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
