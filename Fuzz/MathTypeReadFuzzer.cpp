// The stored forms of gradients and curves read from arbitrary bytes, natively and byte-swapped,
// by the binary read and by the type-checked read under the objects' own tree: stored gradient key
// counts end inside the eight slots, no curve holds more keys than the bytes could store, every
// cache is invalid after the read, evaluating, tabulating and cutting whatever was read stays in
// bounds (the sanitizers watch), and an object read without error writes back to the same bytes
// through both reads.
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Math/Gradient/OptimizedGradient.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/MathTypes/AnimationCurveTransfer.h"
#include "Runtime/Serialization/MathTypes/GradientTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// Where evaluated values go, so that the evaluations are not optimised away.
volatile float g_FuzzSink = 0.0f;

struct FuzzMathObject
{
    Gradient m_Gradient;
    AnimationCurveFloat m_Float;
    AnimationCurveVector3 m_Vector;
    AnimationCurveQuaternion m_Rotation;

    static const char* GetTypeString() { return "FuzzMathObject"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Gradient, "m_Gradient");
        transfer.Transfer(m_Float, "m_Float");
        transfer.Transfer(m_Vector, "m_Vector");
        transfer.Transfer(m_Rotation, "m_Rotation");
    }
};

template<typename T>
void CheckCurve(const AnimationCurve<T>& curve, size_t rangeSize)
{
    QUELT_FUZZ_CHECK(size_t(curve.GetKeyCount()) * sizeof(Keyframe<T>) <= rangeSize, "a curve holds more keys than the bytes");
    QUELT_FUZZ_CHECK(curve.GetEvaluationCache().startTime == std::numeric_limits<float>::infinity(), "a read left a cache valid");
    QUELT_FUZZ_CHECK(curve.GetClampedCache().startTime == std::numeric_limits<float>::infinity(), "a read left a clamped cache valid");
    const float times[] = {-1.0f, 0.0f, 0.5f, 1.0f, 1e9f, std::numeric_limits<float>::quiet_NaN()};
    for (float time : times)
    {
        g_FuzzSink = g_FuzzSink + CurveValueTraits<T>::Component(curve.Evaluate(time), 0);
        if (curve.GetKeyCount() > 0)
            g_FuzzSink = g_FuzzSink + CurveValueTraits<T>::Component(curve.EvaluateClamped(time), 0);
    }
    if (curve.GetKeyCount() > 0)
    {
        AnimationCurve<T> cut;
        const float first = curve.GetKey(0).time;
        curve.ExtractRange(cut, first + 0.25f, first + 0.75f);
    }
}

void CheckObject(const FuzzMathObject& object, size_t rangeSize)
{
    const Gradient& gradient = object.m_Gradient;
    QUELT_FUZZ_CHECK(gradient.m_NumColorKeys >= 2 && gradient.m_NumColorKeys <= Gradient::kMaxKeys, "a colour key count outside 2..8");
    QUELT_FUZZ_CHECK(gradient.m_NumAlphaKeys >= 2 && gradient.m_NumAlphaKeys <= Gradient::kMaxKeys, "an alpha key count outside 2..8");
    for (float time : {0.0f, 0.3f, 1.0f})
        g_FuzzSink = g_FuzzSink + gradient.Evaluate(time).a;
    OptimizedGradient table;
    gradient.InitializeOptimized(table);
    QUELT_FUZZ_CHECK(table.count >= 1 && table.count <= OptimizedGradient::kMaxBreakpoints, "a breakpoint count outside 1..16");
    CheckCurve(object.m_Float, rangeSize);
    CheckCurve(object.m_Vector, rangeSize);
    CheckCurve(object.m_Rotation, rangeSize);
}

template<class ReadTransfer, class WriteTransfer>
void CheckReads(dynamic_array<uint8_t>& bytes, uint32_t options)
{
    MemoryCacheReader source(bytes);
    FuzzMathObject binary;
    bool binaryOutOfRange;
    {
        ReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(options, kMemDefault);
        reader.Init(source, 0, bytes.size());
        transfer.TransferRoot(binary, "FuzzMathObject");
        binaryOutOfRange = reader.IsOutOfRange();
        reader.End();
    }
    CheckObject(binary, bytes.size());

    // The same bytes under the object's own tree, read by name.
    FuzzMathObject layout;
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &layout, sizeof(layout));
    build.TransferRoot(layout, "FuzzMathObject");
    FuzzMathObject checked;
    bool checkedOutOfRange;
    {
        TypeCheckedReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), options, kMemDefault);
        reader.Init(source, 0, bytes.size());
        transfer.TransferRoot(checked, "FuzzMathObject");
        checkedOutOfRange = reader.IsOutOfRange();
        reader.End();
    }
    CheckObject(checked, bytes.size());
    if (binaryOutOfRange || checkedOutOfRange)
        return;

    // Both reads give the same object, and it writes and reads back to itself.
    const std::vector<uint8_t> written = WriteStoredBytes<WriteTransfer>(binary);
    QUELT_FUZZ_CHECK(WriteStoredBytes<WriteTransfer>(checked) == written, "the binary and the type-checked read differ");
    FuzzMathObject again;
    const StoredReadResult back = ReadStoredBytes<ReadTransfer>(written, again);
    QUELT_FUZZ_CHECK(!back.outOfRange, "a written object did not read back");
    QUELT_FUZZ_CHECK(WriteStoredBytes<WriteTransfer>(again) == written, "an object read back differs from the one written");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the byte order; the rest is the object. The source borrows the fuzz
    // bytes, so its end is the allocation's end.
    const bool swapped = (data[0] & 1) != 0;
    dynamic_array<uint8_t> bytes;
    bytes.assign_external(const_cast<uint8_t*>(data + 1), size - 1);
    if (swapped)
        CheckReads<SwappedBinaryStreamReadTransfer, SwappedBinaryStreamWriteTransfer>(bytes, kTransferSwapByteOrder);
    else
        CheckReads<BinaryStreamReadTransfer, BinaryStreamWriteTransfer>(bytes, kNoTransferOptions);
    return 0;
}
