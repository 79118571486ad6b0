#pragma once
// The parsed form of a stored shader ("m_ParsedForm", type "SerializedShader"): its declared
// properties, sub-shaders with their passes and tags, its name, custom editor and fallback names,
// the dependency names and the flag that silences the no-sub-shaders message. A Shader owns one
// until its run-time form is built. Plain values with deep copies; one thread at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedPass.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedProperty.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedTagMap.h"

struct SerializedSubShader
{
    std::vector<SerializedPass> m_Passes;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;

    static const char* GetTypeString() { return "SerializedSubShader"; }
    static constexpr size_t kTransferMinimumBytes = 12;
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// A dependency asked for under "from" and filled by the shader named "to".
struct SerializedShaderDependency
{
    core::string from {kMemString};
    core::string to {kMemString};

    bool operator==(const SerializedShaderDependency&) const = default;
    static const char* GetTypeString() { return "SerializedShaderDependency"; }
    static constexpr size_t kTransferMinimumBytes = 8;
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SerializedShader
{
    SerializedProperties m_PropInfo;
    std::vector<SerializedSubShader> m_SubShaders;
    core::string m_Name {kMemString};
    core::string m_CustomEditorName {kMemString};
    core::string m_FallbackName {kMemString};
    std::vector<SerializedShaderDependency> m_Dependencies;
    bool m_DisableNoSubshadersMessage = false;

    static const char* GetTypeString() { return "SerializedShader"; }
    static constexpr size_t kTransferMinimumBytes = 28;
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    /// A new empty record under the label "Shader".
    static SerializedShader* Create();
    /// Destroys a record made by Create; null does nothing.
    static void Destroy(SerializedShader* shader);
};
