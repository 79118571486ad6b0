// The recording operations: each appends one command to the stream and enters the objects it
// names into the reference tables. The stream space is reserved first, so a command whose space
// cannot be obtained leaves the tables as they were.
#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
// Objects are recorded by instance ID, not by pointer, so the stream and the tables hold no
// reference to them. A null object records 0, and the table helpers still give it an entry of its
// own.
int32_t RecordInstanceID(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// Keeps sub-mesh and pass indices in 16 bits: -32768 to 32767 come through unchanged, -1 included.
// Procedural draws and Blit do not go through here and store the pass at full width.
int16_t RecordShort(int32_t value)
{
    return static_cast<int16_t>(value);
}

// Taking the array by reference fixes its length at 16 and makes sizeof(out) the whole 64 bytes;
// with a plain pointer parameter it would be the size of a pointer.
void RecordMatrix(float (&out)[16], const Matrix4x4f& matrix)
{
    std::memcpy(out, matrix.m_Data, sizeof(out));
}

}

// Appends a command with a fixed-size payload and returns the payload for the caller to fill, or
// null when no stream space could be had. The pointer leads into the stream's own storage, so fill
// it before appending another command, which may need to grow that storage. Adding to the
// reference tables in between is fine, because they are separate containers.
template<typename Payload>
Payload* RenderingCommandBuffer::AppendPayload(int32_t kind)
{
    // The payload space is zeroed and aligned for its kind; the struct is trivially copyable.
    uint8_t* bytes = AppendCommand(kind, sizeof(Payload), GetRenderCommandPayloadAlignment(kind));
    // The empty parentheses value-initialise the struct, so fields a recorder leaves alone, such
    // as the refs of unused colour slots, have a defined value instead of whatever the storage
    // held.
    return bytes != nullptr ? new (bytes) Payload() : nullptr;
}

// Appends a command followed directly by a run of values whose length is known only at the call,
// for global arrays and compute values. Returns null if the whole does not fit.
template<typename Payload>
Payload* RenderingCommandBuffer::AppendPayloadWithTail(int32_t kind, const void* tail, uint64_t tailBytes)
{
    // The whole command is reserved before any of it is written, so that a refused tail leaves no
    // command without its values behind. These payloads are 4-aligned: the payload follows the kind.
    const uint64_t kindOffset = AlignCommandOffset(m_Stream.GetUsed(), 4);
    // With 10 bytes used, a 12-byte payload and a 6-byte tail, the kind goes to 12, the payload to
    // 16 and the tail to 28, so 34 bytes are requested at once.
    if (!ReserveStream(kindOffset + sizeof(int32_t) + sizeof(Payload) + tailBytes))
        return nullptr;
    // This asks for part of the space reserved above, and so does AppendTail below. The stream
    // therefore has no need to grow between the two, and the payload pointer stays good while the
    // tail is written.
    Payload* payload = AppendPayload<Payload>(kind);
    // The zero check matters because callers pass a null tail together with a length of 0, and
    // memcpy must not be given a null pointer even for no bytes.
    if (payload != nullptr && tailBytes != 0)
        std::memcpy(AppendTail(tailBytes), tail, static_cast<size_t>(tailBytes));
    return payload;
}

// The common part of the three mesh draws: plain, instanced and instanced indirect. The caller
// appends the payload and sets its sheet index; this fills in the material, sub-mesh, pass and
// draw record.
template<typename Payload>
void RenderingCommandBuffer::RecordMeshDraw(Payload& payload, const Mesh* mesh, const Material* material,
    int32_t subMeshIndex, int32_t shaderPass, int32_t instanced)
{
    // Must come before the draw record is added, which stores this same index so that record and
    // command name one material entry.
    payload.materialRef = AddMaterialRef(material);
    payload.subMeshIndex = RecordShort(subMeshIndex);
    payload.shaderPass = RecordShort(shaderPass);
    // Renderer ID 0 marks a record made for a mesh; AddDrawRenderer does the reverse and leaves
    // the mesh ID 0.
    payload.drawRecord = AddDrawRecord(0, RecordInstanceID(mesh), payload.materialRef, instanced);
}

// The common part of the direct and indirect procedural draws. There is no mesh or renderer, so no
// draw record is added, and the matrix travels in the payload.
template<typename Payload>
void RenderingCommandBuffer::RecordProceduralDraw(Payload& payload, const Matrix4x4f& matrix, const Material* material,
    int32_t shaderPass, int32_t topology, const ShaderParameterSheet* properties)
{
    RecordMatrix(payload.matrix, matrix);
    payload.sheetIndex = AddPropertySheet(properties, 0, nullptr);
    payload.materialRef = AddMaterialRef(material);
    payload.shaderPass = shaderPass;
    payload.topology = topology;
}

// ---------------------------------------------------------------------------------------------
// Stream and tables

