#pragma once
// The per-opcode table of the SMOL-V encoding for SPIR-V opcodes 0-330.
#include <cstdint>

constexpr int kSmolVOpcodeCount = 331;

struct SmolVOpcodeData
{
    /// The SPIR-V name without its "Op" prefix ("Nop", "Undef", ...).
    const char* name;
    uint8_t hasResult;
    uint8_t hasType;
    /// Operands after the result coded as deltas from the result id; negative: signed (zigzag).
    int8_t deltaFromResult;
    /// Whether the remaining operands are varints (1) or raw 32-bit words (0).
    uint8_t varRest;
    /// Debug information, dropped by an encode that strips it.
    uint8_t isDebug;
};

extern const SmolVOpcodeData kSmolVOpcodes[kSmolVOpcodeCount];
