#pragma once
// The lights a particle system places on its light-carrying particles. Each instance is a copy of
// the template light's shared record under "Particles", counted: the system holds one reference,
// and every view whose visible-light list took the instance holds one more, dropped when the
// view's list is released. An instance a view still holds is set aside at the next step, out of
// every later view's reach, until the view lets go; the others return to the free list and are
// placed again, so a steady number of lights allocates nothing per step.
//
// Threads: RefreshTemplate and Place in the system's update, which may be its job; Cull on the
// main thread once that update is finished; Release while no job of the system runs. Only the
// reference counts are shared with the views.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

struct CullResults;
struct CullingParameters;
struct LightCullingCamera;
class ParticleSystemModules;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;
struct SharedLightData;
class LightsModule;
class ParticleSystemParticles;

class ParticleLightInstances
{
public:
    ParticleLightInstances() = default;
    ~ParticleLightInstances() { Release(); }
    ParticleLightInstances(const ParticleLightInstances&) = delete;
    ParticleLightInstances& operator=(const ParticleLightInstances&) = delete;

    /// Drops the template and takes a reference to `light` (null: none this step). A template of
    /// another light than the instances were made from discards every instance. `cubeRootSizes`:
    /// 3D sizes combine by cube root rather than square root.
    void RefreshTemplate(SharedLightData* light, int32_t lightInstanceID, bool cubeRootSizes);
    /// Moves every placed or set-aside instance that no view holds to the end of the free list, and
    /// the placed ones a view still holds aside: nothing stays placed.
    void Recycle();
    /// Recycles, then places one instance on every particle whose light flag is set, in index
    /// order, shaped by the module's settings (nothing without a template).
    void Place(const LightsModule& settings, const ParticleSystemModules& modules, const ParticleSystemReadOnlyState& readOnly,
        const ParticleSystemState& state, const ParticleSystemParticles& particles);
    /// Appends this step's placed instances of `lightType` that the view sees to its list, in placement
    /// order, at most `maxLights` (0: all) of them, when the template itself may light the view.
    /// Returns the number added. Main thread, after the view's own light culling.
    int32_t Cull(int32_t maxLights, int32_t lightType, const LightCullingCamera& camera, const CullingParameters& parameters,
        CullResults& results);
    /// Drops the template and every instance (a view holding one keeps it until it lets go).
    void Release();

    const SharedLightData* GetTemplate() const { return m_Template; }
    size_t GetPlacedCount() const { return m_Placed.size(); }
    const SharedLightData& GetPlaced(size_t index) const { return *m_Placed[index]; }
    size_t GetFreeCount() const { return m_Free.size() - m_FreeHead; }
    size_t GetHeldCount() const { return m_Held.size(); }

private:
    SharedLightData* TakeInstance();

    /// The instances placed this step: the only ones a view is given.
    dynamic_array<SharedLightData*> m_Placed{kMemParticles};
    /// Instances of earlier steps that views still hold.
    dynamic_array<SharedLightData*> m_Held{kMemParticles};
    /// Ready for reuse from `m_FreeHead` on, taken from the front and returned at the back.
    dynamic_array<SharedLightData*> m_Free{kMemParticles};
    size_t m_FreeHead = 0;
    /// A counted reference to the template's record, or null.
    SharedLightData* m_Template = nullptr;
    /// The Light the instances were copied from.
    int32_t m_TemplateInstanceID = 0;
    bool m_CubeRootSizes = false;
};
