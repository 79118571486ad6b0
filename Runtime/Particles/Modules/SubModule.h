#pragma once
// Sub-emitters: other particle systems that emit out of this system's particles while each lives,
// when it collides or when it dies, taking over some of its values. The list is kept as stored or
// as scripts set it (it may name a system twice, the owner itself or nothing at all); the collector
// decides what of it takes part in an update.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystem;

/// When a sub-emitter fires. Scripts may store any other value.
enum SubEmitterType : int32_t
{
    kSubEmitterBirth = 0,
    kSubEmitterCollision = 1,
    kSubEmitterDeath = 2,
};

/// What a sub-emitter's particles take over from their parent particle (bits).
enum SubEmitterProperties : uint32_t
{
    kSubEmitterInheritColor = 1,
    kSubEmitterInheritSize = 2,
    kSubEmitterInheritRotation = 4,
    kSubEmitterInheritLifetime = 8,
};

/// One sub-emitter: the emitting system's instance ID (0 for none), when it fires and what it
/// takes over from the parent particle.
struct ParticleSubEmitterEntry
{
    int32_t emitter = 0;
    int32_t type = 0;
    int32_t properties = 0;

    bool operator==(const ParticleSubEmitterEntry&) const = default;

    static const char* GetTypeString() { return "SubEmitterData"; }
    static constexpr size_t kTransferMinimumBytes = 20;
    /// "emitter" (a reference), "type", "properties". An element of the first form knew no
    /// lifetime bit: it loads without it.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class SubModule : public ParticleSystemModule
{
public:
    SubModule();
    /// Every setting back to its default (switched off, no sub-emitters; the list keeps its storage).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        (void)visit;
    }

    /// The list's size, except 0 for a list whose one entry names no live system (what a new
    /// module and old data without sub-emitters hold). Whether the module is on is not asked.
    /// Main thread: it may load the named system.
    uint32_t GetSubEmittersCount() const;
    /// Appends {emitter, type, properties} (emitter 0 for none), first dropping a lone entry
    /// that names no live system; answers the new entry.
    ParticleSubEmitterEntry& AddSubEmitter(int32_t emitter, int32_t type, int32_t properties);
    /// Removes entry `index` (which must exist); the later ones move down one place.
    void RemoveSubEmitter(size_t index);
    /// The emitter of the `index`-th entry of `type` that names a system (list order); 0 when
    /// there is none.
    int32_t GetSubEmitterPtr(int32_t type, int32_t index) const;
    /// Names `emitter` in the entry GetSubEmitterPtr finds; without one, appends {emitter, type, 0}.
    void SetSubEmitterPtr(int32_t type, int32_t index, int32_t emitter);
    /// True when any entry, whatever it names, hands its particles the parent's size: the update
    /// then keeps every particle's current size for them.
    bool InheritsSize() const;

    /// The systems that take part when the module is on, grouped birth, collision, death, each
    /// group in ascending (signed) instance ID, one system once per type; unset entries, systems
    /// that do not resolve, have no GameObject or whose GameObject's own flag is off are left out,
    /// and so is `owner` (reported as a loop). `systems` (and `properties` unless null) have room
    /// for GetSubEmittersCount(). Answers how many were written. Main thread.
    int32_t CollectSubEmitters(const ParticleSystem* owner, ParticleSystem** systems, int32_t* properties, int32_t& birthCount,
        int32_t& collisionCount, int32_t& deathCount) const;

    dynamic_array<ParticleSubEmitterEntry> subEmitters{kMemParticles};

    static const char* GetTypeString() { return "SubModule"; }
    /// "enabled", then "subEmitters"; the first form's six references become the list.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// The one report of a sub-emitter list that leads back to a system already on its way (itself
/// included): "Sub-emitter loop ignored at <name>", once per system. The system is skipped there.
void ReportSubEmitterLoop(const char* name, int32_t instanceID);
