#pragma once
// The managed classes the particle array bindings make their arrays and lists of, looked up on
// first use and again after the managed domain is reloaded (the table registers its fill and
// release with the module tables' lists). A class its assembly lacks is null, silently: games
// that ship without the legacy particles' assembly use the rest. Main thread.
#include "Runtime/Mono/ScriptingTypes.h"

struct alignas(16) ParticleSystemScriptingClasses
{
    /// "QueltEngine.Particle" of the legacy particles' assembly.
    ScriptingClassPtr legacyParticle;
    ScriptingClassPtr particleCollisionEvent;
    /// "QueltEngine.ParticleSystem/Particle".
    ScriptingClassPtr particle;
    ScriptingClassPtr particleSystemVertexStream;
};

/// The table, filled (and its fill and release registered) when there is none.
const ParticleSystemScriptingClasses& GetParticleSystemScriptingClasses();
/// Makes a fresh table current and looks its four classes up.
void FillParticleSystemScriptingClasses();
/// Frees the table; the next use fills a new one.
void ReleaseParticleSystemScriptingClasses();
