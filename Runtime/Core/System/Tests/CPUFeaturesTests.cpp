/*
 * Feeds hand-built CPUID register values to DecodeCPUFeatures and compares the flags it returns
 * with expected ones, so the first two tests don't depend on the processor they run on. Both walk
 * a table whose rows become snapshots through MakeSnapshot. The last test reads the real processor
 * instead and compares the process-wide flags with a fresh decode.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/System/CPUFeatures.h"

namespace
{
// The kEcx and kEdx masks apply to leaf 1 and the kEbx masks to leaf 7, so a mask passed in the
// wrong MakeSnapshot argument would stand for another feature.
constexpr uint32_t kEcxSSE3 = 1u << 0;
constexpr uint32_t kEcxSSSE3 = 1u << 9;
constexpr uint32_t kEcxFMA = 1u << 12;
constexpr uint32_t kEcxSSE41 = 1u << 19;
constexpr uint32_t kEcxSSE42 = 1u << 20;
constexpr uint32_t kEcxOSXSAVE = 1u << 27;
constexpr uint32_t kEcxAVX = 1u << 28;
constexpr uint32_t kEcxF16C = 1u << 29;
constexpr uint32_t kEdxSSE2 = 1u << 26;
constexpr uint32_t kEbxAVX2 = 1u << 5;
constexpr uint32_t kEbxAVX512F = 1u << 16;
// PCLMULQDQ is not included; the carry-less multiplication test adds that bit row by row.
constexpr uint32_t kAllEcx = kEcxSSE3 | kEcxSSSE3 | kEcxFMA | kEcxSSE41 | kEcxSSE42 | kEcxOSXSAVE | kEcxAVX | kEcxF16C;

// Leaf 7's ecx is not a parameter, so a test that depends on it must set it on the returned
// snapshot.
CPUIDSnapshot MakeSnapshot(uint32_t highestLeaf, uint32_t ecx, uint32_t edx, uint64_t enabledState, uint32_t leaf7Ebx)
{
    CPUIDSnapshot snapshot;
    snapshot.highestLeaf = highestLeaf;
    snapshot.leaf1.ecx = ecx;
    snapshot.leaf1.edx = edx;
    snapshot.enabledRegisterState = enabledState;
    snapshot.leaf7.ebx = leaf7Ebx;
    return snapshot;
}
} // namespace

TEST(CPUFeatures, DecodingFollowsTheLeafBitsAndTheEnabledRegisterState)
{
    struct Row
    {
        const char* name;
        CPUIDSnapshot snapshot;
        // fma, f16c, avx512f, avx2, avx, sse42, sse41, ssse3, sse3, sse2
        bool expect[10];
    };
    // The enabled state is a bit mask: bit 1 is the SSE state and bit 2 the AVX state, and avx
    // needs both plus OSXSAVE and its own bit. So 0x7 passes, while 0x3 lacks bit 2 and 0x4 lacks
    // bit 1; either turns off avx, avx2 and avx512f together. fma and f16c stay true in those rows
    // because they follow their leaf 1 bits alone.
    const Row rows[] = {
        {"everything present and enabled", MakeSnapshot(7, kAllEcx, kEdxSSE2, 0x7, kEbxAVX2 | kEbxAVX512F),
            {true, true, true, true, true, true, true, true, true, true}},
        {"AVX without the operating system's AVX state",
            MakeSnapshot(7, kAllEcx, kEdxSSE2, 0x3, kEbxAVX2 | kEbxAVX512F),
            {true, true, false, false, false, true, true, true, true, true}},
        {"AVX without the SSE state", MakeSnapshot(7, kAllEcx, kEdxSSE2, 0x4, kEbxAVX2),
            {true, true, false, false, false, true, true, true, true, true}},
        {"AVX without OSXSAVE", MakeSnapshot(7, kAllEcx & ~kEcxOSXSAVE, kEdxSSE2, 0x7, kEbxAVX2),
            {true, true, false, false, false, true, true, true, true, true}},
        {"OSXSAVE without the AVX bit", MakeSnapshot(7, kAllEcx & ~kEcxAVX, 0, 0x7, kEbxAVX2),
            {true, true, false, false, false, true, true, true, true, false}},
        {"highest leaf 6 keeps AVX2 and AVX-512 off", MakeSnapshot(6, kAllEcx, kEdxSSE2, 0x7, kEbxAVX2 | kEbxAVX512F),
            {true, true, false, false, true, true, true, true, true, true}},
        {"AVX2 without AVX-512", MakeSnapshot(13, kEcxOSXSAVE | kEcxAVX, 0, 0x7, kEbxAVX2),
            {false, false, false, true, true, false, false, false, false, false}},
        {"highest leaf 0 ignores leaf 1", MakeSnapshot(0, kAllEcx, kEdxSSE2, 0x7, kEbxAVX2),
            {false, false, false, false, false, false, false, false, false, false}},
        {"single SSE bits", MakeSnapshot(1, kEcxSSE3 | kEcxSSE41, kEdxSSE2, 0, 0),
            {false, false, false, false, false, false, true, false, true, true}},
        {"single SSE bits, the others", MakeSnapshot(1, kEcxSSSE3 | kEcxSSE42 | kEcxF16C, 0, 0, 0),
            {false, true, false, false, false, true, false, true, false, false}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const CPUFeatureFlags flags = DecodeCPUFeatures(row.snapshot);
        // The order must match both `expect` and `names`, since the three arrays are compared by
        // index.
        const bool actual[10] = {flags.fma, flags.f16c, flags.avx512f, flags.avx2, flags.avx, flags.sse42, flags.sse41,
            flags.ssse3, flags.sse3, flags.sse2};
        const char* names[10] = {"fma", "f16c", "avx512f", "avx2", "avx", "sse42", "sse41", "ssse3", "sse3", "sse2"};
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(actual[i], row.expect[i]) << names[i];
        // Holds even for the row with highest leaf 0, where every feature flag is false: it tells
        // that decoding ran, not that something was found.
        EXPECT_TRUE(flags.detected);
    }
}

TEST(CPUFeatures, CarryLessMultiplicationNeedsItsBitAndForWideRegistersTheAVX512State)
{
    constexpr uint32_t kEcxPCLMULQDQ = 1u << 1;
    constexpr uint32_t kLeaf7EcxVPCLMULQDQ = 1u << 10;
    struct Row
    {
        const char* name;
        uint32_t leaf1Ecx;
        uint64_t enabledState;
        uint32_t leaf7Ebx;
        uint32_t leaf7Ecx;
        bool pclmulqdq;
        bool vpclmulqdq512;
    };
    // 0xE7 is 0x7 plus bits 5 to 7, the three parts of the AVX-512 state. 0x67 lacks only bit 7,
    // and that is enough to turn vpclmulqdq512 off. The second row shows that the wide flag does
    // not depend on the PCLMULQDQ bit.
    const Row rows[] = {
        {"both, with every register state", kAllEcx | kEcxPCLMULQDQ, 0xE7, kEbxAVX512F, kLeaf7EcxVPCLMULQDQ, true, true},
        {"no PCLMULQDQ bit", kAllEcx, 0xE7, kEbxAVX512F, kLeaf7EcxVPCLMULQDQ, false, true},
        {"AVX-512 state not enabled", kAllEcx | kEcxPCLMULQDQ, 0x7, kEbxAVX512F, kLeaf7EcxVPCLMULQDQ, true, false},
        {"only part of the AVX-512 state", kAllEcx | kEcxPCLMULQDQ, 0x67, kEbxAVX512F, kLeaf7EcxVPCLMULQDQ, true, false},
        {"VPCLMULQDQ without AVX-512", kAllEcx | kEcxPCLMULQDQ, 0xE7, kEbxAVX2, kLeaf7EcxVPCLMULQDQ, true, false},
        {"AVX-512 without VPCLMULQDQ", kAllEcx | kEcxPCLMULQDQ, 0xE7, kEbxAVX512F, 0, true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CPUIDSnapshot snapshot = MakeSnapshot(7, row.leaf1Ecx, kEdxSSE2, row.enabledState, row.leaf7Ebx);
        snapshot.leaf7.ecx = row.leaf7Ecx;
        const CPUFeatureFlags flags = DecodeCPUFeatures(snapshot);
        EXPECT_EQ(flags.pclmulqdq, row.pclmulqdq);
        EXPECT_EQ(flags.vpclmulqdq512, row.vpclmulqdq512);
    }
}

TEST(CPUFeatures, TheProcessRecordIsDetectedBeforeMainAndMatchesThisProcessor)
{
    const CPUFeatureFlags& flags = GetCPUFeatureFlags();
    EXPECT_TRUE(flags.detected);
    // Reads the processor again, so the stored flags are checked against a second, separate
    // detection.
    const CPUFeatureFlags fresh = DecodeCPUFeatures(ReadCPUIDSnapshot());
    EXPECT_EQ(flags.avx, fresh.avx);
    EXPECT_EQ(flags.avx2, fresh.avx2);
    EXPECT_EQ(flags.sse42, fresh.sse42);
#if defined(__x86_64__)
    EXPECT_TRUE(flags.sse2); // every x86-64 processor has it
#endif
}
