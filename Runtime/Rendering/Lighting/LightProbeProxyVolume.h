#pragma once
// The light probe proxy volume (class 259, a Behaviour): a box around the renderers below it,
// divided into a grid of at most 32 x 32 x 32 cells. The scene's light probes are interpolated at
// one point per cell on the job system and written into a 3D texture, four texels per cell (the
// red, green and blue order-1 coefficients with the constant term folded, then the probe
// occlusion). Renderers with light-probe usage 2 draw with that texture and the volume's box.
// Two textures are used in turn, so a refill never writes the one the frame's draw data may still
// reference. Main thread, except the fill jobs.
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class Texture3D;
class Transform;
struct LightProbeContext;

/// What one fill did: its job count and the cells of its last job (0, 0 when it wrote nothing).
struct ProbeVolumeFillStats
{
    int32_t jobCount = 0;
    int32_t lastJobCells = 0;
};

/// Texels per grid cell along the texture's width: red, green, blue, occlusion.
constexpr int32_t kProbeVolumeTexelsPerCell = 4;
/// The largest grid resolution on each axis.
constexpr int32_t kProbeVolumeMaxResolution = 32;
/// Grid cells one fill job interpolates.
constexpr int32_t kProbeVolumeCellsPerJob = 64;
/// The coefficient texture's name.
inline constexpr const char* kProbeVolumeTextureName = "LPPV_SHCoefficients";

/// What renderers read of one volume.
struct LightProbeProxyVolumeRenderData
{
    int32_t textureID = 0;
    float texelWidth = 1.0f;
    float gridCenter[3] = {0.0f, 0.0f, 0.0f};
    float gridExtent[3] = {0.0f, 0.0f, 0.0f};
    Matrix4x4f worldToVolume = Matrix4x4f::identity;
    uint8_t localSpace = 1;
};

/// The record of a renderer without a volume (the built-in default 3D texture, an infinite box).
LightProbeProxyVolumeRenderData GetDefaultLightProbeProxyVolumeRenderData();

/// A stored or scripted bounding-box mode outside 0-2 (automatic local, automatic world, custom)
/// would leave the box undefined: it becomes 0.
constexpr int32_t ProbeVolumeBoundingBoxModeOrLocal(int32_t mode)
{
    return mode >= 0 && mode <= 2 ? mode : 0;
}

class LightProbeProxyVolume : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(LightProbeProxyVolume, Behaviour)

