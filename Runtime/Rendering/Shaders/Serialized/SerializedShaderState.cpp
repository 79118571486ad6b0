/*
 * Moves a pass's render state, and the small value records it is made of, between memory and
 * storage. The state's Transfer leads down through blend, stencil and vector records to the float
 * value, where a number and its property name are moved. The same field lists serve reading,
 * writing and type description, so the order of the calls fixes the stored layout. The
 * type-checked read alone has an extra step, for version 1 data.
 */
#include "Runtime/Rendering/Shaders/Serialized/SerializedShaderState.h"

#include <cstdio>

#include "Runtime/Rendering/Shaders/Serialized/SerializedRecordTransfers.h"

template<class TransferFunction>
void SerializedShaderFloatValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(val, "val");
    // The name is an id in memory and text in storage, so a value takes at least 8 bytes: 4 of
    // number and 4 of text length.
    TransferPropertyNameField(transfer, name, "name");
}

template<class TransferFunction>
void SerializedShaderVectorValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(w, "w");
    TransferPropertyNameField(transfer, name, "name");
}

namespace
{
// The seven blend values in their stored order, from a blend state node or, for version 1, from the
// state node itself.
template<class TransferFunction>
void TransferBlendValues(TransferFunction& transfer, SerializedShaderRTBlendState& blend)
{
    transfer.Transfer(blend.srcBlend, "srcBlend");
    transfer.Transfer(blend.destBlend, "destBlend");
    transfer.Transfer(blend.srcBlendAlpha, "srcBlendAlpha");
    transfer.Transfer(blend.destBlendAlpha, "destBlendAlpha");
    transfer.Transfer(blend.blendOp, "blendOp");
    transfer.Transfer(blend.blendOpAlpha, "blendOpAlpha");
    transfer.Transfer(blend.colMask, "colMask");
}
}

template<class TransferFunction>
void SerializedShaderRTBlendState::Transfer(TransferFunction& transfer)
{
    TransferBlendValues(transfer, *this);
}

template<class TransferFunction>
void SerializedStencilOp::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(pass, "pass");
    transfer.Transfer(fail, "fail");
    transfer.Transfer(zFail, "zFail");
    transfer.Transfer(comp, "comp");
}

template<class TransferFunction>
void SerializedShaderState::Transfer(TransferFunction& transfer)
{
    // Marks the current layout as 2; the version 1 step below relies on older data carrying a
    // lower number.
    transfer.SetVersion(2);
    transfer.Transfer(m_Name, "m_Name");
    for (int target = 0; target < kSerializedRenderTargetCount; ++target)
    {
        // The longest name, "rtBlend7", needs 8 characters and a terminator, so it fits in 16
        // bytes uncut.
        char name[16];
        std::snprintf(name, sizeof(name), "rtBlend%d", target);
        transfer.Transfer(rtBlend[target], name);
    }
    transfer.Transfer(rtSeparateBlend, "rtSeparateBlend");
    transfer.Align();
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        // Version 1 kept one blend set in the state itself, for every target.
        if (transfer.IsVersionAtMost(1))
        {
            // The seven names are looked up directly in the state node here, not in an rtBlend
            // node. Targets 1 to 7 are not touched by this step.
            TransferBlendValues(transfer, rtBlend[0]);
            rtSeparateBlend = false;
        }
    }
    transfer.Transfer(zClip, "zClip");
    transfer.Transfer(zTest, "zTest");
    transfer.Transfer(zWrite, "zWrite");
    transfer.Transfer(culling, "culling");
    transfer.Transfer(offsetFactor, "offsetFactor");
    transfer.Transfer(offsetUnits, "offsetUnits");
    transfer.Transfer(alphaToMask, "alphaToMask");
    transfer.Transfer(stencilOp, "stencilOp");
    transfer.Transfer(stencilOpFront, "stencilOpFront");
    transfer.Transfer(stencilOpBack, "stencilOpBack");
    transfer.Transfer(stencilReadMask, "stencilReadMask");
    transfer.Transfer(stencilWriteMask, "stencilWriteMask");
    transfer.Transfer(stencilRef, "stencilRef");
    transfer.Transfer(fogStart, "fogStart");
    transfer.Transfer(fogEnd, "fogEnd");
    transfer.Transfer(fogDensity, "fogDensity");
    transfer.Transfer(fogColor, "fogColor");
    transfer.Transfer(fogMode, "fogMode");
    transfer.Transfer(gpuProgramID, "gpuProgramID");
    transfer.Transfer(m_Tags, "m_Tags");
    transfer.Transfer(m_LOD, "m_LOD");
    transfer.Transfer(lighting, "lighting");
    // The least a state stores is 712 bytes: name 4, blend states 8 x 56 = 448, padded separate
    // flag 4, seven values 56, stencil 3 x 32 = 96, masks and reference 24, fog values 24, fog
    // colour 36, then 4 each for fogMode, gpuProgramID, tags, LOD and padded lighting. A new field
    // changes that sum, and kTransferMinimumBytes with it.
    transfer.Align();
}

QUELT_INSTANTIATE_RECORD_TRANSFERS(SerializedShaderFloatValue)
QUELT_INSTANTIATE_RECORD_TRANSFERS(SerializedShaderVectorValue)
QUELT_INSTANTIATE_RECORD_TRANSFERS(SerializedShaderRTBlendState)
QUELT_INSTANTIATE_RECORD_TRANSFERS(SerializedStencilOp)
QUELT_INSTANTIATE_RECORD_TRANSFERS(SerializedShaderState)
