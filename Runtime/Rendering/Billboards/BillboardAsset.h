#pragma once
// The billboard asset (class 226): a flat cut-out shape (2D vertices and triangle indices) that is
// turned toward the viewer and textured with one of several pre-rendered images chosen by the
// viewing direction; its size (width, height, the height of the lower edge), one texture rectangle
// per image and the material to draw it with. The shape lives in a counted block copied on write
// (BillboardAssetData.h), so render nodes and geometry jobs keep drawing the block they were given.
// Renderers listen to the asset: the size setters and a load tell them it changed, destruction that
// it is gone. Nothing stored is validated here; the draws check the shape they draw. Main thread.
#include <cstdint>

#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Rendering/Billboards/BillboardAssetData.h"

class Matrix4x4f;
class ShaderParameterSheet;
struct AABB;
struct Vector3f;

/// What a renderer hears of the asset it draws.
class BillboardAssetListener
{
public:
    virtual void OnAssetDestroyed() = 0;
    virtual void OnAssetChanged() = 0;

protected:
    ~BillboardAssetListener() = default;
};

/// An entry of an asset's listener list, owned by its listener; both links null when unlinked.
struct BillboardAssetListenerNode
{
    BillboardAssetListenerNode* previous = nullptr;
    BillboardAssetListenerNode* next = nullptr;
    BillboardAssetListener* listener = nullptr;

    bool IsLinked() const { return next != nullptr; }
    /// Leaves the list it is in; nothing when unlinked.
    void Unlink();
};

class BillboardAsset : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(BillboardAsset, NamedObject)

public:
    /// A fresh empty block under `label`, no material, no listeners.
    BillboardAsset(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BillboardAsset() override;

    /// A new asset under "BaseObject", as scripts make one.
    static BillboardAsset* Create();

    /// Tells every listener, oldest first, that the asset is gone, unlinks them all and drops the
    /// asset's block (nodes and jobs that hold it keep it alive).
    void ReleaseBeforeDestroy() override;
    /// Tells every listener, oldest first, that the asset changed.
    void ApplyLoadedState(int32_t mode) override;
    /// Sizes 0 and no arrays, in a private block; material and listeners stay, nobody is told.
    void Reset() override;

    /// Version 2: the name, "width", "bottom", "height", "imageTexCoords", "vertices", "indices",
    /// "material". Version 1 data carries "rotated" bytes after the rectangles, which turn into
    /// negated z and w. Stored counts past the remaining bytes are refused by the reading kinds.
    QUELT_DECLARE_OBJECT_TRANSFERS

    float GetWidth() const { return m_Data->width; }
    float GetHeight() const { return m_Data->height; }
    float GetBottom() const { return m_Data->bottom; }
    /// The same value (NaN is never the same) does nothing; otherwise the block is made private,
    /// the value stored and every listener told, oldest first.
    void SetWidth(float value);
    void SetHeight(float value);
    void SetBottom(float value);

    int32_t GetImageCount() const { return int32_t(m_Data->imageTexCoords.size()); }
    int32_t GetVertexCount() const { return int32_t(m_Data->vertices.size()); }
    int32_t GetIndexCount() const { return int32_t(m_Data->indices.size()); }
    /// The block's arrays replaced by `count` elements (a private block first); nobody is told.
    /// `values` may be null when `count` is 0; a negative count counts as 0.
    void SetImageTexCoords(const Vector4f* values, int32_t count);
    void SetVertices(const Vector2f* values, int32_t count);
    void SetIndices(const uint16_t* values, int32_t count);

    int32_t GetMaterial() const { return m_Material; }
    /// Nobody is told: renderers read it when they next build their nodes.
    void SetMaterial(int32_t materialInstanceID) { m_Material = materialInstanceID; }

    /// The current block, read-only, valid until the asset next changes.
    const BillboardAssetData& GetData() const { return *m_Data; }
    /// The current block with one more reference, for the caller to release. Any thread may drop it.
    BillboardAssetData* GetSharedData() const;
    /// Centre (0, bottom + height / 2, 0), extent (width / 2, height / 2, width / 2).
    AABB GetBounds() const;

    /// The sheet cleared (keeping its storage), then the asset's properties, the camera basis of
    /// `worldToCamera` and the viewer's position, and the sheet's hash recomputed.
    void MakeMaterialProperties(ShaderParameterSheet& sheet, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition) const;

    /// Appends `node` to the listeners; its listener is told from then on.
    void AddListener(BillboardAssetListenerNode& node);

private:
    template<class TransferFunction>
    void TransferOldRotatedImages(TransferFunction& transfer);
    template<class Notify>
    void NotifyListeners(Notify notify);
    void SetSize(float BillboardAssetData::*field, float value);

    BillboardAssetData* m_Data = nullptr;
    int32_t m_Material = 0;
    /// The list head: an empty list's links point to the head itself.
    BillboardAssetListenerNode m_Listeners;
};

/// The asset-derived shader properties of `data`: "quelt_BillboardInfo" (image count, count / 2 pi),
/// "quelt_BillboardSize" (width, height, bottom) and "quelt_BillboardImageTexCoords". Any thread
/// that owns the sheet.
void SetBillboardAssetProperties(ShaderParameterSheet& sheet, const BillboardAssetData& data);
