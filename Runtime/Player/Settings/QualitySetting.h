#pragma once
// One quality level: a flat record of rendering trade-offs (pixel lights, shadows and their
// cascades, texture mip limit, filtering, anti-aliasing, vertical sync, LOD bias, particle and
// upload budgets and a few switches) under a display name. The quality settings manager owns the
// list of levels; consumers read single fields of the current one when they need them.
//
// Stored as "QualitySetting", class version 2; a level of version 1 stored the bool "syncToVBL"
// where "vSyncCount" is now. Which value of an enumerated field (shadow mode, resolution step,
// projection, shadowmask mode, anisotropic mode) means what belongs to the consuming subsystems:
// a level only stores and clamps the numbers.
//
// Main thread, like the manager that holds the levels.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/String.h"

struct QualitySetting
{
    /// The "Very Low" preset: the value of every field of a level nobody has set.
    QualitySetting();

    /// Brings every field that has a range on load into it, as the manager's CheckConsistency
    /// does for each level; the other fields are left alone.
    void ClampToStoredRanges();
    /// A cascade count made 1, 2 or 4: 0 or less gives 1, 3 gives 2, above 4 gives 4.
    static int32_t ShadowCascadesInRange(int32_t cascades);

    static const char* GetTypeString() { return "QualitySetting"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    /// An empty name, 23 four-byte values and the four bools.
    static constexpr size_t kTransferMinimumBytes = 4 + 23 * 4 + 4;
    /// The stored fields in their fixed order (see the .cpp).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    /// The display name; a level owns it.
    core::string name;
    /// Number of pixel lights, 0 and up.
    int32_t pixelLightCount = 0;
    /// Shadow mode, 0..2.
    int32_t shadows = 0;
    /// Shadow map resolution step, 0..3.
    int32_t shadowResolution = 0;
    /// Shadow projection mode, 0..1.
    int32_t shadowProjection = 1;
    /// 1, 2 or 4.
    int32_t shadowCascades = 1;
    /// 0 and up.
    float shadowDistance = 15.0f;
    /// 0 and up.
    float shadowNearPlaneOffset = 3.0f;
    /// The split of the two-cascade layout (setter: 0..1).
    float shadowCascade2Split = 0.33333334f;
    /// The splits of the four-cascade layout (setter: each 0..1).
    Vector3f shadowCascade4Split = Vector3f(0.06666667f, 0.2f, 0.46666667f);
    /// Shadowmask mode (setter: 0..1).
    int32_t shadowmaskMode = 0;
    /// Skinning bone weights per vertex: 1, 2 or 4.
    int32_t blendWeights = 1;
    /// Mip levels every texture skips (the master texture limit), 0..10.
    int32_t textureQuality = 1;
    /// Anisotropic filtering mode, 0..2.
    int32_t anisotropicTextures = 0;
    /// Multisample count: 0, 2, 4 or 8.
    int32_t antiAliasing = 0;
    /// Soft particles on.
    bool softParticles = false;
    /// Soft vegetation on (stored with the hidden meta flag).
    bool softVegetation = false;
    /// Realtime reflection probes on.
    bool realtimeReflectionProbes = false;
    /// Billboards face the camera position rather than its plane.
    bool billboardsFaceCameraPosition = false;
    /// Vertical blanks per presented frame, 0..2; 0 presents without waiting.
    int32_t vSyncCount = 0;
    /// LOD distance bias, above 0.01.
    float lodBias = 0.3f;
    /// 0..7.
    int32_t maximumLODLevel = 0;
    /// Not clamped.
    int32_t particleRaycastBudget = 4;
    /// Milliseconds per frame of asynchronous texture uploads (setter: 1..33).
    int32_t asyncUploadTimeSlice = 2;
    /// Megabytes of the asynchronous upload buffer (setter: 2..512).
    int32_t asyncUploadBufferSize = 4;
    /// The fixed DPI factor of resolution scaling (setter: 0.1..10).
    float resolutionScalingFixedDPIFactor = 1.0f;
};
