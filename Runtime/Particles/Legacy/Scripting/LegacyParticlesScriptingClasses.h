#pragma once
// The legacy particles' managed classes: the one "Particle" struct the particle arrays are made
// of, looked up on first request and again after the managed domain is reloaded (the table
// registers its fill and release with the module tables' lists). Main thread.
#include "Runtime/Mono/ScriptingTypes.h"

struct LegacyParticlesScriptingClasses
{
    /// Null (reported by the lookup) when the assembly lacks it.
    ScriptingClassPtr particle;
};

/// The table, filled (and its fill and release registered) when there is none.
const LegacyParticlesScriptingClasses& GetLegacyParticlesScriptingClasses();
/// Makes a fresh table current and looks its entry up.
void FillLegacyParticlesScriptingClasses();
/// Frees the table; the next use fills a new one.
void ClearLegacyParticlesScriptingClasses();
