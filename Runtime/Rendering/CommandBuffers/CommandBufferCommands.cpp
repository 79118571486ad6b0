/*
 * Finds where a command lies in a byte stream from its kind word alone, since no length is stored
 * with it. A table gives the fixed payload size per kind, a switch gives the alignment, and for
 * four kinds a count inside the payload gives the length of a variable tail. The reader checks
 * each span against the used length before it touches the bytes, and yields an endOffset that can
 * be passed back as the next offset. Nothing is kept between calls.
 */
#include "Runtime/Rendering/CommandBuffers/CommandBufferCommands.h"

#include <cstddef>
#include <cstring>

namespace
{
// Fixed payload bytes per kind, unrounded; kind 15 has none.
constexpr uint32_t kRecordPayloadSizes[kRenderCommandKindCount] = {
    sizeof(RenderCommandDrawRenderer),
    sizeof(RenderCommandDrawMesh),
    sizeof(RenderCommandDrawProcedural),
    sizeof(RenderCommandDrawProceduralIndirect),
    sizeof(RenderCommandDrawMeshInstanced),
    sizeof(RenderCommandDrawMeshInstancedIndirect),
    sizeof(RenderCommandSetComputeValueParam),
    sizeof(RenderCommandSetComputeTextureParam),
    sizeof(RenderCommandSetComputeBufferParam),
    sizeof(RenderCommandDispatchCompute),
    sizeof(RenderCommandCopyCounterValue),
    sizeof(RenderCommandSetRenderTargetSingle),
    sizeof(RenderCommandSetRenderTargetMultiple),
    sizeof(RenderCommandSetRandomWriteTargetTexture),
    sizeof(RenderCommandSetRandomWriteTargetBuffer),
    0,
    sizeof(RenderCommandSetViewport),
    sizeof(RenderCommandCopyTexture),
    sizeof(RenderCommandBlit),
    sizeof(RenderCommandClearRenderTarget),
    sizeof(RenderCommandGetTemporaryRT),
    sizeof(RenderCommandReleaseTemporaryRT),
    sizeof(RenderCommandSetGlobalFloat),
    sizeof(RenderCommandSetGlobalVector),
    sizeof(RenderCommandSetGlobalMatrix),
    sizeof(RenderCommandSetGlobalTexture),
    sizeof(RenderCommandSetGlobalBuffer),
    sizeof(RenderCommandSetGlobalArray),
    sizeof(RenderCommandSetGlobalArray),
    sizeof(RenderCommandSetGlobalArray),
    sizeof(RenderCommandSetShaderKeyword),
    sizeof(RenderCommandSetViewProjectionMatrices),
    sizeof(RenderCommandSetGlobalDepthBias),
    sizeof(RenderCommandSetShadowSamplingMode),
    sizeof(RenderCommandIssuePluginEvent),
    sizeof(RenderCommandReserved),
    sizeof(RenderCommandReserved),
    sizeof(RenderCommandIssuePluginEventAndData),
    sizeof(RenderCommandIssuePluginCustomBlit),
    sizeof(RenderCommandIssuePluginCustomTextureUpdate),
};

// Guards the size table, which is indexed directly by kind, so it has to pass before any lookup
// there.
bool IsKnownRenderCommandKind(int32_t kind)
{
    return kind >= 0 && kind < kRenderCommandKindCount;
}

// Bytes of the variable tail that follows the fixed payload; -1 when its count is negative.
int64_t RecordTailBytes(int32_t kind, const uint8_t* payload)
{
    int32_t count = 0;
    switch (kind)
    {
    case kRenderCommandSetComputeValueParam:
        std::memcpy(&count, payload + offsetof(RenderCommandSetComputeValueParam, byteCount), sizeof(count));
        return count < 0 ? -1 : static_cast<int64_t>(count);
    case kRenderCommandSetGlobalFloatArray:
    case kRenderCommandSetGlobalVectorArray:
    case kRenderCommandSetGlobalMatrixArray:
    {
        std::memcpy(&count, payload + offsetof(RenderCommandSetGlobalArray, count), sizeof(count));
        if (count < 0)
            return -1;
        // Widened before multiplying: the largest count times 64 overflows 32 bits but fits in 64.
        // Three vectors give 48.
        const int64_t element = kind == kRenderCommandSetGlobalFloatArray ? 4 : kind == kRenderCommandSetGlobalVectorArray ? 16 : 64;
        return static_cast<int64_t>(count) * element;
    }
    default:
        return 0;
    }
}
}

uint32_t GetRenderCommandPayloadAlignment(int32_t kind)
{
    switch (kind)
    {
    // This kind and the next hold 64-bit buffer IDs rather than pointers, and need 8 just the
    // same.
    case kRenderCommandCopyCounterValue:
    case kRenderCommandSetRandomWriteTargetBuffer:
    case kRenderCommandIssuePluginEvent:
    case kRenderCommandReserved35:
    case kRenderCommandReserved36:
    case kRenderCommandIssuePluginEventAndData:
    case kRenderCommandIssuePluginCustomBlit:
    case kRenderCommandIssuePluginCustomTextureUpdate:
        return 8;
    default:
        return 4;
    }
}

uint32_t GetRenderCommandFixedPayloadSize(int32_t kind)
{
    return IsKnownRenderCommandKind(kind) ? kRecordPayloadSizes[kind] : 0;
}

RenderCommandReadResult ReadRenderCommandLocation(const uint8_t* stream, uint64_t used, uint64_t offset,
    RenderCommandLocation& location)
{
    // After a failure only the fields reached so far are set. A cut-off kind word leaves kind at
    // 0, which is also a real kind, so check the result first.
    location = RenderCommandLocation();
    // A byte tail can end anywhere: an end at 21 puts the next kind at 24.
    const uint64_t kindOffset = AlignCommandOffset(offset, 4);
    if (stream == nullptr || kindOffset >= used)
        return kRenderCommandReadEnd;
    if (used - kindOffset < sizeof(int32_t))
        return kRenderCommandReadTruncated;
    int32_t kind = 0;
    std::memcpy(&kind, stream + kindOffset, sizeof(kind));
    location.kind = kind;
    if (!IsKnownRenderCommandKind(kind))
        return kRenderCommandReadUnknownKind;

    const uint32_t alignment = GetRenderCommandPayloadAlignment(kind);
    const uint64_t fixedSize = kRecordPayloadSizes[kind];
    const uint64_t payloadOffset = AlignCommandOffset(kindOffset + sizeof(int32_t), alignment);
    location.payloadOffset = payloadOffset;
    // The first test keeps the subtraction from wrapping: a kind 34 at offset 0 with 4 bytes used
    // has its payload at 8.
    if (payloadOffset > used || used - payloadOffset < fixedSize)
        return kRenderCommandReadTruncated;
    const int64_t tail = RecordTailBytes(kind, stream + payloadOffset);
    // The fixed part is known to fit by now, so the right side cannot wrap.
    if (tail < 0 || static_cast<uint64_t>(tail) > used - payloadOffset - fixedSize)
        return kRenderCommandReadTruncated;
    // Five bytes for kind 6 at offset 0: payload at 4, size 12 + 5 = 17, end 21.
    location.payloadSize = fixedSize + static_cast<uint64_t>(tail);
    // A tail is byte-aligned; the fixed payload alone is rounded to its alignment.
    location.endOffset = tail > 0 ? payloadOffset + location.payloadSize
                                  : AlignCommandOffset(payloadOffset + fixedSize, alignment);
    // Rounding must not carry the end past the stream; at used, the next read reports the end.
    if (location.endOffset > used)
        location.endOffset = used;
    return kRenderCommandReadOk;
}
