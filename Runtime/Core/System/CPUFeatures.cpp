/*
 * Detects processor features in two steps: ReadCPUIDSnapshot collects raw register values, and
 * DecodeCPUFeatures turns them into flags without touching the processor. DetectCPUFeatures joins
 * the two and stores the result in one process-wide record, which a static object fills before
 * main.
 */
#include "Runtime/Core/System/CPUFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define QUELT_HAS_CPUID 1
#else
#define QUELT_HAS_CPUID 0
#endif

namespace
{
constexpr uint32_t kLeaf1EdxSSE2 = 1u << 26;
constexpr uint32_t kLeaf1EcxSSE3 = 1u << 0;
constexpr uint32_t kLeaf1EcxPCLMULQDQ = 1u << 1;
constexpr uint32_t kLeaf1EcxSSSE3 = 1u << 9;
constexpr uint32_t kLeaf1EcxFMA = 1u << 12;
constexpr uint32_t kLeaf1EcxSSE41 = 1u << 19;
constexpr uint32_t kLeaf1EcxSSE42 = 1u << 20;
constexpr uint32_t kLeaf1EcxOSXSAVE = 1u << 27;
constexpr uint32_t kLeaf1EcxAVX = 1u << 28;
constexpr uint32_t kLeaf1EcxF16C = 1u << 29;
constexpr uint32_t kLeaf7EbxAVX2 = 1u << 5;
constexpr uint32_t kLeaf7EbxAVX512F = 1u << 16;
constexpr uint32_t kLeaf7EcxVPCLMULQDQ = 1u << 10;
// SSE and AVX register state must both be enabled for the AVX registers to survive a context switch.
constexpr uint64_t kSSEAndAVXState = 0x6;
// The opmask registers and both halves of the 32 512-bit registers.
constexpr uint64_t kAVX512State = 0xE0;

// Constant-initialised, so `detected` reads false even if another file's static constructor asks
// before this file's have run.
CPUFeatureFlags s_CPUFeatureFlags;

#if QUELT_HAS_CPUID
uint64_t ReadEnabledRegisterState()
{
    uint32_t low = 0;
    uint32_t high = 0;
    // With ecx 0 this reads extended control register 0, returned as two 32-bit halves in edx and
    // eax.
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<uint64_t>(high) << 32) | low;
}
#endif

struct CPUFeatureDetector
{
    CPUFeatureDetector() { DetectCPUFeatures(); }
};

CPUFeatureDetector s_CPUFeatureDetector;
} // namespace

CPUIDSnapshot ReadCPUIDSnapshot()
{
    CPUIDSnapshot snapshot;
#if QUELT_HAS_CPUID
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count(0, 0, eax, ebx, ecx, edx);
    snapshot.highestLeaf = eax;
    // Leaf 1 does not exist then, and the zeros left in the snapshot decode to no features.
    if (snapshot.highestLeaf == 0)
        return snapshot;
    __cpuid_count(1, 0, eax, ebx, ecx, edx);
    snapshot.leaf1 = CPUIDRegisters {eax, ebx, ecx, edx};
    // xgetbv faults unless the operating system has enabled it, which OSXSAVE tells.
    if ((ecx & kLeaf1EcxOSXSAVE) != 0)
        snapshot.enabledRegisterState = ReadEnabledRegisterState();
    // Asking for a leaf above the highest can return another leaf's data, whose bits would pass
    // for features.
    if (snapshot.highestLeaf >= 7)
    {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        snapshot.leaf7 = CPUIDRegisters {eax, ebx, ecx, edx};
    }
#endif
    return snapshot;
}

CPUFeatureFlags DecodeCPUFeatures(const CPUIDSnapshot& snapshot)
{
    CPUFeatureFlags flags;
    const CPUIDRegisters leaf1 = snapshot.highestLeaf != 0 ? snapshot.leaf1 : CPUIDRegisters {};
    flags.sse2 = (leaf1.edx & kLeaf1EdxSSE2) != 0;
    flags.sse3 = (leaf1.ecx & kLeaf1EcxSSE3) != 0;
    flags.ssse3 = (leaf1.ecx & kLeaf1EcxSSSE3) != 0;
    flags.sse41 = (leaf1.ecx & kLeaf1EcxSSE41) != 0;
    flags.sse42 = (leaf1.ecx & kLeaf1EcxSSE42) != 0;
    flags.fma = (leaf1.ecx & kLeaf1EcxFMA) != 0;
    flags.f16c = (leaf1.ecx & kLeaf1EcxF16C) != 0;
    flags.pclmulqdq = (leaf1.ecx & kLeaf1EcxPCLMULQDQ) != 0;

    const bool processorHasAVX = (leaf1.ecx & kLeaf1EcxOSXSAVE) != 0 && (leaf1.ecx & kLeaf1EcxAVX) != 0;
    // Both bits must be set, hence the comparison with the whole mask: a state of 0x7 passes,
    // while 0x3 leaves only 0x2 and turns AVX off.
    flags.avx = processorHasAVX && (snapshot.enabledRegisterState & kSSEAndAVXState) == kSSEAndAVXState;
    if (flags.avx && snapshot.highestLeaf > 6)
    {
        flags.avx2 = (snapshot.leaf7.ebx & kLeaf7EbxAVX2) != 0;
        flags.avx512f = (snapshot.leaf7.ebx & kLeaf7EbxAVX512F) != 0;
        // Needs the three AVX-512 state bits on top: 0xE7 passes, 0x7 does not.
        flags.vpclmulqdq512 = flags.avx512f && (snapshot.leaf7.ecx & kLeaf7EcxVPCLMULQDQ) != 0 &&
            (snapshot.enabledRegisterState & kAVX512State) == kAVX512State;
    }
    // Set even when no feature was found, so that GetCPUFeatureFlags does not detect again on each
    // call.
    flags.detected = true;
    return flags;
}

void DetectCPUFeatures()
{
    s_CPUFeatureFlags = DecodeCPUFeatures(ReadCPUIDSnapshot());
}

const CPUFeatureFlags& GetCPUFeatureFlags()
{
    if (!s_CPUFeatureFlags.detected)
        DetectCPUFeatures();
    return s_CPUFeatureFlags;
}