bool RenderingCommandBuffer::GrowStream(uint64_t end)
{
    // Both conditions count: Grow has to succeed and the resulting capacity has to reach the
    // requested end, since callers write up to that end without checking again.
    if (m_Stream.Grow(m_Stream.GetUsed(), end) && end <= m_Stream.GetCapacity())
        return true;
    // The one place where a failed stream growth is reported, with the buffer's name. The
    // recorders above it simply return when they get null, so the command is dropped and recording
    // can go on.
    ReportError(FormatString("CommandBuffer: out of memory recording %s", m_Name.c_str()).c_str());
    return false;
}

// Writes the kind at a 4-byte boundary and leaves the payload space behind it at the kind's own
// alignment. Returns the start of that space, or null with the stream's used size unchanged.
uint8_t* RenderingCommandBuffer::AppendCommand(int32_t kind, uint32_t payloadSize, uint32_t alignment)
{
    const uint64_t used = m_Stream.GetUsed();
    // The used size need not be a multiple of 4, because a tail may have any byte length, so the
    // kind is aligned first.
    const uint64_t kindOffset = AlignCommandOffset(used, 4);
    // With 24 bytes used and alignment 8, the kind takes 24 to 28, the payload starts at 32 and
    // bytes 28 to 32 are padding. With 20 used, the kind ends at 24 and the payload follows
    // without a gap.
    const uint64_t payloadOffset = AlignCommandOffset(kindOffset + sizeof(int32_t), alignment);
    // The payload size is rounded up as well: 20 bytes at alignment 8 take up 24, and the last 4
    // are zeroed below.
    const uint64_t end = payloadOffset + AlignCommandOffset(payloadSize, alignment);
    if (!ReserveStream(end))
        return nullptr;
    // Fetched only after the reservation, because growing the stream can replace its storage and
    // leave an earlier pointer dangling.
    uint8_t* data = m_Stream.GetData();
    // Padding is written as zero so that equal recordings give equal bytes; the payload is written
    // once, by the caller (AppendPayload value-initialises it).
    std::memset(data + used, 0, static_cast<size_t>(payloadOffset - used));
    // The zeroing above runs from the old end up to the payload and so covers the kind's own four
    // bytes; the kind has to be written after it.
    std::memcpy(data + kindOffset, &kind, sizeof(kind));
    std::memset(data + payloadOffset + payloadSize, 0, static_cast<size_t>(end - payloadOffset - payloadSize));
    // The used size moves last, once kind and padding are in place. The payload bytes counted here
    // are still unwritten until the caller fills them.
    m_Stream.SetUsed(end);
    return data + payloadOffset;
}

// Extends the stream by raw bytes straight after the last command, without alignment or zeroing.
// The caller has to fill all of them; the next AppendCommand restores the alignment.
uint8_t* RenderingCommandBuffer::AppendTail(uint64_t byteCount)
{
    const uint64_t used = m_Stream.GetUsed();
    // The first test keeps the sum from wrapping: with 100 bytes used, a byteCount of UINT64_MAX -
    // 50 would add up to 49 and pass for a tiny request.
    if (byteCount > UINT64_MAX - used || !ReserveStream(used + byteCount))
        return nullptr;
    m_Stream.SetUsed(used + byteCount);
    // Uses the size from before the update, so the result is the start of the tail and not its
    // end.
    return m_Stream.GetData() + used;
}

// Returns the index of the new entry, 0 for the first. Entries are not merged: the same ID
// recorded twice gets two indices, and an ID of 0 takes an entry too, so the returned index lies
// inside the table.
int32_t RenderingCommandBuffer::AddTextureRef(int32_t instanceID)
{
    m_TextureRefs.push_back(instanceID);
    return static_cast<int32_t>(m_TextureRefs.size()) - 1;
}

int32_t RenderingCommandBuffer::AddMaterialRef(const Material* material)
{
    m_MaterialRefs.push_back(RecordInstanceID(material));
    return static_cast<int32_t>(m_MaterialRefs.size()) - 1;
}

// Targets have a table apart from textures, so an index is only meaningful for the table it came
// from. Blit uses both: its source is a texture ref and its destination a target ref.
int32_t RenderingCommandBuffer::AddTargetRef(int32_t instanceID)
{
    m_TargetRefs.push_back(instanceID);
    return static_cast<int32_t>(m_TargetRefs.size()) - 1;
}

// Describes one renderer or mesh draw outside the stream, and the command keeps only the returned
// index. The callers here set either the renderer ID or the mesh ID and pass 0 for the other.
int32_t RenderingCommandBuffer::AddDrawRecord(int32_t rendererInstanceID, int32_t meshInstanceID,
    int32_t materialRef, int32_t instanced)
{
    m_DrawRecords.push_back(CommandBufferDrawRecord{rendererInstanceID, meshInstanceID, materialRef, instanced});
    return static_cast<int32_t>(m_DrawRecords.size()) - 1;
}

