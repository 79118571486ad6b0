#pragma once
// The noise field's push on one particle, worked out in double precision from the field's own
// definition (gradient noise on a 256-cell lattice, its partial derivatives summed over octaves
// and combined into the curl of three potentials), for the oracle of the particles game.
#include <cstdint>

struct ParticlesGameNoiseField
{
    double frequency = 0.5;
    int octaves = 1;
    double octaveMultiplier = 0.5;
    double octaveScale = 2.0;
    /// The strength on every axis, already divided by the frequency when the field is damped.
    double strength = 1.0;
    /// Where the system's seed shifts the field to, 100 x three draws of its generator.
    double offset[3] = {};
    /// How far the field has scrolled along each sample's last coordinate.
    double scroll = 0.0;
};

/// The field of a system with the given seed: three draws of a generator seeded with the seed
/// itself give the offsets on x, y and z.
ParticlesGameNoiseField ParticlesGameNoiseFieldFor(uint32_t seed, double strength, double frequency, int octaves, bool damping);

/// The velocity the field adds at a place (in the system's space) over one step, per axis.
void ParticlesGameNoiseVelocity(const ParticlesGameNoiseField& field, const double position[3], double velocity[3]);