public:
    enum BoundingBoxMode : int32_t
    {
        kBoundingBoxAutomaticLocal = 0,
        kBoundingBoxAutomaticWorld = 1,
        kBoundingBoxCustom = 2,
    };

    /// Enabled, resolution in use (1, 1, 1), not listed, dirty, no textures.
    LightProbeProxyVolume(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Leaves the volume list when still in it.
    ~LightProbeProxyVolume() override;

    /// The Behaviour fields, "m_BoundingBoxMode", "m_ResolutionX", "m_ResolutionY", "m_ResolutionZ",
    /// "m_ResolutionProbesPerUnit", "m_BoundingBoxSize", "m_BoundingBoxOrigin", "m_ResolutionMode",
    /// "m_ProbePositionMode", "m_RefreshMode".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The serialized fields back to their defaults; dirty.
    void Reset() override;
    /// Resolutions into 1-32 (0 reads as 1), density into 0.01-1, and a custom box still infinite
    /// taken from the hierarchy.
    void CheckConsistency() override;
    /// Destroys both textures.
    void ReleaseBeforeDestroy() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    /// Bounding-box mode 1: grows `box` by the world boxes of the hierarchy's probe-using renderers.
    void ComputeWorldBounds(Transform& transform, MinMaxAABB& box) const;
    /// Bounding-box mode 0: grows `box` by their local boxes through worldToLocal.
    void ComputeLocalBounds(const Matrix4x4f& worldToLocal, Transform& transform, MinMaxAABB& box) const;
    /// The custom size and origin from the hierarchy.
    void ComputeCustomBoundsFromHierarchy();
    /// The sampled box: m_BoundsLocal, widened per axis by r / (r - 1) in position mode 0.
    AABB GetProbeGridBox() const;
    Matrix4x4f GetWorldToVolumeMatrix() const;
    /// Takes m_BoundsLocal to world space: the Transform's local-to-world (then the custom origin)
    /// in the local modes, the identity in world mode.
    Matrix4x4f GetVolumeToWorldMatrix() const;
    /// The frame's box: m_BoundsLocal by the box mode, m_BoundsGlobal through its corners; an
    /// automatic-refresh volume whose world box moved is marked dirty. A volume without a
    /// GameObject takes the identity for its Transform.
    void UpdateBoundingBox();
    /// The frame's grid from the box and density (or the custom resolution), each axis in 1-32; an
    /// automatic-refresh volume whose grid changed is marked dirty.
    void UpdateResolution();
    /// A new coefficient texture of (4X, Y, Z) texels in format 6; null when its storage is refused.
    Texture3D* CreateCoefficientTexture(const char* name) const;
    /// Destroys both textures and empties their slots.
    void ReleaseCoefficientTextures();
    /// Makes the two textures where a slot is empty or holds a texture of another size.
    void UpdateCoefficientTextures();
    /// Switches the current texture and fills it from the scene's light probes. A slot without a
    /// texture (or one without pixel storage) is switched to but not written.
    void FillCoefficientTexture();
    /// The same from the given probe context (FillCoefficientTexture takes the scene's).
    ProbeVolumeFillStats FillCoefficientTextureFrom(const LightProbeContext& context);
    void FillRenderData(LightProbeProxyVolumeRenderData& record) const;
    /// The starting tetrahedron of the fill: the cached hint of the first probe-using renderer of
    /// the hierarchy (inactive subtrees skipped), -1 without one.
    int32_t FindTetrahedronHint() const;

    int32_t GetBoundingBoxMode() const { return m_BoundingBoxMode; }
    /// A mode outside 0-2 is taken as automatic local.
    void SetBoundingBoxMode(int32_t mode) { SetIfChanged(m_BoundingBoxMode, ProbeVolumeBoundingBoxModeOrLocal(mode)); }
    int32_t GetResolutionMode() const { return m_ResolutionMode; }
    void SetResolutionMode(int32_t mode) { SetIfChanged(m_ResolutionMode, mode); }
    int32_t GetRefreshMode() const { return m_RefreshMode; }
    void SetRefreshMode(int32_t mode) { SetIfChanged(m_RefreshMode, mode); }
    int32_t GetProbePositionMode() const { return m_ProbePositionMode; }
    void SetProbePositionMode(int32_t mode) { SetIfChanged(m_ProbePositionMode, mode); }
    float GetProbeDensity() const { return m_ResolutionProbesPerUnit; }
    void SetProbeDensity(float density) { SetIfChanged(m_ResolutionProbesPerUnit, density); }
    uint32_t GetResolutionX() const { return m_ResolutionX; }
    uint32_t GetResolutionY() const { return m_ResolutionY; }
    uint32_t GetResolutionZ() const { return m_ResolutionZ; }
    /// The custom grid, each axis into 1-32 (0 reads as 1).
    void SetResolution(uint32_t x, uint32_t y, uint32_t z);
    const Vector3f& GetBoundingBoxSize() const { return m_BoundingBoxSize; }
    void SetBoundingBoxSize(const Vector3f& size) { SetIfChanged(m_BoundingBoxSize, size); }
    const Vector3f& GetBoundingBoxOrigin() const { return m_BoundingBoxOrigin; }
    void SetBoundingBoxOrigin(const Vector3f& origin) { SetIfChanged(m_BoundingBoxOrigin, origin); }
    /// The script Update: only marks the volume for a refill.
    void MarkDirty() { m_Dirty = true; }
    bool IsDirty() const { return m_Dirty; }
    void ClearDirty() { m_Dirty = false; }

    // What the per-frame update writes.
    const AABB& GetBoundsLocal() const { return m_BoundsLocal; }
    void SetBoundsLocal(const AABB& bounds) { m_BoundsLocal = bounds; }
    const AABB& GetBoundsGlobal() const { return m_BoundsGlobal; }
    void SetBoundsGlobal(const AABB& bounds) { m_BoundsGlobal = bounds; }
    const int32_t* GetTextureResolution() const { return m_TextureResolution; }
    /// Each axis clamped into 1-32.
    void SetTextureResolution(int32_t x, int32_t y, int32_t z);
    int16_t GetIndexInManager() const { return m_IndexInManager; }
    void SetIndexInManager(int16_t index) { m_IndexInManager = index; }
    int32_t GetTextureInstanceID(int32_t slot) const { return m_Textures[slot & 1]; }
    int32_t GetCurrentTexture() const { return m_CurrentTexture; }
    /// The texture of the current slot, or null.
    Texture3D* GetCurrentTextureObject() const;

private:
    template<class T>
    void SetIfChanged(T& field, const T& value)
    {
        if (field != value)
        {
            field = value;
            m_Dirty = true;
        }
    }
    /// Destroys the texture of `slot` and empties it.
    void DestroyTexture(int32_t slot);

    int32_t m_BoundingBoxMode = kBoundingBoxAutomaticLocal;
    int32_t m_ResolutionMode = 0;
    int32_t m_RefreshMode = 0;
    uint32_t m_ResolutionX = 2;
    uint32_t m_ResolutionY = 2;
    uint32_t m_ResolutionZ = 2;
    float m_ResolutionProbesPerUnit = 0.25f;
    Vector3f m_BoundingBoxSize;
    Vector3f m_BoundingBoxOrigin;
    int32_t m_ProbePositionMode = 0;
    AABB m_BoundsLocal;
    AABB m_BoundsGlobal;
    int32_t m_TextureResolution[3] = {1, 1, 1};
    int16_t m_IndexInManager = -1;
    bool m_Dirty = true;
    int32_t m_Textures[2] = {0, 0};
    int32_t m_CurrentTexture = 0;
};

/// Volumes are drawn on this device: its kind is 2, 13, 14, 16, 17, 18 or 21, it has 3D textures
/// and it takes texture format 6 or 20.
bool IsLightProbeProxyVolumeSupported();

/// Writes one cell's four texels from the 27 interpolated coefficients (nine red, nine green, nine
/// blue) and four occlusion values; `texels` points at the texture's float storage, the indices are
/// texel indices. Each value (x, y, z, w) is what a shader sampling the texel reads as red, green,
/// blue, alpha, so it is stored in texture format 6's order, alpha first: w, x, y, z. Every device
/// shows format 6 to its shaders as red, green, blue, alpha.
void WriteProbeVolumeTexels(float* texels, const uint32_t indices[4], const float coefficients[27],
    const float occlusion[4]);