// Makes the buffer's own sheet from the caller's, optionally with instance matrices added, and
// returns its index in m_PropertySheets. The sheet is built in place in a block from
// AllocateMemory, so releasing it takes an explicit destructor call and then freeing the block,
// not a plain delete.
int32_t RenderingCommandBuffer::CopyPropertySheet(const ShaderParameterSheet& properties, int32_t extraMatrices,
    const Matrix4x4f* matrices)
{
    void* block = AllocateMemory(sizeof(ShaderParameterSheet), alignof(ShaderParameterSheet), m_MemLabel);
    // An index of -1 stands for no sheet; GetSheet answers null for it at playback.
    if (block == nullptr)
        return -1;
    ShaderParameterSheet* sheet = new (block) ShaderParameterSheet(m_MemLabel, properties);
    if (extraMatrices > 0 && matrices != nullptr)
    {
        // A matrix is 16 floats, 64 bytes, so 3 matrices reserve 192 bytes. The count is capped at
        // kMaxShaderParamArraySize so that a huge count does not reserve a huge block.
        const uint32_t matrixBytes = static_cast<uint32_t>(std::min(extraMatrices, kMaxShaderParamArraySize)) * 64u;
        // Room for one more property is enough, because all the matrices go in as a single array
        // property; both reservations come before the add so that it finds its space ready.
        sheet->Reserve(static_cast<uint32_t>(sheet->GetCount()) + 1);
        sheet->ReserveValueBytes(sheet->GetValueByteSize() + matrixBytes);
        sheet->AddArrayProperty(GetInstancingPropertyNames().m_ObjectToWorldArray, kShaderParamMatrix, matrices,
            static_cast<uint64_t>(extraMatrices));
    }
    // From here the table holds the only pointer to the sheet, and the commands refer to it by
    // position. Removing or reordering entries would break indices already recorded.
    m_PropertySheets.push_back(sheet);
    return static_cast<int32_t>(m_PropertySheets.size()) - 1;
}

// Shared by the float, vector and matrix array setters, which differ only in kind and element
// size: 4, 16 or 64 bytes.
void RenderingCommandBuffer::AppendGlobalArray(int32_t kind, int32_t nameID, const void* values, int32_t count,
    uint32_t elementSize)
{
    // Null values or a count of zero or less become an empty array. The command is still recorded,
    // with count 0 and no tail.
    const int32_t recorded = values != nullptr && count > 0 ? count : 0;
    // The count is widened before the multiplication: 100,000,000 matrices of 64 bytes are
    // 6,400,000,000 bytes, which would wrap in 32 bits and reserve too little.
    auto* payload = AppendPayloadWithTail<RenderCommandSetGlobalArray>(kind, values, static_cast<uint64_t>(recorded) * elementSize);
    if (payload == nullptr)
        return;
    payload->nameID = nameID;
    // Stores the adjusted count, not the argument, because the payload has no other record of how
    // long its tail is. A mismatch would make a reader take the wrong bytes for the next command.
    payload->count = recorded;
}

// ---------------------------------------------------------------------------------------------
// Draws

void RenderingCommandBuffer::AddDrawRenderer(Renderer* renderer, Material* material, int32_t subMeshIndex,
    int32_t shaderPass)
{
    auto* payload = AppendPayload<RenderCommandDrawRenderer>(kRenderCommandDrawRenderer);
    if (payload == nullptr)
        return;
    payload->materialRef = AddMaterialRef(material);
    payload->subMeshIndex = RecordShort(subMeshIndex);
    payload->shaderPass = RecordShort(shaderPass);
    // Mesh ID 0 and instanced 0 mark this as a renderer draw. The command carries no matrix and no
    // property sheet.
    payload->drawRecord = AddDrawRecord(RecordInstanceID(renderer), 0, payload->materialRef, 0);
}

void RenderingCommandBuffer::AddDrawMesh(const Matrix4x4f& matrix, Mesh* mesh, Material* material,
    int32_t subMeshIndex, int32_t shaderPass, const ShaderParameterSheet* properties)
{
    auto* payload = AppendPayload<RenderCommandDrawMesh>(kRenderCommandDrawMesh);
    if (payload == nullptr)
        return;
    RecordMatrix(payload->matrix, matrix);
    // The sheet index is set here and not in RecordMeshDraw because the instanced variant has to
    // pass its matrices along at this step.
    payload->sheetIndex = AddPropertySheet(properties, 0, nullptr);
    RecordMeshDraw(*payload, mesh, material, subMeshIndex, shaderPass, 0);
}

void RenderingCommandBuffer::AddDrawProcedural(const Matrix4x4f& matrix, Material* material, int32_t shaderPass,
    int32_t topology, int32_t vertexCount, int32_t instanceCount, const ShaderParameterSheet* properties)
{
    auto* payload = AppendPayload<RenderCommandDrawProcedural>(kRenderCommandDrawProcedural);
    if (payload == nullptr)
        return;
    RecordProceduralDraw(*payload, matrix, material, shaderPass, topology, properties);
    payload->vertexCount = vertexCount;
    payload->instanceCount = instanceCount;
}

