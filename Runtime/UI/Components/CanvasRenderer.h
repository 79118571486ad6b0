#pragma once
// The component (class 222) through which one GameObject gives geometry to its canvas. Scripts
// push a mesh, materials, textures, a colour and clipping into it; it keeps that state, records
// what changed in its dirty flags, and once a frame, before the canvas batches, copies the changed
// parts into its render entries: the main entry, drawn with the materials at the renderer's place
// in the hierarchy, and the pop entry, drawn with the pop materials after its descendants. It
// never draws. Everything but the stored GameObject link is run-time state. Main thread; the
// entries are written only between the canvas's batch jobs.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/UI/Batching/CanvasRenderEntry.h"

class Canvas;
class Material;
class Mesh;
class Texture;
class Transform;
struct JobFence;
struct SharedMeshGeometry;

/// What changed since the renderer last copied its state into its entries.
enum CanvasRendererDirtyFlags : uint16_t
{
    kCanvasDirtyBounds = 0x001,
    kCanvasDirtyTransform = 0x002,
    kCanvasDirtyLocalBounds = 0x004,
    kCanvasDirtyMaterials = 0x008,
    kCanvasDirtyClipRect = 0x010,
    kCanvasDirtyMesh = 0x020,
    kCanvasDirtyColor = 0x040,
    kCanvasDirtyInheritedAlpha = 0x080,
    kCanvasDirtyOrder = 0x100,
    kCanvasDirtyCull = 0x200,
    /// Synchronised even while the GameObject is inactive.
    kCanvasDirtyEvenIfInactive = 0x400,
    /// Every change: the transform, bounds and clip steps also mark the list's geometry changed.
    kCanvasDirtyNeedsRebuild = 0x800,
};

class CanvasRenderer : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(CanvasRenderer, Component)

