#pragma once
// Particles for the geometry job tests: along x in rows, sizes growing, seeded colours and seeds,
// moving up, all alive; and the renderer beside a system.
#include <cstdint>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"

inline void FillGeometryTestParticles(ParticleSystemParticles& particles, uint32_t count)
{
    particles.ReserveForCount(count);
    particles.Resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        particles.position.x[i] = 0.5f * float(i % 97);
        particles.position.y[i] = 0.25f * float(i % 13);
        particles.position.z[i] = 5.0f + 0.01f * float(i % 7);
        for (ParticleFloat3Arrays* a : {&particles.velocity, &particles.moduleVelocity})
        {
            a->x[i] = 0.0f;
            a->y[i] = 0.0f;
            a->z[i] = 0.0f;
        }
        particles.velocity.y[i] = 1.0f + float(i % 3);
        particles.rotation.z[i] = 0.1f * float(i % 11);
        particles.size.x[i] = 0.5f + 0.125f * float(i % 5);
        particles.color[i] = ColorRGBA32(uint8_t(i), uint8_t(i * 7), uint8_t(i * 13), 255);
        particles.randomSeed[i] = i * 2654435761u;
        particles.agePercent[i] = float(i % 90);
    }
}

inline ParticleSystemRenderer& GeometryTestRendererOf(ParticleSystem& system)
{
    return *static_cast<ParticleSystemRenderer*>(
        FindComponentOfType(*system.GetGameObjectPtr(), *ParticleSystemRenderer::GetClassTypeRecord()));
}