void RenderingCommandBuffer::DrawProceduralIndirect(const Matrix4x4f& matrix, Material* material,
    int32_t shaderPass, int32_t topology, ComputeBufferID argsBufferID, int32_t argsOffset,
    const ShaderParameterSheet* properties)
{
    auto* payload = AppendPayload<RenderCommandDrawProceduralIndirect>(kRenderCommandDrawProceduralIndirect);
    if (payload == nullptr)
        return;
    RecordProceduralDraw(*payload, matrix, material, shaderPass, topology, properties);
    // The vertex and instance counts are absent from this command; it names the buffer and the
    // offset for the arguments instead.
    payload->argsBufferID = argsBufferID;
    payload->argsOffset = argsOffset;
}

// The instance matrices are not written to the stream. They are handed over with the property
// sheet, and the payload refers to them only through sheetIndex.
void RenderingCommandBuffer::AddDrawMeshInstanced(Mesh* mesh, int32_t subMeshIndex, Material* material,
    int32_t shaderPass, const Matrix4x4f* matrices, int32_t count, const ShaderParameterSheet* properties)
{
    auto* payload = AppendPayload<RenderCommandDrawMeshInstanced>(kRenderCommandDrawMeshInstanced);
    if (payload == nullptr)
        return;
    payload->sheetIndex = AddPropertySheet(properties, count, matrices);
    RecordMeshDraw(*payload, mesh, material, subMeshIndex, shaderPass, 1);
}

void RenderingCommandBuffer::DrawMeshInstancedIndirect(Mesh* mesh, int32_t subMeshIndex, Material* material,
    int32_t shaderPass, ComputeBufferID argsBufferID, int32_t argsOffset, const ShaderParameterSheet* properties)
{
    auto* payload = AppendPayload<RenderCommandDrawMeshInstancedIndirect>(kRenderCommandDrawMeshInstancedIndirect);
    if (payload == nullptr)
        return;
    payload->sheetIndex = AddPropertySheet(properties, 0, nullptr);
    // Passes instanced as 0 although the draw is an instanced one: the flag is 1 only for
    // AddDrawMeshInstanced, which brings its own matrices.
    RecordMeshDraw(*payload, mesh, material, subMeshIndex, shaderPass, 0);
    payload->argsBufferID = argsBufferID;
    payload->argsOffset = argsOffset;
}

// ---------------------------------------------------------------------------------------------
// Compute

void RenderingCommandBuffer::SetComputeValueParam(int32_t computeShaderInstanceID, int32_t nameID,
    int32_t byteCount, const void* bytes)
{
    // A null pointer or a length of zero or less is recorded as an empty value. Lengths that are
    // not a multiple of 4 are allowed; the padding comes with the next command.
    const int32_t recorded = bytes != nullptr && byteCount > 0 ? byteCount : 0;
    auto* payload = AppendPayloadWithTail<RenderCommandSetComputeValueParam>(kRenderCommandSetComputeValueParam, bytes,
        static_cast<uint64_t>(recorded));
    if (payload == nullptr)
        return;
    payload->computeShaderInstanceID = computeShaderInstanceID;
    payload->nameID = nameID;
    payload->byteCount = recorded;
}

void RenderingCommandBuffer::SetComputeTextureParam(int32_t computeShaderInstanceID, int32_t kernelIndex,
    int32_t nameID, const RenderTargetIdentifier& target)
{
    // The target's instance ID goes into the payload itself, without an entry in the texture or
    // target table, so GetTexture and GetTarget play no part in looking it up.
    auto* payload = AppendPayload<RenderCommandSetComputeTextureParam>(kRenderCommandSetComputeTextureParam);
    if (payload == nullptr)
        return;
    *payload = RenderCommandSetComputeTextureParam{computeShaderInstanceID, kernelIndex, nameID, target.instanceID,
        target.type, target.nameID};
}

void RenderingCommandBuffer::SetComputeBufferParam(int32_t computeShaderInstanceID, int32_t kernelIndex,
    int32_t nameID, ComputeBufferID bufferID)
{
    auto* payload = AppendPayload<RenderCommandSetComputeBufferParam>(kRenderCommandSetComputeBufferParam);
    if (payload == nullptr)
        return;
    *payload = RenderCommandSetComputeBufferParam{computeShaderInstanceID, kernelIndex, nameID, bufferID};
}

