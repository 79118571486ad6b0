#pragma once
// The stored render state of a pass ("m_State", type "SerializedShaderState", version 2): blending
// of eight render targets, depth, culling, offsets, stencil, fog, the state's tags and LOD. Almost
// every number is a SerializedShaderFloatValue: fixed, or named after the material property that
// supplies it when the pass is applied. A version-1 state stored one blend set in the state node
// itself; the type-checked read moves it into render target 0. Plain values; one thread at a time.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedTagMap.h"

/// A number fixed in the shader ("name" -1, stored as "<noninit>") or named after a property.
struct SerializedShaderFloatValue
{
    SerializedShaderFloatValue() = default;
    explicit SerializedShaderFloatValue(float value) : val(value) {}

    float val = 0.0f;
    /// FastPropertyName id; -1 for a fixed value.
    int32_t name = -1;

    bool operator==(const SerializedShaderFloatValue&) const = default;
    static const char* GetTypeString() { return "SerializedShaderFloatValue"; }
    static constexpr size_t kTransferMinimumBytes = 8;
    static constexpr bool kTransferHoldsNoReferences = true;
    /// "val", then "name" as text.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// Four float values and a property name for the vector as a whole.
struct SerializedShaderVectorValue
{
    SerializedShaderFloatValue x, y, z, w;
    int32_t name = -1;

    bool operator==(const SerializedShaderVectorValue&) const = default;
    static const char* GetTypeString() { return "SerializedShaderVectorValue"; }
    static constexpr size_t kTransferMinimumBytes = 36;
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// The blend state of one render target; new: One/Zero for colour and alpha, add, all channels.
struct SerializedShaderRTBlendState
{
    SerializedShaderFloatValue srcBlend {1.0f};
    SerializedShaderFloatValue destBlend {0.0f};
    SerializedShaderFloatValue srcBlendAlpha {1.0f};
    SerializedShaderFloatValue destBlendAlpha {0.0f};
    SerializedShaderFloatValue blendOp;
    SerializedShaderFloatValue blendOpAlpha;
    SerializedShaderFloatValue colMask {15.0f};

    bool operator==(const SerializedShaderRTBlendState&) const = default;
    static const char* GetTypeString() { return "SerializedShaderRTBlendState"; }
    static constexpr size_t kTransferMinimumBytes = 56;
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// Stencil operations of one face: pass, fail, depth fail and the comparison.
struct SerializedStencilOp
{
    SerializedShaderFloatValue pass, fail, zFail, comp;

    bool operator==(const SerializedStencilOp&) const = default;
    static const char* GetTypeString() { return "SerializedStencilOp"; }
    static constexpr size_t kTransferMinimumBytes = 32;
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

constexpr int kSerializedRenderTargetCount = 8;

struct SerializedShaderState
{
    core::string m_Name {kMemString};
    SerializedShaderFloatValue zClip, zTest, zWrite, culling, offsetFactor, offsetUnits, alphaToMask;
    SerializedShaderRTBlendState rtBlend[kSerializedRenderTargetCount];
    SerializedStencilOp stencilOp, stencilOpFront, stencilOpBack;
    SerializedShaderFloatValue stencilReadMask, stencilWriteMask, stencilRef;
    SerializedShaderFloatValue fogStart, fogEnd, fogDensity;
    SerializedShaderVectorValue fogColor;
    int32_t fogMode = -1;
    int32_t gpuProgramID = -1;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;
    bool rtSeparateBlend = false;

    bool operator==(const SerializedShaderState&) const = default;
    static const char* GetTypeString() { return "SerializedShaderState"; }
    static constexpr size_t kTransferMinimumBytes = 712;
    static constexpr bool kTransferHoldsNoReferences = true;
    /// The stored order (blend states first); see the file comment for version 1.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
