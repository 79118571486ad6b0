#pragma once
// The common base of the 22 particle modules: the "enabled" switch and the module's kind. A module
// that is switched off keeps its settings and is skipped by the simulation. Main thread changes a
// module (after waiting for its system's jobs); jobs read it.
#include <cstdint>

/// The modules in the order the modules block holds them.
enum ParticleModuleKind : int32_t
{
    kParticleModuleInitial = 0,
    kParticleModuleShape,
    kParticleModuleEmission,
    kParticleModuleSize,
    kParticleModuleRotation,
    kParticleModuleColor,
    kParticleModuleUV,
    kParticleModuleVelocity,
    kParticleModuleInheritVelocity,
    kParticleModuleForce,
    kParticleModuleExternalForces,
    kParticleModuleClampVelocity,
    kParticleModuleNoise,
    kParticleModuleSizeBySpeed,
    kParticleModuleRotationBySpeed,
    kParticleModuleColorBySpeed,
    kParticleModuleCollision,
    kParticleModuleTrail,
    kParticleModuleTrigger,
    kParticleModuleSub,
    kParticleModuleLights,
    kParticleModuleCustomData,
    kParticleModuleKindCount,
};

/// What a lifecycle observer hears.
enum ParticleModuleEvent : int32_t
{
    kParticleModuleWasReset = 0,
    kParticleModuleWasDestroyed = 1,
};

/// Hears every module's resets and destructions, on the thread that runs them; null: none. For
/// tools and tests that check the order the block runs them in. Main thread.
using ParticleModuleObserver = void (*)(ParticleModuleKind kind, ParticleModuleEvent event);
void SetParticleModuleObserver(ParticleModuleObserver observer);

class ParticleSystemModule
{
public:
    explicit ParticleSystemModule(ParticleModuleKind kind) : m_Kind(kind) {}
    virtual ~ParticleSystemModule();
    ParticleSystemModule(const ParticleSystemModule&) = delete;
    ParticleSystemModule& operator=(const ParticleSystemModule&) = delete;

    ParticleModuleKind GetKind() const { return m_Kind; }
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

    /// The head of every module's stored form: "enabled" (one byte), then padding to 4. A read
    /// that finds no "enabled" keeps the value the module had.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "enabled");
        transfer.Align();
    }

protected:
    /// Every module's Reset ends here.
    void NotifyReset() const;

private:
    ParticleModuleKind m_Kind;
    bool m_Enabled = false;
};