// Shares its kind and payload with DispatchComputeIndirect. This one fills the group counts and
// leaves buffer and offset 0; the indirect one does the opposite.
void RenderingCommandBuffer::DispatchCompute(int32_t computeShaderInstanceID, int32_t kernelIndex,
    int32_t threadGroupsX, int32_t threadGroupsY, int32_t threadGroupsZ)
{
    auto* payload = AppendPayload<RenderCommandDispatchCompute>(kRenderCommandDispatchCompute);
    if (payload == nullptr)
        return;
    *payload = RenderCommandDispatchCompute{computeShaderInstanceID, kernelIndex, threadGroupsX, threadGroupsY,
        threadGroupsZ, 0, 0};
}

void RenderingCommandBuffer::DispatchComputeIndirect(int32_t computeShaderInstanceID, int32_t kernelIndex,
    ComputeBufferID argsBufferID, int32_t argsOffset)
{
    auto* payload = AppendPayload<RenderCommandDispatchCompute>(kRenderCommandDispatchCompute);
    if (payload == nullptr)
        return;
    *payload = RenderCommandDispatchCompute{computeShaderInstanceID, kernelIndex, 0, 0, 0, argsBufferID, argsOffset};
}

void RenderingCommandBuffer::CopyCounterValue(ComputeBufferID source, ComputeBufferID destination,
    uint32_t destinationOffsetBytes)
{
    auto* payload = AppendPayload<RenderCommandCopyCounterValue>(kRenderCommandCopyCounterValue);
    if (payload == nullptr)
        return;
    payload->sourceBufferID = source;
    payload->destinationBufferID = destination;
    payload->destinationOffsetBytes = destinationOffsetBytes;
}

// ---------------------------------------------------------------------------------------------
// Targets

void RenderingCommandBuffer::SetRenderTarget_Single(const RenderTargetIdentifier& target, int32_t mipLevel,
    int32_t cubemapFace, int32_t depthSlice)
{
    auto* payload = AppendPayload<RenderCommandSetRenderTargetSingle>(kRenderCommandSetRenderTargetSingle);
    if (payload == nullptr)
        return;
    payload->targetRef = AddTargetRef(target.instanceID);
    payload->type = target.type;
    payload->nameID = target.nameID;
    payload->mipLevel = mipLevel;
    payload->cubemapFace = cubemapFace;
    payload->depthSlice = depthSlice;
}

void RenderingCommandBuffer::SetRenderTarget_Multiple(int32_t colorCount, const RenderTargetIdentifier* colors,
    const RenderTargetIdentifier& depth, int32_t mipLevel, int32_t cubemapFace, int32_t depthSlice)
{
    // Limits the count to the slots the payload has, and to 0 when there is no array, so the loop
    // never reads beyond the colours given or writes past the last slot. A count of -2 also
    // becomes 0.
    const int32_t count = colors != nullptr ? std::clamp(colorCount, 0, kRenderCommandMaxColorTargets) : 0;
    auto* payload = AppendPayload<RenderCommandSetRenderTargetMultiple>(kRenderCommandSetRenderTargetMultiple);
    if (payload == nullptr)
        return;
    payload->colorCount = count;
    // Goes over all slots, not just the used ones, so that the unused ones get their marker. With
    // count 2, slots 0 and 1 get target entries and the rest only a name ID of -1.
    for (int32_t slot = 0; slot < kRenderCommandMaxColorTargets; ++slot)
    {
        if (slot < count)
        {
            payload->colorTargetRefs[slot] = AddTargetRef(colors[slot].instanceID);
            payload->colorTypes[slot] = colors[slot].type;
            payload->colorNameIDs[slot] = colors[slot].nameID;
        }
        else
        {
            payload->colorNameIDs[slot] = -1;
        }
    }
    // Depth gets its entry after the colours and regardless of their number, so a call without
    // colours still records a depth target.
    payload->depthTargetRef = AddTargetRef(depth.instanceID);
    payload->depthType = depth.type;
    payload->depthNameID = depth.nameID;
    payload->mipLevel = mipLevel;
    payload->cubemapFace = cubemapFace;
    payload->depthSlice = depthSlice;
}

void RenderingCommandBuffer::SetRandomWriteTarget_Texture(int32_t index, const RenderTargetIdentifier& target)
{
    auto* payload = AppendPayload<RenderCommandSetRandomWriteTargetTexture>(kRenderCommandSetRandomWriteTargetTexture);
    if (payload == nullptr)
        return;
    payload->index = index;
    payload->targetRef = AddTargetRef(target.instanceID);
}

void RenderingCommandBuffer::SetRandomWriteTarget_Buffer(int32_t index, ComputeBufferID buffer,
    bool preserveCounterValue)
{
    auto* payload = AppendPayload<RenderCommandSetRandomWriteTargetBuffer>(kRenderCommandSetRandomWriteTargetBuffer);
    if (payload == nullptr)
        return;
    payload->index = index;
    payload->preserveCounterValue = preserveCounterValue ? 1 : 0;
    payload->bufferID = buffer;
}

void RenderingCommandBuffer::ClearRandomWriteTargets()
{
    // This command is its kind alone, 4 bytes plus any padding before it. The result can be
    // ignored: there is nothing to fill in, and a failed growth has been reported already.
    AppendCommand(kRenderCommandClearRandomWriteTargets, 0, 4);
}

