// The draw commands of a command buffer: render nodes made from the draw records before the
// command loop, pass selection with its messages, the material keyword scope, and the six draws.
#include <cstddef>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/Batching/MeshBatching.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBufferExecution.h"
#include "Runtime/Rendering/Core/ProceduralDraws.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/PassInstancing.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"

namespace
{
// The transform type kinds 2 and 3 give their matrix, and the tolerance of kind 1's.
constexpr uint32_t kDrawProceduralTransformType = 1;
constexpr float kDrawScaleTolerance = 0.00001f;

// The invalid-pass message of each draw kind.
constexpr const char* kDrawInvalidPassMessages[] = {
    "RenderingCommandBuffer: invalid pass index %i in DrawRenderer",
    "RenderingCommandBuffer: invalid pass index %i in DrawMesh",
    "RenderingCommandBuffer: invalid pass index %i in DrawProcedural",
    "RenderingCommandBuffer: invalid pass index %i in DrawProceduralIndirect",
    "RenderingCommandBuffer: invalid pass index %i in DrawMeshInstanced",
    "RenderingCommandBuffer: invalid pass index %i in DrawMeshInstancedIndirect",
};

// Kinds 2 and 3 share their leading fields and the sheet index.
static_assert(offsetof(RenderCommandDrawProcedural, materialRef) == offsetof(RenderCommandDrawProceduralIndirect, materialRef));
// RunDrawCommand reads materialRef, shaderPass and sheetIndex of both kinds through
// RenderCommandDrawProcedural, so a layout change that moves one of them in a single record has to
// stop the build.
static_assert(offsetof(RenderCommandDrawProcedural, shaderPass) == offsetof(RenderCommandDrawProceduralIndirect, shaderPass));
static_assert(offsetof(RenderCommandDrawProcedural, sheetIndex) == offsetof(RenderCommandDrawProceduralIndirect, sheetIndex));

Matrix4x4f DrawMatrix(const float (&values)[16])
{
    Matrix4x4f matrix;
    // `values` is a reference to an array, so sizeof gives all 16 floats (64 bytes) and not the
    // size of a pointer. The floats are copied in recorded order, without transposing.
    std::memcpy(matrix.GetPtr(), values, sizeof(values));
    return matrix;
}

// The passes a draw runs: [first, end) of the shader's active sub-shader; empty after the
// invalid-pass message or without a shader.
struct DrawPassRange
{
    // Null only together with an empty range, so RunDrawCommand's test of first against end also
    // guards this pointer.
    const SubShader* subShader = nullptr;
    int32_t first = 0;
    int32_t end = 0;
};

// Turns the recorded pass index into a half-open range over the active sub-shader. With 3 passes,
// -1 gives [0, 3) and 2 gives [2, 3), while 3 or -2 logs an error and gives the empty [0, 0). A
// missing shader, parsed form or sub-shader also gives the empty range, but without a message.
DrawPassRange SelectDrawPasses(int32_t kind, Shader* shader, int32_t pass)
{
    DrawPassRange range;
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return range;
    const SubShader& subShader = parsed->GetActiveSubShader();
    const int32_t count = subShader.GetPassCount();
    if (pass == -1)
    {
        range.subShader = &subShader;
        range.end = count;
        return range;
    }
    if (pass < 0 || pass >= count)
    {
        // The message table is indexed by the command kind, so its order must follow the kind
        // values; a new draw kind needs its own entry there.
        LogOnce(FormatString(kDrawInvalidPassMessages[kind], pass), kLogModeError, 0);
        return range;
    }
    range.subShader = &subShader;
    range.first = pass;
    range.end = pass + 1;
    return range;
}

// The context's keywords with the material's ORed in (and the instancing keyword of kinds 4 and
// 5) for one draw; the words are put back as they were when the scope ends.
class DrawKeywordScope
{
public:
    // m_Keywords refers to the context's live words, so the changes below are seen by ApplyPass,
    // which gets the same context. m_Saved is a copy taken before the first change.
    DrawKeywordScope(GlobalShaderState& context, const MaterialSharedState& data, int32_t kind)
        : m_Keywords(context.GetKeywords()), m_Saved(context.GetKeywords())
    {
        for (int32_t word = 0; word < 4; ++word)
            m_Keywords.words[word] |= data.GetKeywordBits().words[word];
        // The two instanced kinds turn on different keywords: kind 4 draws from arrays in the
        // property sheet, kind 5 takes its arguments from a buffer. This has to happen before the
        // pass is applied.
        if (kind == kRenderCommandDrawMeshInstanced)
            m_Keywords.Enable(GetInstancingKeywordIndex());
        else if (kind == kRenderCommandDrawMeshInstancedIndirect)
            m_Keywords.Enable(GetProceduralInstancingKeywordIndex());
    }
    // Restoring the whole saved set, not clearing the added bits, keeps a keyword that was already
    // on in the context and is also on in the material.
    ~DrawKeywordScope() { m_Keywords = m_Saved; }
    // A copy would write the saved words back a second time when it ends, possibly over keywords
    // set since.
    DrawKeywordScope(const DrawKeywordScope&) = delete;
    DrawKeywordScope& operator=(const DrawKeywordScope&) = delete;

private:
    ShaderKeywordBits& m_Keywords;
    ShaderKeywordBits m_Saved;
};

// Nodes are reserved in one block, so a record that cannot be drawn still owns one in the queue.
// It is left without a cleanup callback, custom properties or materials, so nothing stale is found
// there later.
void ClearUnusedDrawNode(RenderNode& node)
{
    node.m_CleanupCallback = nullptr;
    node.m_RendererData.m_CustomProperties = nullptr;
    node.m_MaterialCount = 0;
}

}

