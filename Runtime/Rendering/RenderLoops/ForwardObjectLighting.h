#pragma once
// The per-object lighting the forward loop gives every item it draws through its batcher: the
// lightmap rectangles, the LOD fade, the light-probe SH (the ambient probe for an object that
// samples no probes), the light probe proxy volume record, the reflection-probe blend, the probe
// occlusion and the object's own lights (the main light, up to four vertex lights and the lights
// folded into its SH, of its forward light set; for a vertex-lit pass up to eight lights in the
// eight-light arrays), each sent only when it differs from the previous object's, so that objects
// lit alike stay one run. What changes the program or the device's textures (the LOD fade,
// lightmap and light keywords, the lightmaps, the handedness) is pass-level: an item that differs in it starts a run
// of its own, for which the loop calls BeginRun, ApplyObject and BindLightmaps and then applies
// the pass again; an item that continues a run gets ApplyObject only. One forward range, its
// thread and its batcher; the scene's probes, lightmaps and proxy volumes must not change while
// it draws. The render jobs of a range each draw with a lighting of their own made from the
// range's, which computed every set they ask for beforehand (PrepareLightSet) and which they
// only read.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/PerObject/ForwardLightParams.h"
#include "Runtime/Rendering/Lighting/PerObject/ForwardLightSet.h"
#include "Runtime/Rendering/Lighting/PerObject/LightProbeSHState.h"
#include "Runtime/Rendering/Lighting/PerObject/LightmapScaleOffsetSetter.h"
#include "Runtime/Rendering/Lighting/PerObject/LodFadeState.h"
#include "Runtime/Rendering/Lighting/PerObject/ProbeVolumeState.h"
#include "Runtime/Rendering/Lighting/PerObject/ReflectionProbeState.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"

class GlobalShaderState;
class LightProbeProxyVolumeManager;
struct PerObjectLightsOutput;
class SharedLightmapData;
struct ReflectionProbeSnapshot;
struct RenderNode;
struct VisibleLight;
struct VisibleLightList;

/// The view's lights for the objects of one forward range: the per-object light lists of its
/// render nodes (waited for; null for a view without visible lights), the nodes and visible lights
/// they index and the loop's set buffer, which the range appends to.
struct ForwardRangeLights
{
    const RenderNode* nodes = nullptr;
    ForwardLightSetBuffer* sets = nullptr;
    const PerObjectLightsOutput* lists = nullptr;
    const VisibleLightList* lights = nullptr;
};

class ForwardObjectLighting
{
public:
    /// Binds the states to `batcher` (their neutral values go to its device) and takes the current
    /// scene's light probes and ambient probe, lightmaps, proxy volume records and reflection
    /// probes; objects get their lights from `lights` (none without lists).
    explicit ForwardObjectLighting(RenderBatcher& batcher, const ForwardRangeLights& lights = {});
    /// A render job's lighting: `prepared`'s scene state and light sets, read only (`prepared`
    /// outlives it), with states of its own bound to `batcher`.
    ForwardObjectLighting(RenderBatcher& batcher, const ForwardObjectLighting& prepared);
    ~ForwardObjectLighting();
    ForwardObjectLighting(const ForwardObjectLighting&) = delete;
    ForwardObjectLighting& operator=(const ForwardObjectLighting&) = delete;

    /// Whether `next` may continue a run opened by `first`: the same lightmaps, LOD fade sign and
    /// handedness, which the pass is applied with.
    static bool SharesPassState(const RenderNode& first, const RenderNode& next);
    /// Whether node `next` sets the light keywords node `first` set, so that it may continue
    /// first's run: for a base pass the main light's type and cookie and whether it has vertex
    /// lights; for a vertex-lit pass (`vertexLit`) the kinds of its eight lights.
    bool SharesLightKeywords(uint32_t first, uint32_t next, bool vertexLit = false);
    /// For the node that opens a run, after the flush: the LOD fade keywords and the handedness.
    void BeginRun(const RenderNode& node, GlobalShaderState& context);
    /// Node `index`'s per-draw values and light keywords for a pass of light-mode type
    /// `passType`, before it is added to the batcher; a value that changes flushes the items added
    /// before it. Within a run the keywords are the run's (SharesLightKeywords). The vertex-lit
    /// passes ("VERTEX", "VERTEXLM", "VERTEXLMRGBM") get the node's vertex-lit set in the
    /// eight-light arrays, every other pass its main and vertex lights.
    void ApplyObject(uint32_t index, const RenderNode& node, GlobalShaderState& context, int32_t passType);
    /// For the node that opens a run, after its per-draw values and before the pass is applied: the
    /// lightmap keywords and textures.
    void BindLightmaps(const RenderNode& node, GlobalShaderState& context);
    /// Node `index`'s light set, computed on first use; null for a view without light lists.
    const ForwardLightSet* GetLightSet(uint32_t index) { return LightsOf(index); }
    /// Computes the set a pass of light-mode type `passType` of node `index` draws with, so that
    /// the render jobs' lightings find it.
    void PrepareLightSet(uint32_t index, int32_t passType);
    /// Whether passes of light-mode type `passType` take their lights from the eight-light arrays.
    static bool IsVertexLitPass(int32_t passType);
    /// For an additive pass, after the object's values: `light` as the one light it adds, at
    /// `multiplier` times its colour, with its light-type keywords and without vertex lights.
    void ApplyAdditiveLight(const VisibleLight& light, float multiplier, GlobalShaderState& context);

private:
    /// The unlit light slots and keywords: no light reaches the object.
    void ApplyNoLights(GlobalShaderState& context);
    RenderBatcher& m_Batcher;
    /// A render job's: the range's lighting whose sets it reads; null for the range's own.
    const ForwardObjectLighting* m_Prepared = nullptr;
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
    void InitStates();
    static const ForwardLightSet* PreparedSet(const dynamic_array<const ForwardLightSet*>& sets, uint32_t index);
    /// Node `index`'s light set, computed on first use (null without lists).
    const ForwardLightSet* LightsOf(uint32_t index);
    /// The same for a vertex-lit pass: up to eight lights, all vertex lights.
    const ForwardLightSet* VertexLitLightsOf(uint32_t index);
    const ForwardLightSet* ComputeLights(uint32_t index, uint8_t flags);
    ForwardRangeLights m_Lights;
    /// No probes and a zero ambient probe: what the sets are computed with.
    LightProbeContext m_NoAmbient;
    int32_t m_MaxPixelLights = 0;
    ForwardLightBindings m_LightBindings;
    /// The eight light slots hold no light since this object last wrote them: nothing else writes
    /// them while it lives, so unlit objects after the first skip rewriting them.
    bool m_NoLightsSent = false;
    /// By node index: its set once computed, else kLightsNotComputed.
    dynamic_array<const ForwardLightSet*> m_NodeLights{kMemTempAlloc};
    /// The same for the vertex-lit sets, sized when the first is asked for: most ranges have none.
    dynamic_array<const ForwardLightSet*> m_NodeVertexLitLights{kMemTempAlloc};
};
