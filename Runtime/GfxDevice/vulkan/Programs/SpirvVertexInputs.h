#pragma once
// Which vertex channel feeds which input location of a vertex stage. The cross-compiler names a
// vertex stage's inputs after the channels they read ("in_POSITION0", "in_NORMAL0", ...), so the
// names recorded in the module say where the pipeline must bind each channel. Any thread.
#include <cstddef>
#include <cstdint>

/// Vertex channels a vertex stage can read (0 position, 1 normal, 2 colour, 3-6 texture
/// coordinates 0-3, 7 tangent).
constexpr int kSpirvVertexChannelCount = 8;

struct SpirvVertexInputs
{
    SpirvVertexInputs();
    /// Input location of each channel, -1 where the stage does not read it.
    int32_t locations[kSpirvVertexChannelCount];
    /// Bit i set when channel i has a location.
    uint32_t channelMask = 0;
    /// An input no pipeline of this device can feed: a name that is no channel's, no location or
    /// one at or past `locationLimit`, two inputs of one channel, or a malformed module.
    bool unsupported = false;
};

/// The channel an input name stands for, -1 for none.
int32_t VertexChannelOfInputName(const char* name, size_t length);

/// Reads the Input variables of a module (built-ins skipped) with their names and Location
/// decorations. Every instruction's word count and operand is checked against the module.
SpirvVertexInputs FindSpirvVertexInputs(const uint32_t* words, size_t wordCount, uint32_t locationLimit);
