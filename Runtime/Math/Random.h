#pragma once
// Marsaglia's xorshift128 generator, the four-lane form that particle systems step in vector
// registers, and the process-wide generator behind the script API's Random class.
// A Rand is a plain value: any thread may use its own; the scripting one is main-thread only.
#include <cstdint>

/// The four state words of a Rand.
struct RandState
{
    uint32_t x;
    uint32_t y;
    uint32_t z;
    uint32_t w;
};

/// An xorshift128 generator.
class Rand
{
public:
    /// A generator seeded with `seed`.
    explicit Rand(uint32_t seed = 0) { InitState(seed); }

    /// Reseeds: x = seed and each further word is the previous one times 1812433253 plus 1.
    void InitState(uint32_t seed);
    /// The next 32-bit word.
    uint32_t Get();
    /// The next value in [0, 1], both ends reachable, from the low 23 bits of the next word.
    float GetFloat();

    /// The current state words.
    RandState GetState() const { return m_State; }
    /// Replaces the state words (the script API's Random.state).
    void SetState(const RandState& state) { m_State = state; }

    /// Maps a drawn word to [0, 1] by its low 23 bits, as GetFloat does.
    static float ToFloat(uint32_t value);

private:
    RandState m_State;
};

/// Four Rand lanes stored word-major: the x words of lanes 0-3, then the y, z and w words.
struct alignas(16) Rand4
{
    uint32_t x[4];
    uint32_t y[4];
    uint32_t z[4];
    uint32_t w[4];
};

/// Seeds lane i with Rand::InitState(seed + 367 * i). Any thread.
void SeedRandom4(Rand4& out, uint32_t seed);

/// The process-wide generator of the script API, seeded from the calendar time before main.
/// Main thread only: it has no lock.
Rand& GetScriptingRand();