void RenderingCommandBuffer::SetViewport(const RectInt& rect)
{
    auto* payload = AppendPayload<RenderCommandSetViewport>(kRenderCommandSetViewport);
    if (payload == nullptr)
        return;
    *payload = RenderCommandSetViewport{rect.x, rect.y, rect.width, rect.height};
}

void RenderingCommandBuffer::CopyTexture_Internal(const RenderTargetIdentifier& source, int32_t sourceElement,
    int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight,
    const RenderTargetIdentifier& destination, int32_t destinationElement, int32_t destinationMip,
    int32_t destinationX, int32_t destinationY, int32_t mode)
{
    auto* payload = AppendPayload<RenderCommandCopyTexture>(kRenderCommandCopyTexture);
    if (payload == nullptr)
        return;
    // Source and destination both go into the texture table here, unlike Blit, whose destination
    // is a target ref. Playback has to look each one up in the matching table.
    payload->sourceRef = AddTextureRef(source.instanceID);
    payload->sourceType = source.type;
    payload->sourceNameID = source.nameID;
    payload->sourceElement = sourceElement;
    payload->sourceMip = sourceMip;
    payload->sourceX = sourceX;
    payload->sourceY = sourceY;
    payload->sourceWidth = sourceWidth;
    payload->sourceHeight = sourceHeight;
    payload->destinationRef = AddTextureRef(destination.instanceID);
    payload->destinationType = destination.type;
    payload->destinationNameID = destination.nameID;
    payload->destinationElement = destinationElement;
    payload->destinationMip = destinationMip;
    payload->destinationX = destinationX;
    payload->destinationY = destinationY;
    payload->copyMode = mode;
}

void RenderingCommandBuffer::Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
    Material* material, int32_t pass, const Vector2f& scale, const Vector2f& offset)
{
    auto* payload = AppendPayload<RenderCommandBlit>(kRenderCommandBlit);
    if (payload == nullptr)
        return;
    payload->sourceRef = AddTextureRef(source.instanceID);
    payload->sourceType = source.type;
    payload->sourceNameID = source.nameID;
    payload->destinationRef = AddTargetRef(destination.instanceID);
    payload->destinationType = destination.type;
    payload->destinationNameID = destination.nameID;
    // A blit without a material still gets an entry, holding ID 0, so the ref is a valid index and
    // does not by itself show that a material was given.
    payload->materialRef = AddMaterialRef(material);
    payload->shaderPass = pass;
    payload->scaleX = scale.x;
    payload->scaleY = scale.y;
    payload->offsetX = offset.x;
    payload->offsetY = offset.y;
}

void RenderingCommandBuffer::ClearRenderTarget(int32_t clearFlags, const ColorRGBAf& color, int32_t stencil,
    float depth)
{
    // The payload takes depth before stencil, while the parameters come the other way round; keep
    // this in mind when changing either list.
    auto* payload = AppendPayload<RenderCommandClearRenderTarget>(kRenderCommandClearRenderTarget);
    if (payload == nullptr)
        return;
    *payload = RenderCommandClearRenderTarget{{color.r, color.g, color.b, color.a}, clearFlags, depth, stencil};
}

// ---------------------------------------------------------------------------------------------
// Temporaries

void RenderingCommandBuffer::GetTemporaryRT(int32_t nameID, const RenderTextureDescriptorRecord& desc,
    int32_t filterMode)
{
    auto* payload = AppendPayload<RenderCommandGetTemporaryRT>(kRenderCommandGetTemporaryRT);
    if (payload == nullptr)
        return;
    payload->nameID = nameID;
    payload->descriptor = desc;
    payload->filterMode = filterMode;
    // The flag is 0 because the caller's descriptor is recorded as it came. The two variants below
    // build the descriptor themselves and set it to 1, using the same command kind.
    payload->vrUsageFromDevice = 0;
}

namespace
{
int32_t RecordTempRTFlags(int32_t readWrite, bool enableRandomWrite)
{
    int32_t flags = kRenderCommandTempRTBaseFlags;
    // Only a readWrite of 1 leaves the sRGB flag out. So 0 with random write enabled gives the
    // base, sRGB and random-write flags, and 1 without random write gives the base flags alone.
    if (readWrite != 1)
        flags |= kRenderCommandTempRTSRGBFlag;
    if (enableRandomWrite)
        flags |= kRenderCommandTempRTRandomWriteFlag;
    return flags;
}
}

