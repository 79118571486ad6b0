/*
 * Keeps one heap-allocated table of managed classes behind a file-local pointer. The getter fills
 * the table when the pointer is null and registers the fill and release functions together.
 * Filling starts with a release, so a second fill replaces the old table and does not leak it.
 */
#include "Runtime/Particles/Scripting/ParticleSystemScriptingClasses.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
ParticleSystemScriptingClasses* s_ParticleSystemScriptingClasses = nullptr;
} // namespace

void FillParticleSystemScriptingClasses()
{
    // On the first fill the pointer is still null, so the release passes null to FreeMemory.
    ReleaseParticleSystemScriptingClasses();
    void* block = AllocateMemory(sizeof(ParticleSystemScriptingClasses), alignof(ParticleSystemScriptingClasses), kMemScriptManager);
    ParticleSystemScriptingClasses* table = new (block) ParticleSystemScriptingClasses{};
    s_ParticleSystemScriptingClasses = table;
    table->legacyParticle = FindScriptingClass(kParticlesLegacyModuleAssemblyName, "QueltEngine", "Particle");
    table->particleCollisionEvent = FindScriptingClass(kParticleSystemModuleAssemblyName, "QueltEngine", "ParticleCollisionEvent");
    table->particle = FindScriptingClass(kParticleSystemModuleAssemblyName, "QueltEngine", "ParticleSystem/Particle");
    table->particleSystemVertexStream = FindScriptingClass(kParticleSystemModuleAssemblyName, "QueltEngine", "ParticleSystemVertexStream");
}

void ReleaseParticleSystemScriptingClasses()
{
    FreeMemory(s_ParticleSystemScriptingClasses, kMemScriptManager);
    s_ParticleSystemScriptingClasses = nullptr;
}

const ParticleSystemScriptingClasses& GetParticleSystemScriptingClasses()
{
    if (s_ParticleSystemScriptingClasses == nullptr)
    {
        FillParticleSystemScriptingClasses();
        RegisterScriptingClassesCleanup(&FillParticleSystemScriptingClasses, &ReleaseParticleSystemScriptingClasses);
    }
    // The reference is valid until the next release or fill, so fetch it again after either one.
    return *s_ParticleSystemScriptingClasses;
}
