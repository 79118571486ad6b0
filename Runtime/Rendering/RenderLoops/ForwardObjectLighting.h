#pragma once
// The per-object lighting the forward loop gives every item it draws through its batcher: the
// lightmap rectangles, the LOD fade, the light-probe SH (the ambient probe for an object that
// samples no probes), the light probe proxy volume record, the reflection-probe blend and the probe
// occlusion, each sent only when it differs from the previous object's, so that objects lit alike
// stay one run. What changes the program or the device's textures (the LOD fade and lightmap
// keywords, the lightmaps, the handedness) is pass-level: an item that differs in it starts a run
// of its own, for which the loop calls BeginRun, ApplyObject and BindLightmaps and then applies
// the pass again; an item that continues a run gets ApplyObject only. One forward range, its
// thread and its batcher; the scene's probes, lightmaps and proxy volumes must not change while
// it draws.
#include <cstdint>

#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/PerObject/LightProbeSHState.h"
#include "Runtime/Rendering/Lighting/PerObject/LightmapScaleOffsetSetter.h"
#include "Runtime/Rendering/Lighting/PerObject/LodFadeState.h"
#include "Runtime/Rendering/Lighting/PerObject/ProbeVolumeState.h"
#include "Runtime/Rendering/Lighting/PerObject/ReflectionProbeState.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"

class GlobalShaderState;
class LightProbeProxyVolumeManager;
class SharedLightmapData;
struct ReflectionProbeSnapshot;
struct RenderNode;

class ForwardObjectLighting
{
public:
    /// Binds the states to `batcher` (their neutral values go to its device) and takes the current
    /// scene's light probes and ambient probe, lightmaps, proxy volume records and reflection probes.
    explicit ForwardObjectLighting(RenderBatcher& batcher);
    ~ForwardObjectLighting();
    ForwardObjectLighting(const ForwardObjectLighting&) = delete;
    ForwardObjectLighting& operator=(const ForwardObjectLighting&) = delete;

    /// Whether `next` may continue a run opened by `first`: the same lightmaps, LOD fade sign and
    /// handedness, which the pass is applied with.
    static bool SharesPassState(const RenderNode& first, const RenderNode& next);
    /// For the node that opens a run, after the flush: the LOD fade keywords and the handedness.
    void BeginRun(const RenderNode& node, GlobalShaderState& context);
    /// The node's per-draw values, before it is added to the batcher; a value that changes flushes
    /// the items added before it.
    void ApplyObject(const RenderNode& node);
    /// For the node that opens a run, after its per-draw values and before the pass is applied: the
    /// lightmap keywords and textures.
    void BindLightmaps(const RenderNode& node, GlobalShaderState& context);

private:
    RenderBatcher& m_Batcher;
    LightProbeContext m_Probes;
    SharedLightmapData* m_Lightmaps = nullptr;
    const LightProbeProxyVolumeManager* m_Volumes = nullptr;
    const ReflectionProbeSnapshot* m_Reflections = nullptr;
    bool m_ProbeOcclusionFromProbes = false;
    LightmapScaleOffsetSetter m_LightmapScaleOffset;
    LodFadeState m_LodFade;
    LightProbeSHState m_SH;
    ProbeVolumeState m_ProbeVolume;
    ReflectionProbeState m_Reflection;
    ProbeOcclusionSetter m_ProbeOcclusion;
    // Per-object lights (the forward light split and the light built-ins) join here: per object
    // after the probe values, and their pass-level part at the start of BindLightmaps.
};