// Reserves one queue node per draw record and fills m_DrawNodeIndices in parallel with the
// records, for RunDrawCommand to look up. With 10 nodes already queued and 3 records, the records
// own nodes 10, 11 and 12. An entry of -1 marks a record whose draw is skipped.
void RenderingCommandBufferExecution::BuildDrawNodes()
{
    const size_t recordCount = buffer.m_DrawRecords.size();
    // The entries start out uninitialized, so each path below has to write every one of them,
    // including the path where adding nodes fails.
    buffer.m_DrawNodeIndices.resize_uninitialized(recordCount);
    if (recordCount == 0)
        return;
    // Read before AddNodes, which raises the count; afterwards it would no longer be the index of
    // the first new node.
    const uint32_t firstNode = queue.GetNodeCount();
    if (queue.AddNodes(static_cast<uint32_t>(recordCount)) < 0)
    {
        for (size_t index = 0; index < recordCount; ++index)
            buffer.m_DrawNodeIndices[index] = -1;
        return;
    }
    PageAllocatorCursor& cursor = queue.GetPageCursor(0);
    const TypeRecord* rendererType = Renderer::GetClassTypeRecord();
    const TypeRecord* meshType = Mesh::GetClassTypeRecord();
    for (size_t index = 0; index < recordCount; ++index)
    {
        const CommandBufferDrawRecord& record = buffer.m_DrawRecords[index];
        const uint32_t node = firstNode + static_cast<uint32_t>(index);
        Material* material = GetMaterial(record.materialRef);
        int32_t result = -1;
        auto* renderer = static_cast<Renderer*>(ResolveReferenceOfClass(record.rendererInstanceID, rendererType));
        // The renderer has priority: the mesh is looked up only when the record's renderer ID
        // resolves to nothing.
        auto* mesh = renderer == nullptr ? static_cast<Mesh*>(ResolveReferenceOfClass(record.meshInstanceID, meshType)) : nullptr;
        if (renderer != nullptr && material != nullptr)
        {
            // RunDrawCommand later takes the world matrix and transform type from this node, so
            // the renderer's transform is brought up to date before it is flattened.
            renderer->UpdateTransformInfo();
            RenderNodeFlattenContext flatten;
            flatten.m_Renderer = renderer;
            flatten.m_LODFade = 0.0f;
            flatten.m_NodeIndex = node;
            flatten.m_PageCursor = &cursor;
            const uint32_t added = renderer->AddAsRenderNode(queue, flatten);
            result = added == kNoRenderNode ? -1 : static_cast<int32_t>(added);
        }
        else if (mesh != nullptr && material != nullptr)
        {
            // After the message the result stays -1, so the node is cleared below and the
            // instanced draw is skipped instead of running with a material that does not allow it.
            if (record.instanced != 0 && !material->GetEnableInstancing())
            {
                LogOnce(FormatString("CommandBuffer: material '%s' cannot be used with DrawMeshInstanced because it doesn't enable "
                                     "instancing.",
                            material->GetName()),
                    kLogModeError, material->GetInstanceID());
            }
            else
            {
                PrepareMeshForDrawing(*mesh);
                RenderNode& target = queue.GetNode(node);
                // No matrix is stored in a mesh node. DrawMesh takes its matrix from the command
                // payload when it runs, and the instanced draws do not set one from the node.
                target.m_RendererData.m_CustomProperties = nullptr;
                target.m_MaterialCount = 0;
                if (AttachMeshDrawDataToNode(*mesh, nullptr, 0, cursor, target))
                    result = static_cast<int32_t>(node);
            }
        }
        // Catches records without a material or object, failed attachments and an index outside
        // the queue alike. Only indices that are valid for the queue, or -1, reach
        // m_DrawNodeIndices.
        if (result < 0 || static_cast<uint32_t>(result) >= queue.GetNodeCount())
        {
            ClearUnusedDrawNode(queue.GetNode(node));
            result = -1;
        }
        buffer.m_DrawNodeIndices[index] = result;
    }
}

