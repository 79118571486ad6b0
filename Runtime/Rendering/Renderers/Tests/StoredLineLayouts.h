#pragma once
// Lines and trails as version 1 of their settings stored them: the widths and packed colours of
// the ends in place of the width curve and the gradient (in a line's settings), or in the trail
// itself with five colours along it. The line parameters tests and the line renderer read fuzz
// target (its seeds and the stored tree its old-data inputs are read under) write old data with
// them; only the type-checked read takes this form.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"

/// "ColorRGBA" of version 1 data: one packed word, r in the lowest byte.
struct StoredPackedColor
{
    uint32_t rgba = 0xFFFFFFFFu;

    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rgba, "rgba");
    }
};

/// LineParameters at version 1: widths and colours of the two ends, then the counts and modes.
struct StoredLineParametersVersion1
{
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    StoredPackedColor startColor;
    StoredPackedColor endColor;
    int32_t numCornerVertices = 0;
    int32_t numCapVertices = 0;
    int32_t alignment = 0;
    int32_t textureMode = 0;
    bool generateLightingData = false;
    /// Old data without the widths, for what the conversion does when they are missing.
    bool writeWidths = true;

    static const char* GetTypeString() { return "LineParameters"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        if (writeWidths)
        {
            transfer.Transfer(startWidth, "startWidth");
            transfer.Transfer(endWidth, "endWidth");
        }
        transfer.Transfer(startColor, "m_StartColor");
        transfer.Transfer(endColor, "m_EndColor");
        transfer.Transfer(numCornerVertices, "numCornerVertices");
        transfer.Transfer(numCapVertices, "numCapVertices");
        transfer.Transfer(alignment, "alignment");
        transfer.Transfer(textureMode, "textureMode");
        transfer.Transfer(generateLightingData, "generateLightingData");
        transfer.Align();
    }
};

/// A LineRenderer's own fields over version 1 settings, the world-space flag under its former name.
struct StoredLineRendererVersion1
{
    dynamic_array<Vector3f> positions{kMemTempAlloc};
    StoredLineParametersVersion1 parameters;
    bool worldSpace = true;
    bool loop = false;

    static const char* GetTypeString() { return "LineRenderer"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(positions, "m_Positions");
        transfer.Transfer(parameters, "m_Parameters");
        transfer.Transfer(worldSpace, "m_WorldSpace");
        transfer.Transfer(loop, "m_Loop");
        transfer.Align();
    }
};

/// A looped square of version 1 in local space, rounded at its joints and ends (caps stay off a
/// closed line), lit and textured along its length, from a width of 0.5 to 4 and from (255, 0, 51,
/// 255) to (0, 0, 255, 102).
inline StoredLineRendererVersion1 StoredRoundedSquareLineVersion1()
{
    StoredLineRendererVersion1 line;
    for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)})
        line.positions.push_back(p);
    line.parameters.startWidth = 0.5f;
    line.parameters.endWidth = 4.0f;
    line.parameters.startColor.rgba = 0xFF3300FFu;
    line.parameters.endColor.rgba = 0x66FF0000u;
    line.parameters.numCornerVertices = 3;
    line.parameters.numCapVertices = 2;
    line.parameters.textureMode = 1;
    line.parameters.generateLightingData = true;
    line.worldSpace = false;
    line.loop = true;
    return line;
}

/// The five colours along a version 1 trail, bytes r, g, b, a in memory order.
struct StoredTrailColorsVersion1
{
    StoredPackedColor colors[5];

    static const char* GetTypeString() { return "DeprecatedColors"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
        for (int i = 0; i < 5; ++i)
            transfer.Transfer(colors[i], kNames[i]);
    }
};

/// A TrailRenderer's own fields at version 1: the widths and colours in the trail, no settings record.
struct StoredTrailRendererVersion1
{
    float time = 5.0f;
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    StoredTrailColorsVersion1 colors;
    float minVertexDistance = 0.1f;
    bool autodestruct = false;

    static const char* GetTypeString() { return "TrailRenderer"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(time, "m_Time");
        transfer.Transfer(startWidth, "m_StartWidth");
        transfer.Transfer(endWidth, "m_EndWidth");
        transfer.Transfer(colors, "m_Colors");
        transfer.Transfer(minVertexDistance, "m_MinVertexDistance");
        transfer.Transfer(autodestruct, "m_Autodestruct");
    }
};