void RenderingCommandBuffer::GetTemporaryRTByArgs(int32_t nameID, int32_t width, int32_t height,
    int32_t colorFormat, int32_t depthFormat, int32_t filterMode, int32_t readWrite, int32_t antiAliasing,
    bool enableRandomWrite, int32_t memorylessMode)
{
    auto* payload = AppendPayload<RenderCommandGetTemporaryRT>(kRenderCommandGetTemporaryRT);
    if (payload == nullptr)
        return;
    payload->nameID = nameID;
    // The fields are filled by position, so a change to the record's field order has to be
    // followed here and in GetTemporaryRTArray. The slice count is fixed at 1.
    payload->descriptor = RenderTextureDescriptorRecord{width, height, antiAliasing, 1, colorFormat, depthFormat, 2, 2,
        0, RecordTempRTFlags(readWrite, enableRandomWrite), memorylessMode};
    payload->filterMode = filterMode;
    payload->vrUsageFromDevice = 1;
}

void RenderingCommandBuffer::GetTemporaryRTArray(int32_t nameID, int32_t width, int32_t height, int32_t slices,
    int32_t colorFormat, int32_t depthFormat, int32_t filterMode, int32_t readWrite, int32_t antiAliasing,
    bool enableRandomWrite)
{
    auto* payload = AppendPayload<RenderCommandGetTemporaryRT>(kRenderCommandGetTemporaryRT);
    if (payload == nullptr)
        return;
    payload->nameID = nameID;
    // Differs from GetTemporaryRTByArgs in taking the slice count from the caller, in the 5 where
    // that one has 2, and in a memoryless mode fixed at 0.
    payload->descriptor = RenderTextureDescriptorRecord{width, height, antiAliasing, slices, colorFormat, depthFormat,
        5, 2, 0, RecordTempRTFlags(readWrite, enableRandomWrite), 0};
    payload->filterMode = filterMode;
    payload->vrUsageFromDevice = 1;
}

// The name ID is all that links this to the GetTemporaryRT command it belongs to, so both must be
// recorded with the same one.
void RenderingCommandBuffer::ReleaseTemporaryRT(int32_t nameID)
{
    auto* payload = AppendPayload<RenderCommandReleaseTemporaryRT>(kRenderCommandReleaseTemporaryRT);
    if (payload != nullptr)
        payload->nameID = nameID;
}

// ---------------------------------------------------------------------------------------------
// Globals

void RenderingCommandBuffer::SetGlobalFloat(int32_t nameID, float value)
{
    auto* payload = AppendPayload<RenderCommandSetGlobalFloat>(kRenderCommandSetGlobalFloat);
    if (payload != nullptr)
        *payload = RenderCommandSetGlobalFloat{nameID, value};
}

void RenderingCommandBuffer::SetGlobalVector(int32_t nameID, const Vector4f& value)
{
    auto* payload = AppendPayload<RenderCommandSetGlobalVector>(kRenderCommandSetGlobalVector);
    if (payload != nullptr)
        *payload = RenderCommandSetGlobalVector{nameID, {value.x, value.y, value.z, value.w}};
}

void RenderingCommandBuffer::SetGlobalMatrix(int32_t nameID, const Matrix4x4f& value)
{
    auto* payload = AppendPayload<RenderCommandSetGlobalMatrix>(kRenderCommandSetGlobalMatrix);
    if (payload == nullptr)
        return;
    payload->nameID = nameID;
    RecordMatrix(payload->value, value);
}

void RenderingCommandBuffer::SetGlobalTexture(int32_t nameID, const RenderTargetIdentifier& target)
{
    auto* payload = AppendPayload<RenderCommandSetGlobalTexture>(kRenderCommandSetGlobalTexture);
    if (payload == nullptr)
        return;
    // Two names are involved: nameID is the global being set, while targetNameID comes from the
    // identifier and helps to say which texture it gets.
    payload->nameID = nameID;
    payload->textureRef = AddTextureRef(target.instanceID);
    payload->type = target.type;
    payload->targetNameID = target.nameID;
}

void RenderingCommandBuffer::SetGlobalBuffer(int32_t nameID, ComputeBufferID bufferID)
{
    auto* payload = AppendPayload<RenderCommandSetGlobalBuffer>(kRenderCommandSetGlobalBuffer);
    if (payload != nullptr)
        *payload = RenderCommandSetGlobalBuffer{nameID, bufferID};
}

void RenderingCommandBuffer::SetGlobalFloatArray(int32_t nameID, const float* values, int32_t count)
{
    AppendGlobalArray(kRenderCommandSetGlobalFloatArray, nameID, values, count, sizeof(float));
}

void RenderingCommandBuffer::SetGlobalVectorArray(int32_t nameID, const Vector4f* values, int32_t count)
{
    // The element size is written out as four floats, so 3 vectors make a 48-byte tail. The values
    // are copied bytewise, which relies on Vector4f being exactly these four floats.
    AppendGlobalArray(kRenderCommandSetGlobalVectorArray, nameID, values, count, 4 * sizeof(float));
}

void RenderingCommandBuffer::SetGlobalMatrixArray(int32_t nameID, const Matrix4x4f* values, int32_t count)
{
    AppendGlobalArray(kRenderCommandSetGlobalMatrixArray, nameID, values, count, 16 * sizeof(float));
}