// Runs one recorded draw: copies the fields the kinds share into locals, resolves node, material
// and passes, sets the world matrix, then applies and draws pass by pass. If something needed is
// missing it returns before touching the matrix or the keywords. BuildDrawNodes must have run
// first for the kinds that use a node.
void RenderingCommandBufferExecution::RunDrawCommand(int32_t kind, const uint8_t* payload)
{
    // These defaults stand for kinds that lack a field: DrawRenderer keeps sheetIndex -1, and the
    // procedural kinds keep drawRecord -1 and sub-mesh 0.
    int32_t materialRef = -1;
    int32_t pass = 0;
    int32_t subMesh = 0;
    int32_t sheetIndex = -1;
    int32_t drawRecord = -1;
    switch (kind)
    {
    case kRenderCommandDrawRenderer:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandDrawRenderer>(payload);
        materialRef = command.materialRef, pass = command.shaderPass, subMesh = command.subMeshIndex, drawRecord = command.drawRecord;
        break;
    }
    case kRenderCommandDrawMesh:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandDrawMesh>(payload);
        materialRef = command.materialRef, pass = command.shaderPass, subMesh = command.subMeshIndex, drawRecord = command.drawRecord;
        sheetIndex = command.sheetIndex;
        break;
    }
    case kRenderCommandDrawProcedural:
    case kRenderCommandDrawProceduralIndirect:
    {
        // One read serves both procedural kinds, as the offset checks at the top of the file
        // allow; the fields that differ are read again in the pass loop.
        const auto command = ReadRenderCommandPayload<RenderCommandDrawProcedural>(payload);
        materialRef = command.materialRef, pass = command.shaderPass, sheetIndex = command.sheetIndex;
        break;
    }
    case kRenderCommandDrawMeshInstanced:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandDrawMeshInstanced>(payload);
        materialRef = command.materialRef, pass = command.shaderPass, subMesh = command.subMeshIndex, drawRecord = command.drawRecord;
        sheetIndex = command.sheetIndex;
        // Recorded without a property block: no instance matrices to draw.
        if (sheetIndex < 0)
            return;
        break;
    }
    case kRenderCommandDrawMeshInstancedIndirect:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandDrawMeshInstancedIndirect>(payload);
        materialRef = command.materialRef, pass = command.shaderPass, subMesh = command.subMeshIndex, drawRecord = command.drawRecord;
        sheetIndex = command.sheetIndex;
        break;
    }
    default:
        return;
    }

    const bool procedural = kind == kRenderCommandDrawProcedural || kind == kRenderCommandDrawProceduralIndirect;
    // Procedural draws have no mesh or renderer and so no node; for the other kinds a negative
    // index means BuildDrawNodes could not prepare the record.
    const int32_t nodeIndex = procedural ? -1 : GetDrawNode(drawRecord);
    if (!procedural && nodeIndex < 0)
        return;
    MaterialSharedState* data = GetMaterialData(materialRef);
    Shader* shader = GetShader(materialRef);
    if (GetMaterial(materialRef) == nullptr || data == nullptr)
        return;
    const DrawPassRange passes = SelectDrawPasses(kind, shader, pass);
    if (passes.first >= passes.end)
        return;
    ShaderParameterSheet* sheet = GetSheet(sheetIndex);
    // The other kinds treat a null sheet as a draw without extra properties, but DrawFromArrays
    // below dereferences it for its instance data.
    if (kind == kRenderCommandDrawMeshInstanced && sheet == nullptr)
        return;

    RenderNode* nodes = queue.GetNodes();
    const RenderNode* node = nodeIndex >= 0 ? &nodes[nodeIndex] : nullptr;
    if (kind == kRenderCommandDrawRenderer)
    {
        SetWorldMatrixAndType(node->GetWorldMatrix(), node->GetTransformType());
        // A nonzero count means the renderer is part of a static batch. The requested index is
        // relative to the renderer, so it is clamped first and offset after: with first sub-mesh
        // 10, a clamped index of 2 becomes 12. Clamping after the offset would compare a
        // batch-wide index with the renderer's own count.
        const uint32_t batchCount = node->m_RendererData.m_StaticBatchSubMeshCount;
        if (batchCount != 0)
            subMesh = static_cast<int32_t>(ClampSubMeshIndex(subMesh, batchCount));
        subMesh += node->m_RendererData.m_StaticBatchFirstSubMesh;
    }
    else if (kind == kRenderCommandDrawMesh)
    {
        const Matrix4x4f matrix = DrawMatrix(ReadRenderCommandPayload<RenderCommandDrawMesh>(payload).matrix);
        SetWorldMatrixAndType(matrix, static_cast<uint32_t>(ComputeTransformScaleKind(matrix, kDrawScaleTolerance)));
    }
    else if (procedural)
        SetWorldMatrixAndType(DrawMatrix(ReadRenderCommandPayload<RenderCommandDrawProcedural>(payload).matrix), kDrawProceduralTransformType);

    // Lives until the function returns, so the keywords cover each pass of this draw and are put
    // back on every exit from here on.
    DrawKeywordScope keywords(context, *data, kind);
    // A DrawMesh of one normal pass without a property block may keep what the one before applied.
    const bool keepsPass = kind == kRenderCommandDrawMesh && sheet == nullptr && passes.end - passes.first == 1 &&
        passes.subShader->GetPass(passes.first)->GetKind() == kShaderPassNormal;
    // The remembered pass is taken out and reset at once. A draw that does not qualify, or whose
    // pass has no program, therefore leaves nothing for the next DrawMesh to reuse.
    const AppliedDrawPass before = appliedPass;
    appliedPass = AppliedDrawPass();
    for (int32_t index = passes.first; index < passes.end; ++index)
    {
        ShaderPass* shaderPass = passes.subShader->GetPass(index);
        ShaderProgram* programs[kPassProgramSlots] = {};
        uint32_t channels = 0;
        // When two DrawMesh commands in a row share material data, shader and pass, the second
        // skips ApplyPass and takes over the channel mask; its own world matrix was already set
        // above.
        if (keepsPass && before.data == data && before.shader == shader && before.pass == shaderPass)
            channels = before.channels;
        else
            channels = data->ApplyPass(context, shader, shaderPass, index, true, nullptr,
                kind == kRenderCommandDrawMeshInstanced ? programs : nullptr);
        // No program to draw with in this pass; the remaining passes of the range still get their
        // turn.
        if (channels == kShaderStateNoProgramMask)
            continue;
        // Remembered together with its channel mask, because a reusing draw never calls ApplyPass
        // and could not get the mask otherwise.
        if (keepsPass)
            appliedPass = AppliedDrawPass {data, shader, shaderPass, channels};
        switch (kind)
        {
        case kRenderCommandDrawRenderer:
            // The node's own callback issues the draw, using the sub-mesh index after the batch
            // offset; a node without a callback draws nothing.
            if (node->m_DrawCallback != nullptr)
                node->m_DrawCallback(nodes, static_cast<uint32_t>(nodeIndex), channels, subMesh);
            break;
        case kRenderCommandDrawMesh:
        {
            // The sheet acts on the current program, so it must follow ApplyPass. It also changes
            // what that program holds, which is why a draw with a sheet is excluded from
            // keepsPass.
            if (sheet != nullptr)
                device.ApplyPropertiesToCurrentProgram(*sheet);
            MeshDrawBuffers buffers;
            DrawBuffersRange range;
            // Asked for again in each pass, since the vertex streams depend on the channels that
            // pass uses. A false answer skips the draw for this pass only.
            if (GetInstancedMeshBuffers(*node, channels, subMesh, buffers, range))
                device.DrawBuffers(buffers.m_IndexBuffer, buffers.m_Streams, buffers.m_StreamCount, &range, 1, buffers.m_Declaration,
                    channels);
            break;
        }
        case kRenderCommandDrawProcedural:
        {
            const auto command = ReadRenderCommandPayload<RenderCommandDrawProcedural>(payload);
            if (sheet != nullptr)
                device.ApplyPropertiesToCurrentProgram(*sheet);
            DrawProcedural(command.topology, command.vertexCount, command.instanceCount);
            break;
        }
        case kRenderCommandDrawProceduralIndirect:
        {
            // Read in its own layout here, because the argument buffer and offset do not exist in
            // the direct record.
            const auto command = ReadRenderCommandPayload<RenderCommandDrawProceduralIndirect>(payload);
            if (sheet != nullptr)
                device.ApplyPropertiesToCurrentProgram(*sheet);
            DrawProceduralIndirect(command.topology, command.argsBufferID, static_cast<uint32_t>(command.argsOffset));
            break;
        }
        case kRenderCommandDrawMeshInstanced:
        {
            MeshDrawBuffers buffers;
            DrawBuffersRange range;
            if (!GetInstancedMeshBuffers(*node, channels, subMesh, buffers, range))
                break;
            InstancingProps layout;
            // ApplyPass filled `programs` for this kind alone, and the instancing layout is built
            // from them. A maximum instance count of 0 means these programs cannot take instances,
            // so nothing is drawn.
            BuildPassInstancing(layout, programs);
            if (layout.GetMaxInstanceCount() > 0)
                layout.DrawFromArrays(*sheet, buffers, range, channels);
            break;
        }
        case kRenderCommandDrawMeshInstancedIndirect:
        {
            const auto command = ReadRenderCommandPayload<RenderCommandDrawMeshInstancedIndirect>(payload);
            MeshDrawBuffers buffers;
            DrawBuffersRange range;
            if (!GetInstancedMeshBuffers(*node, channels, subMesh, buffers, range))
                break;
            if (sheet != nullptr)
                device.ApplyPropertiesToCurrentProgram(*sheet);
            // Only the topology is taken from `range`; the index and instance counts come from the
            // argument buffer at argsOffset when the GPU runs the draw.
            device.DrawBuffersIndirect(buffers.m_IndexBuffer, buffers.m_Streams, buffers.m_StreamCount, range.m_Topology,
                command.argsBufferID, static_cast<uint32_t>(command.argsOffset), buffers.m_Declaration, channels);
            break;
        }
        default:
            break;
        }
    }
}
