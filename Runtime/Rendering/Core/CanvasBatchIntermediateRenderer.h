#pragma once
// The intermediate renderer of one batch of a UI canvas: the canvas's vertex and index buffers
// (each through a counted holder), its vertex layout and stride, the canvas's sort order and the
// sub-batches (a draw range and an optional property sheet each). The renderer follows its canvas
// as a user, so a canvas destroyed while the renderer waits leaves an empty batch that makes no
// node. Objects come from the pool "CanvasBatchIntermediateRenderer" (label "PoolAlloc", 64 KiB
// chunks). Main thread; nodes are drawn and released on the thread that renders the pass.
#include <cstdint>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Core/IntermediateRenderer.h"

class CanvasBatchIntermediateRenderer;
class FixedSizePool;
struct SharedVertexBuffer;
struct VertexDeclaration;

/// One user of a canvas, linked into the canvas's list of users.
class CanvasBatchUser
{
public:
    virtual void OnCanvasDestroyed() = 0;
    virtual void OnCanvasChanged() = 0;

    bool IsLinked() const { return m_Users != nullptr; }
    /// Takes the user out of its canvas's list (nothing when not linked).
    void UnlinkFromCanvas();

protected:
    ~CanvasBatchUser() = default;

private:
    friend class CanvasBatchUsers;
    class CanvasBatchUsers* m_Users = nullptr;
    CanvasBatchUser* m_Previous = nullptr;
    CanvasBatchUser* m_Next = nullptr;
};

/// The users list a canvas embeds; destroying it (or NotifyCanvasDestroyed) tells every user that
/// the canvas goes.
class CanvasBatchUsers
{
public:
    CanvasBatchUsers() = default;
    ~CanvasBatchUsers() { NotifyCanvasDestroyed(); }
    CanvasBatchUsers(const CanvasBatchUsers&) = delete;
    CanvasBatchUsers& operator=(const CanvasBatchUsers&) = delete;

    void Add(CanvasBatchUser& user);
    void Remove(CanvasBatchUser& user);
    /// Unlinks each user, then calls its OnCanvasDestroyed.
    void NotifyCanvasDestroyed();
    void NotifyCanvasChanged();

private:
    CanvasBatchUser* m_First = nullptr;
};

/// One draw of a canvas batch: the range and its properties (one reference; may be null).
struct CanvasSubBatch
{
    DrawBuffersRange m_Range;
    ShaderParameterSheet* m_Sheet = nullptr;
};

class CanvasBatchIntermediateRenderer final : public IntermediateRenderer, public CanvasBatchUser
{
public:
    ~CanvasBatchIntermediateRenderer() override;
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    /// Appends a sub-batch, taking one reference on `sheet` (not null).
    void AddSubBatch(const DrawBuffersRange& range, ShaderParameterSheet& sheet);
    /// No sub-batches: no node. Otherwise the node carries a copy of the batch (its own references)
    /// drawn by DrawCanvasBatchNode and released by ReleaseCanvasBatchNode.
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context) override;
    /// Drops the sub-batches and buffer holders; the renderer stays in its list, drawing nothing.
    void OnCanvasDestroyed() override;
    void OnCanvasChanged() override {}

    const dynamic_array<CanvasSubBatch>& GetSubBatches() const { return m_SubBatches; }
    SharedVertexBuffer* GetVertexBufferHolder() const { return m_VertexBufferHolder; }
    SharedVertexBuffer* GetIndexBufferHolder() const { return m_IndexBufferHolder; }
    uint16_t GetCanvasOrder() const { return m_CanvasOrder; }

private:
    friend CanvasBatchIntermediateRenderer* CreateCanvasBatchIntermediateRenderer(CanvasBatchUsers&,
        SharedVertexBuffer*, VertexDeclaration*, int32_t, SharedVertexBuffer*, const Matrix4x4f&, uint16_t,
        const AABB&, int32_t, int32_t, uint32_t, bool, const int32_t*);
    CanvasBatchIntermediateRenderer();
    void ReleaseReferences();

    SharedVertexBuffer* m_VertexBufferHolder = nullptr;
    SharedVertexBuffer* m_IndexBufferHolder = nullptr;
    int32_t m_VertexStride = 0;
    VertexDeclaration* m_VertexLayout = nullptr;
    uint16_t m_CanvasOrder = 0;
    dynamic_array<CanvasSubBatch> m_SubBatches;
};

/// A batch renderer of a canvas, handed to the scene of `cameraInstanceID` (null or 0: every
/// camera); one reference taken on each holder. The canvas then sets the sorting data and adds
/// its sub-batches.
CanvasBatchIntermediateRenderer* CreateCanvasBatchIntermediateRenderer(CanvasBatchUsers& canvas,
    SharedVertexBuffer* vertexBufferHolder, VertexDeclaration* vertexLayout, int32_t vertexStride,
    SharedVertexBuffer* indexBufferHolder, const Matrix4x4f& matrix, uint16_t canvasOrder, const AABB& localBounds,
    int32_t materialInstanceID, int32_t layer, uint32_t shadowCastingMode, bool receiveShadows,
    const int32_t* cameraInstanceID);

/// The canvas node callbacks: each sub-batch's sheet (when it has one) applied, then one draw of its
/// range from the batch's buffers; and the release of the node's references.
void DrawCanvasBatchNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);
void ReleaseCanvasBatchNode(RenderNodeQueue& queue, uint32_t nodeIndex);

/// The pool; null before runtime initialisation and after clean-up.
FixedSizePool* GetCanvasBatchIntermediateRendererPool();
