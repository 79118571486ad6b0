#include "Runtime/Rendering/Renderers/LineParameters.h"

#include <algorithm>
#include <new>

#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/MathTypes/AnimationCurveTransfer.h"
#include "Runtime/Serialization/MathTypes/GradientTransfer.h"
#include "Runtime/Serialization/SwapEndianBytes.h"
#include "Runtime/Serialization/TransferInstantiation.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
constexpr int32_t kLineParametersVersion = 2;

// A colour of version 1 data: "ColorRGBA" holding one packed "rgba" word, r in the lowest byte.
// The word is a basic value, so a stream of the other byte order swaps it before it is unpacked.
struct StoredColor32
{
    ColorRGBA32 color;

    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        uint32_t packed = color.ToPacked();
        transfer.Transfer(packed, "rgba");
        color = ColorRGBA32::FromPacked(packed);
    }
};

// The colours of a version 1 trail: "m_Color[0]" … "m_Color[4]", each a packed "rgba" word whose
// bytes are r, g, b, a in memory order in either byte order: a swapped stream's word is swapped back.
struct StoredDeprecatedColors
{
    static constexpr int kCount = 5;
    ColorRGBA32 colors[kCount];

    static const char* GetTypeString() { return "DeprecatedColors"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    void Transfer(TypeCheckedReadTransfer& transfer)
    {
        static const char* const kNames[kCount] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
        for (int i = 0; i < kCount; ++i)
        {
            StoredColor32 stored{colors[i]};
            transfer.Transfer(stored, kNames[i]);
            uint32_t packed = stored.color.ToPacked();
            if (transfer.DidReadLastField() && transfer.HasOption(kTransferSwapByteOrder))
                SwapEndianBytes(packed);
            colors[i] = ColorRGBA32::FromPacked(packed);
        }
    }
};

ColorRGBAf ToColorRGBAf(const ColorRGBA32& c)
{
    return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}
} // namespace

LineParameters::LineParameters(MemLabelIdentifier label) : m_MemLabel(label)
{
    widthCurve.AddKey(Keyframe<float>(0.0f, 1.0f));
    // The gradient starts white and opaque: two colour and two alpha keys at 0 and 1.
}

LineParameters::LineParameters(const LineParameters& source)
    : m_MemLabel(source.m_MemLabel),
      widthMultiplier(source.widthMultiplier),
      // The curve's copy takes its key array's label and exactly its keys: no block for none.
      widthCurve(source.widthCurve),
      colorGradient(source.colorGradient),
      numCornerVertices(source.numCornerVertices),
      numCapVertices(source.numCapVertices),
      alignment(source.alignment),
      textureMode(source.textureMode),
      generateLightingData(source.generateLightingData)
{
}

LineParameters* LineParameters::Create(MemLabelIdentifier label)
{
    return new (AllocateMemory(sizeof(LineParameters), 16, label)) LineParameters(label);
}

LineParameters* LineParameters::CreateCopy(const LineParameters& source)
{
    return new (AllocateMemory(sizeof(LineParameters), 16, source.m_MemLabel)) LineParameters(source);
}

void LineParameters::Release()
{
    // The job that drops the last reference may run on a worker: acquire so that the main
    // thread's writes before its own release are seen by the destruction here.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabelIdentifier label = m_MemLabel;
    this->~LineParameters();
    FreeMemory(this, label);
}

LineParameters& MakeLineParametersUnique(LineParameters*& slot)
{
    // A plain read: only the holder that sees the count 1 writes, and nobody else holds it then.
    if (slot->m_RefCount.load(std::memory_order_acquire) == 1)
        return *slot;
    LineParameters* copy = LineParameters::CreateCopy(*slot);
    slot->Release();
    slot = copy;
    return *copy;
}

void LineParameters::Validate(LineParameters*& slot)
{
    LineParameters& parameters = MakeLineParametersUnique(slot);
    // Written so that a NaN fails the comparison and becomes 0.
    parameters.widthMultiplier = parameters.widthMultiplier > 0.0f ? parameters.widthMultiplier : 0.0f;
    parameters.numCornerVertices = std::clamp(parameters.numCornerVertices, 0, kMaxRoundingVertices);
    parameters.numCapVertices = std::clamp(parameters.numCapVertices, 0, kMaxRoundingVertices);
    // Workers evaluate the gradient over its counted keys: never more than its slots.
    parameters.colorGradient.ClampKeyCounts();
}

