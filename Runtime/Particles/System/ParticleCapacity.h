#pragma once
// How many particles a system is expected to hold, and the room made in its storage: for the
// whole play (reserved once) and for each emission batch. Counts come from settings that files and
// scripts supply, so every result stays within the system's limit and the storage's ceiling.
// Main thread, or the system's own update job.
#include <cstddef>
#include <cstdint>

class ParticleSystemModules;
class ParticleSystemParticles;

/// The most particles a reservation asks for, whatever "maxNumParticles" says.
constexpr uint64_t kMaxReservedParticles = 50000;

/// The rate particles alive at once (rates over time and distance times the longest lifetime,
/// rounded up) plus the largest group of bursts that fire within one lifetime of each other.
uint64_t EstimateMaxParticles(const ParticleSystemModules& modules);

/// Reserves min(estimate, "maxNumParticles", 50000) raised to a multiple of 32; answers that capacity.
size_t ReserveExpectedParticles(ParticleSystemParticles& particles, const ParticleSystemModules& modules);

/// Room for up to `requested` new particles without passing `maxParticles` (a limit below 0 counts
/// as 0): the storage grows to the 4-aligned count plus the room, 4-aligned, and the first new
/// index comes back 4-aligned for the four-wide start pass. `granted` receives the room, never
/// negative; the caller emits into [first, first + granted) and compacts.
size_t ReserveNewParticles(ParticleSystemParticles& particles, int64_t maxParticles, size_t requested, size_t& granted);

/// Moves the `count` particles emitted at `source` down to `destination` in increasing order and
/// sets the particle count to destination + count.
void CompactNewParticles(ParticleSystemParticles& particles, size_t source, size_t destination, size_t count);
