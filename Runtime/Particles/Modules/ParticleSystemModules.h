#pragma once
// The 22 modules of one particle system, always all present: a module that is switched off keeps
// its settings and is skipped. The block holds them in the order below, which differs from their
// stored order in one place (the trail module comes before the trigger module here, after the
// lights module in files). The block lives exactly as long as the particle storage it is freed
// with. Main thread changes it (after waiting for the system's jobs); jobs read it.
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ColorBySpeedModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/CustomDataModule.h"
#include "Runtime/Particles/Modules/EmissionModule.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/InheritVelocityModule.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Modules/LightsModule.h"
#include "Runtime/Particles/Modules/NoiseModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/Modules/TrailModule.h"
#include "Runtime/Particles/Modules/TriggerModule.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"

class ParticleSystemModules
{
public:
    /// Builds every module in member order, each with its defaults.
    ParticleSystemModules() = default;
    /// Destroys the modules in reverse member order, the custom-data module first.
    ~ParticleSystemModules() = default;
    ParticleSystemModules(const ParticleSystemModules&) = delete;
    ParticleSystemModules& operator=(const ParticleSystemModules&) = delete;

    /// Every module's defaults, in the stored order (the trail module after the lights module).
    void ResetAll();

    /// Every module in member order.
    template<typename Visit>
    void ForEachModule(Visit&& visit)
    {
        visit(initial);
        visit(shape);
        visit(emission);
        visit(size);
        visit(rotation);
        visit(color);
        visit(uv);
        visit(velocity);
        visit(inheritVelocity);
        visit(force);
        visit(externalForces);
        visit(clampVelocity);
        visit(noise);
        visit(sizeBySpeed);
        visit(rotationBySpeed);
        visit(colorBySpeed);
        visit(collision);
        visit(trail);
        visit(trigger);
        visit(sub);
        visit(lights);
        visit(customData);
    }

    InitialModule initial;
    ShapeModule shape;
    EmissionModule emission;
    SizeModule size;
    RotationModule rotation;
    ColorModule color;
    UVModule uv;
    VelocityModule velocity;
    InheritVelocityModule inheritVelocity;
    ForceModule force;
    ExternalForcesModule externalForces;
    ClampVelocityModule clampVelocity;
    NoiseModule noise;
    SizeBySpeedModule sizeBySpeed;
    RotationBySpeedModule rotationBySpeed;
    ColorBySpeedModule colorBySpeed;
    CollisionModule collision;
    TrailModule trail;
    TriggerModule trigger;
    SubModule sub;
    LightsModule lights;
    CustomDataModule customData;
};