template<class TransferFunction>
void LineParameters::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
    {
        // No field refers to an object.
        return;
    }
    else
    {
        transfer.SetVersion(kLineParametersVersion);
        transfer.Transfer(widthMultiplier, "widthMultiplier");
        transfer.Transfer(widthCurve, "widthCurve");
        transfer.Transfer(colorGradient, "colorGradient");
        transfer.Transfer(numCornerVertices, "numCornerVertices");
        transfer.Transfer(numCapVertices, "numCapVertices");
        transfer.Transfer(alignment, "alignment");
        transfer.Transfer(textureMode, "textureMode");
        transfer.Transfer(generateLightingData, "generateLightingData");
        transfer.Align();
        if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
        {
            if (transfer.IsVersionAtMost(1))
                ConvertOldWidthsAndColors(transfer);
        }
    }
}

void LineParameters::ConvertOldWidthsAndColors(TypeCheckedReadTransfer& transfer)
{
    // A value the old data lacks is taken as the default line's: width 1, white and opaque.
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    transfer.Transfer(startWidth, "startWidth");
    transfer.Transfer(endWidth, "endWidth");
    SetOldWidths(startWidth, endWidth);

    StoredColor32 startColor{ColorRGBA32(255, 255, 255, 255)};
    StoredColor32 endColor{ColorRGBA32(255, 255, 255, 255)};
    transfer.Transfer(startColor, "m_StartColor");
    transfer.Transfer(endColor, "m_EndColor");
    const GradientColorKey colorKeys[2] = {{ToColorRGBAf(startColor.color), 0.0f}, {ToColorRGBAf(endColor.color), 1.0f}};
    const GradientAlphaKey alphaKeys[2] = {{startColor.color.a / 255.0f, 0.0f}, {endColor.color.a / 255.0f, 1.0f}};
    colorGradient.SetColorKeys(colorKeys, 2);
    colorGradient.SetAlphaKeys(alphaKeys, 2);
}

void LineParameters::ConvertOldTrailWidthsAndColors(TypeCheckedReadTransfer& transfer)
{
    // As for lines: what the old data lacks is the default's width 1, white and opaque.
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    transfer.Transfer(startWidth, "m_StartWidth");
    transfer.Transfer(endWidth, "m_EndWidth");
    SetOldWidths(startWidth, endWidth);

    StoredDeprecatedColors old;
    for (ColorRGBA32& color : old.colors)
        color = ColorRGBA32(255, 255, 255, 255);
    transfer.Transfer(old, "m_Colors");
    GradientColorKey colorKeys[StoredDeprecatedColors::kCount];
    GradientAlphaKey alphaKeys[StoredDeprecatedColors::kCount];
    for (int i = 0; i < StoredDeprecatedColors::kCount; ++i)
    {
        colorKeys[i] = {ToColorRGBAf(old.colors[i]), float(i) * 0.25f};
        alphaKeys[i] = {old.colors[i].a / 255.0f, float(i) * 0.25f};
    }
    colorGradient.SetColorKeys(colorKeys, StoredDeprecatedColors::kCount);
    colorGradient.SetAlphaKeys(alphaKeys, StoredDeprecatedColors::kCount);
}

void LineParameters::SetOldWidths(float startWidth, float endWidth)
{
    widthCurve.RemoveKeys(0, widthCurve.GetKeyCount());
    // The wider end becomes the multiplier when above 1, so that the curve stays within 0..1.
    const float widest = endWidth > startWidth ? endWidth : startWidth;
    widthMultiplier = widest > 1.0f ? widest : 1.0f;
    widthCurve.AddKey(Keyframe<float>(0.0f, startWidth / widthMultiplier));
    widthCurve.AddKey(Keyframe<float>(1.0f, endWidth / widthMultiplier));
}

QUELT_INSTANTIATE_STREAM_TRANSFERS(LineParameters)
QUELT_INSTANTIATE_TRANSFER_FOR_KIND(LineParameters, TypeTreeBuildTransfer)
QUELT_INSTANTIATE_TRANSFER_FOR_KIND(LineParameters, TypeCheckedReadTransfer)

int64_t ComputeLineVertexCount(int64_t pointCount, bool loop, const LineParameters& parameters)
{
    const int64_t corners = std::max<int64_t>(parameters.numCornerVertices, 0);
    if (loop)
        return 2 * (pointCount + 1) + 2 * corners * pointCount;
    int64_t count = 2 * pointCount + 2 * corners * (pointCount - 2);
    if (parameters.numCapVertices > 0)
        count += 4 * int64_t(parameters.numCapVertices) + 8;
    return count;
}