void RenderingCommandBuffer::SetShaderKeyword(int32_t keywordIndex, bool enable)
{
    auto* payload = AppendPayload<RenderCommandSetShaderKeyword>(kRenderCommandSetShaderKeyword);
    if (payload != nullptr)
        *payload = RenderCommandSetShaderKeyword{keywordIndex, enable ? 1 : 0};
}

void RenderingCommandBuffer::SetViewProjectionMatrices(const Matrix4x4f* view, const Matrix4x4f* projection)
{
    auto* payload = AppendPayload<RenderCommandSetViewProjectionMatrices>(kRenderCommandSetViewProjectionMatrices);
    if (payload == nullptr)
        return;
    // A missing matrix is recorded as identity, which keeps the payload bytes defined. The given
    // flags below let a reader tell it from an identity matrix that was passed on purpose.
    RecordMatrix(payload->projection, projection != nullptr ? *projection : Matrix4x4f::identity);
    RecordMatrix(payload->view, view != nullptr ? *view : Matrix4x4f::identity);
    payload->projectionGiven = projection != nullptr ? 1 : 0;
    payload->viewGiven = view != nullptr ? 1 : 0;
}

void RenderingCommandBuffer::SetGlobalDepthBias(float bias, float slopeBias)
{
    auto* payload = AppendPayload<RenderCommandSetGlobalDepthBias>(kRenderCommandSetGlobalDepthBias);
    if (payload != nullptr)
        *payload = RenderCommandSetGlobalDepthBias{bias, slopeBias};
}

void RenderingCommandBuffer::SetShadowSamplingMode(const RenderTargetIdentifier& shadowmap, int32_t mode)
{
    auto* payload = AppendPayload<RenderCommandSetShadowSamplingMode>(kRenderCommandSetShadowSamplingMode);
    if (payload == nullptr)
        return;
    // Recording only notes the mode; the texture itself is not touched until the command runs.
    payload->textureRef = AddTextureRef(shadowmap.instanceID);
    payload->type = shadowmap.type;
    payload->nameID = shadowmap.nameID;
    payload->samplingMode = mode;
}

// ---------------------------------------------------------------------------------------------
// Plug-ins

void RenderingCommandBuffer::IssuePluginEventInternal(GfxPluginEventCallback callback, int32_t eventID)
{
    auto* payload = AppendPayload<RenderCommandIssuePluginEvent>(kRenderCommandIssuePluginEvent);
    if (payload == nullptr)
        return;
    // The function pointer is stored as it is, so the plug-in's code has to stay loaded for as
    // long as the buffer may be played.
    payload->callback = callback;
    payload->eventID = eventID;
}

void RenderingCommandBuffer::IssuePluginEventAndDataInternal(GfxPluginCallback callback, int32_t eventID, void* data)
{
    auto* payload = AppendPayload<RenderCommandIssuePluginEventAndData>(kRenderCommandIssuePluginEventAndData);
    if (payload == nullptr)
        return;
    payload->callback = callback;
    payload->eventID = eventID;
    // Only the pointer is recorded, not what it points to. The caller must keep that memory valid
    // until the last playback, and changes made to it before then are visible to the callback.
    payload->data = data;
}

void RenderingCommandBuffer::IssuePluginCustomBlitInternal(GfxPluginCallback callback, uint32_t command,
    const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination, uint32_t commandParam,
    uint32_t commandFlags)
{
    auto* payload = AppendPayload<RenderCommandIssuePluginCustomBlit>(kRenderCommandIssuePluginCustomBlit);
    if (payload == nullptr)
        return;
    payload->callback = callback;
    payload->command = command;
    payload->sourceType = source.type;
    payload->sourceNameID = source.nameID;
    // Both identifiers are stored whole in the payload, bypassing the reference tables, so these
    // IDs are instance IDs and not table indices.
    payload->sourceInstanceID = source.instanceID;
    payload->destinationType = destination.type;
    payload->destinationNameID = destination.nameID;
    payload->destinationInstanceID = destination.instanceID;
    payload->commandParam = commandParam;
    payload->commandFlags = commandFlags;
}

void RenderingCommandBuffer::IssuePluginCustomTextureUpdateInternal(GfxPluginCallback callback, Texture* texture,
    uint32_t userData)
{
    auto* payload = AppendPayload<RenderCommandIssuePluginCustomTextureUpdate>(kRenderCommandIssuePluginCustomTextureUpdate);
    if (payload == nullptr)
        return;
    payload->callback = callback;
    // Reads the texture ID while recording, whereas the other commands keep an instance ID to look
    // up later. The command therefore holds the ID the texture had at this moment, or 0 for no
    // texture.
    payload->textureID = texture != nullptr ? texture->GetTextureID() : 0;
    payload->userData = userData;
}
