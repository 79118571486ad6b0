#pragma once
// Which of a view's visible lights light one object in forward rendering: a main directional
// light, a few per-pixel lights, up to four vertex lights and the rest folded into the object's
// spherical harmonics. The light at the per-pixel limit and the last vertex light get fades from
// the importance gap to their neighbours, and the faded per-pixel light is added again at the
// complementary weight as the first vertex light (or into the SH), so a light changing sides fades
// instead of popping.
//
// The forward loop calls ComputeForwardLightSet once per object with the object's list from the
// per-object light lists (PerObjectLights.h), most important first. Sets go into one
// ForwardLightSetBuffer per loop: pages recycled every frame, so a loop that draws about the same
// scene stops allocating after its first frame. The render loop's thread (main thread or one render
// job per buffer).
#include <cstdint>

#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Memory/Pools/PageAllocator.h"

struct AABB;
struct LightEntry;
struct LightProbeContext;
struct RenderNode;
struct SharedLightData;
struct VisibleLight;
struct VisibleLightList;

/// Flag bits of a set's computation.
enum ForwardLightSetFlags : uint8_t
{
    /// Lights beyond the per-pixel ones are dropped: no vertex or SH lights.
    kForwardLightsPixelOnly = 1 << 0,
    /// Up to 8 lights, all vertex lights.
    kForwardLightsVertexLit = 1 << 1,
    /// The SH starts at zero plus the object's probe SH, and occlusion fades come from its probe occlusion.
    kForwardLightsProbes = 1 << 2,
    /// No per-pixel light but the main light.
    kForwardLightsNoPixelLights = 1 << 3,
    /// Only the main light and the SH.
    kForwardLightsMainLightOnly = 1 << 4,
};

/// Vertex lights a set has at most outside vertex-lit mode, and lights in vertex-lit mode.
constexpr int32_t kForwardMaxVertexLights = 4;
constexpr int32_t kForwardMaxVertexLitLights = 8;
/// An importance gap at least this wide (lights of different render-mode classes) never fades.
constexpr float kForwardLightFadeGapLimit = 1000.0f;

/// One object's settings.
struct ForwardLightSetSettings
{
    uint8_t flags = 0;
    /// The quality level's per-pixel light count.
    int32_t maxPixelLights = 4;
    /// The frame's light probes: the ambient SH, and in probe mode the object's probe SH and its
    /// light occlusion (from its fixed probe or its sample). Null: no ambient, no probe lighting,
    /// full visibility.
    const LightProbeContext* probes = nullptr;
};

/// One object's forward lights. The light pointers (per-pixel lights first, then vertex lights;
/// in vertex-lit mode all lights) and their occlusion fades follow the header in the buffer.
struct ForwardLightSet
{
    SphericalHarmonicsL2 sh;
    const VisibleLight* mainLight;
    float mainLightWeight;
    int32_t pixelLightCount;
    int32_t vertexLightCount;
    float lastPixelLightFade;
    float lastVertexLightFade;

    int32_t GetLightCount() const { return pixelLightCount + vertexLightCount; }
    const VisibleLight* const* GetLights() const { return reinterpret_cast<const VisibleLight* const*>(this + 1); }
    const VisibleLight* const* GetVertexLights() const { return GetLights() + pixelLightCount; }
    /// One per listed light, in the same order.
    const float* GetOcclusionFades() const { return reinterpret_cast<const float*>(GetLights() + GetLightCount()); }
    /// Whether the first vertex light is the faded last per-pixel light added again.
    bool FirstVertexLightIsFadedPixelLight() const;
};

/// The sets of one render loop, in recycled pages. Not copyable; one writer thread.
class ForwardLightSetBuffer
{
public:
    /// Pages under `label`: the per-frame label for a buffer of one frame, the owner's for one kept
    /// from frame to frame.
    explicit ForwardLightSetBuffer(MemLabelIdentifier label = kMemTempJobAlloc);
    ForwardLightSetBuffer(const ForwardLightSetBuffer&) = delete;
    ForwardLightSetBuffer& operator=(const ForwardLightSetBuffer&) = delete;

    /// Forgets every set of the last frame; their pages are used again.
    void BeginFrame();
    /// `size` bytes, 16-byte aligned, or null when no page can be had.
    [[nodiscard]] void* Allocate(uint32_t size);
    /// Gives back the tail of the last allocation: it was `size` bytes and keeps `used`.
    void ShrinkLast(void* block, uint32_t size, uint32_t used);
    uint32_t GetPageCount() const { return m_Pages.GetPageCount(); }

private:
    PageAllocator m_Pages;
    PageAllocatorCursor m_Cursor;
};

/// Appends the set of `node` to `buffer` and returns it (null when the buffer has no room).
/// `list` holds `count` entries of the node's per-object light list, most important first; entries
/// naming no light of `lights` are skipped. With `excludeOffScreen`, off-screen lights are left out
/// (outside vertex-lit mode). `occlusionBias` is added to sampled probe occlusion.
const ForwardLightSet* ComputeForwardLightSet(ForwardLightSetBuffer& buffer, const LightEntry* list, int32_t count,
    const VisibleLightList& lights, const RenderNode& node, bool excludeOffScreen, float occlusionBias,
    const ForwardLightSetSettings& settings);

/// Adds `light` to `sh` as a directional light of `weight` times its colour, attenuated to the
/// object's bounds for a local light.
void AddLightToSphericalHarmonics(const AABB& bounds, const SharedLightData& light, SphericalHarmonicsL2& sh, float weight);