public:
    CanvasRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CanvasRenderer() override;

    /// Only the component's fields.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Waits for the canvas's jobs, drops both entries and clears the state.
    void ReleaseBeforeDestroy() override;
    /// The canvas must rebuild its entry list.
    void CheckConsistency() override;
    /// The component's step; on an active GameObject the renderer starts listening to its
    /// Transform and flags it for copying.
    void ApplyLoadedState(int32_t mode) override;
    /// Stops listening to the Transform, taking the pending changes first on an ordinary one.
    void Deactivate(int32_t deactivationMode) override;

    /// Reads the three transform-change systems: a re-parented renderer or one moved among its
    /// siblings makes its list rebuild its order (a renderer without entry copies its transform
    /// again); a moved, turned or scaled one copies its transform, bounds and clipping again.
    static void ProcessTransformChanges();

    /// Stored when different; the colour is copied again in every case.
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    float GetAlpha() const { return m_Color.a; }
    void SetAlpha(float alpha);

    /// Null allowed. A mesh with more than 8 sub-meshes warns; the extra ones are not drawn.
    void SetMesh(Mesh* mesh);
    SharedMeshGeometry* GetSharedGeometry() const { return m_SharedGeometry; }
    const MinMaxAABB& GetLocalBounds() const { return m_LocalBounds; }

    /// An index outside the array reports "Failed setting material. Index is out of bounds." and
    /// changes nothing. Only a different material flags the renderer.
    void SetMaterial(Material* material, int32_t index);
    /// Null outside the array or for an empty slot.
    Material* GetMaterial(int32_t index) const;
    /// New slots are empty; a negative count reports an error and changes nothing.
    void SetMaterialCount(int32_t count);
    int32_t GetMaterialCount() const { return static_cast<int32_t>(m_Materials.size()); }
    void SetPopMaterial(Material* material, int32_t index);
    Material* GetPopMaterial(int32_t index) const;
    void SetPopMaterialCount(int32_t count);
    int32_t GetPopMaterialCount() const { return static_cast<int32_t>(m_PopMaterials.size()); }

    /// Null allowed. Takes the ID, the texel size and whether it is an Alpha8 Texture2D.
    void SetTexture(Texture* texture);
    void SetAlphaTexture(Texture* texture);
    int32_t GetTextureID() const { return m_TextureID; }
    int32_t GetAlphaTextureID() const { return m_AlphaTextureID; }
    const Vector4f& GetTexelSize() const { return m_TexelSize; }
    bool IsAlphaOnlyTexture() const { return m_IsAlphaOnlyTexture; }

    /// x, y, width, height in canvas space; the same rectangle again changes nothing.
    void EnableRectClipping(const Vector4f& rect);
    void DisableRectClipping();
    bool HasRectClipping() const { return m_HasRectClipping; }
    const Vector4f& GetClipRect() const { return m_ClipRect; }

    void SetCull(bool cull);
    bool GetCull() const { return m_Cull; }
    /// The canvas must rebuild its entry list to add or drop the pop entry.
    void SetHasPopInstruction(bool value);
    bool GetHasPopInstruction() const { return m_HasPopInstruction; }

    /// Drops the mesh, the materials, the textures and the colour; the pop materials, clipping,
    /// culling and the pop instruction stay.
    void Clear();

    /// The main entry's index, -1 without one.
    int32_t GetRelativeDepth() const;
    /// The depth the canvas gave the main entry, -1 without one.
    int32_t GetAbsoluteDepth() const;
    /// Whether a change of place or size is waiting to be copied, after the pending transform
    /// changes.
    bool GetHasMoved();

    /// Takes a new entry (the pop entry when `pop`) in the canvas's list, flags everything for
    /// copying and joins the canvas's dirty set. A null canvas does nothing.
    void AttachToCanvas(Canvas* canvas, bool pop);
    /// Leaves the canvas's dirty set and forgets the canvas (its entries stay until the canvas
    /// rebuilds its list).
    void DetachFromCanvas();
    Canvas* GetCanvas() const { return m_Canvas; }

    /// Copies the changed state into the entries and clears the flags. Nothing without a main
    /// entry; on an inactive GameObject nothing unless kCanvasDirtyEvenIfInactive is set.
    void SyncDirtyState();
    uint16_t GetDirtyFlags() const { return m_DirtyFlags; }
    const CanvasRenderEntryHandle& GetRenderEntry() const { return m_RenderEntry; }
    const CanvasRenderEntryHandle& GetPopEntry() const { return m_PopEntry; }
    int32_t GetVertexCount() const { return m_VertexCount; }
    int32_t GetIndexCount() const { return m_IndexCount; }

    /// The GameObject goes: the renderer leaves its canvas.
    void OnGameObjectDestroying() override { DetachFromCanvas(); }

    /// Registers the canvas-group and canvas-hierarchy message handlers (the class's
    /// initialisation).
    static void InitializeClass();
    /// A canvas group above changed: the inherited alpha is read again.
    void OnCanvasGroupChanged() { SetDirty(kCanvasDirtyInheritedAlpha); }
    /// The canvases above changed: every canvas up to one holding entries rebuilds its order, and
    /// the renderer leaves its canvas until the next gather finds it.
    void OnCanvasHierarchyChanged();

private:
    /// Sets the flags and joins the canvas's dirty set.
    void SetDirty(uint16_t flags);
    CanvasRenderEntryList* GetCanvasList() const;
    void ReleaseSharedGeometry();
    void SetMaterialIn(dynamic_array<int32_t>& materials, Material* material, int32_t index);
    void SetMaterialCountIn(dynamic_array<int32_t>& materials, int32_t count);
    void UpdateCounts();
    void SyncEntry(CanvasRenderEntry& entry, const dynamic_array<int32_t>& materials, uint16_t flags, bool pop);
    void FlagListOrderChanged();
    void SetTransformInterest(bool interested);

    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    SharedMeshGeometry* m_SharedGeometry = nullptr;
    MinMaxAABB m_LocalBounds;
    /// Material instance IDs, 0 for an empty slot.
    dynamic_array<int32_t> m_Materials;
    dynamic_array<int32_t> m_PopMaterials;
    int32_t m_TextureID = 0;
    int32_t m_AlphaTextureID = 0;
    Vector4f m_TexelSize = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    bool m_IsAlphaOnlyTexture = false;
    uint16_t m_DirtyFlags = 0;
    bool m_Cull = false;
    bool m_HasRectClipping = false;
    Vector4f m_ClipRect = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    bool m_HasPopInstruction = false;
    Canvas* m_Canvas = nullptr;
    int32_t m_VertexCount = 0;
    int32_t m_IndexCount = 0;
    bool m_ListensToTransform = false;
    CanvasRenderEntryHandle m_RenderEntry;
    CanvasRenderEntryHandle m_PopEntry;
};
