#pragma once
// The processor features the program may use, detected once before main from cpuid and, for AVX,
// from the register state the operating system enables. Readable from any thread after start-up.
#include <cstdint>

/// One flag per feature; `detected` is set once detection ran. The checksum code's flags follow it.
struct CPUFeatureFlags
{
    bool fma = false;
    bool f16c = false;
    bool avx512f = false;
    bool avx2 = false;
    bool avx = false;
    bool sse42 = false;
    bool sse41 = false;
    bool ssse3 = false;
    bool sse3 = false;
    bool sse2 = false;
    bool detected = false;
    /// Carry-less multiplication on 128-bit registers (PCLMULQDQ).
    bool pclmulqdq = false;
    /// Carry-less multiplication on 512-bit registers: VPCLMULQDQ with AVX-512 Foundation and the
    /// AVX-512 register state enabled by the operating system.
    bool vpclmulqdq512 = false;
};

/// One cpuid answer.
struct CPUIDRegisters
{
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

/// What detection reads from the processor. Leaves that are not read, and the enabled register
/// state when the operating system does not expose it, stay zero.
struct CPUIDSnapshot
{
    /// Highest standard leaf (leaf 0, eax).
    uint32_t highestLeaf = 0;
    /// Leaf 1.
    CPUIDRegisters leaf1;
    /// Leaf 7, sub-leaf 0.
    CPUIDRegisters leaf7;
    /// Extended control register 0 (xgetbv 0).
    uint64_t enabledRegisterState = 0;
};

/// Reads the processor's cpuid leaves and enabled register state. Any thread.
CPUIDSnapshot ReadCPUIDSnapshot();
/// The features a snapshot describes (a pure function of the register values). Any thread.
CPUFeatureFlags DecodeCPUFeatures(const CPUIDSnapshot& snapshot);
/// Fills the process-wide record from this processor. Called by its static initialiser.
void DetectCPUFeatures();
/// The process-wide record (detected on first use should a static constructor ask early). Any
/// thread after static initialisation.
const CPUFeatureFlags& GetCPUFeatureFlags();
