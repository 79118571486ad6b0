// A RectTransform's stored form from untrusted bytes: the binary read in either byte order and the
// type-checked read under the class's own layout. Checked on every input:
// - every read leaves the layout dirty, whatever the reader thought of the bytes;
// - once the links the read may have taken are cut (loading repairs them before the layout is
//   used), the first rectangle read brings the layout up to date, and a root's rectangle is
//   exactly as large as its size delta whenever the stored anchors and size are numbers;
// - an accepted read written back reads again into another RectTransform with the same five
//   layout pairs, bit for bit.
//
// Input: byte 0 picks the read (bit 0 the other byte order, bit 1 the type-checked kind); the rest
// is the object's bytes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
constexpr const char* kRootName = "RectTransform";

struct FuzzState
{
    RectTransform* read = nullptr;
    RectTransform* again = nullptr;
    TypeTree layout{kMemTempAlloc};
};

FuzzState& State()
{
    static FuzzState* state = [] {
        RegisterAllClasses();
        GetTypeRegistry()->InitializeTypeIndices();
        RegisterBuiltinTypeConverters();
        // The class registers its old field name (and its message handler, into the table).
        GetMessageHandlerTable().Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        RectTransform::InitializeClass();
        FuzzState* made = new FuzzState;
        const TypeRecord* type = RectTransform::GetClassTypeRecord();
        made->read = static_cast<RectTransform*>(CreateObjectOfType(type));
        made->again = static_cast<RectTransform*>(CreateObjectOfType(type));
        QUELT_FUZZ_CHECK(made->read != nullptr && made->again != nullptr, "no RectTransform could be made");
        made->read->Reset();
        made->again->Reset();
        TypeTreeBuildTransfer build;
        build.Init(&made->layout, 0, made->read, static_cast<int32_t>(sizeof(RectTransform)));
        build.TransferRoot(*made->read, kRootName);
        return made;
    }();
    return *state;
}

bool Read(const uint8_t* data, size_t size, RectTransform& rect, bool swapped, bool typeChecked)
{
    if (typeChecked)
        return ReadTypeCheckedFuzzRoot(State().layout, rect, kRootName, data, size,
            swapped ? uint32_t(kTransferSwapByteOrder) : 0u);
    return swapped ? ReadFuzzRoot<SwappedBinaryStreamReadTransfer>(rect, kRootName, data, size)
                   : ReadFuzzRoot<BinaryStreamReadTransfer>(rect, kRootName, data, size);
}

/// The read may name any registered object as child, father or GameObject; loading checks those
/// links before the layout is used, so they are cut here, with the block the read did not touch.
void CutLinks(RectTransform& rect)
{
    rect.GetChildrenInternal().clear();
    rect.SetParentInternal(nullptr);
    rect.SetGameObjectInternal(nullptr);
    if (rect.GetHierarchy() != nullptr)
        ReleaseTransformHierarchy(rect);
}

bool SameBits(const Vector2f& a, const Vector2f& b)
{
    return std::memcmp(&a, &b, sizeof(Vector2f)) == 0;
}

bool IsFinite(const Vector2f& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzState& state = State();
    if (size == 0)
        return 0;
    const bool swapped = (data[0] & 1) != 0;
    const bool typeChecked = (data[0] & 2) != 0;
    RectTransform& rect = *state.read;
    rect.GetRect();

    const bool accepted = Read(data + 1, size - 1, rect, swapped, typeChecked);
    QUELT_FUZZ_CHECK(rect.IsRectDirty(), "a read left the layout clean");
    CutLinks(rect);

    const Rectf rectangle = rect.GetRect();
    QUELT_FUZZ_CHECK(!rect.IsRectDirty(), "reading the rectangle left the layout dirty");
    if (IsFinite(rect.GetAnchorMin()) && IsFinite(rect.GetAnchorMax()) && IsFinite(rect.GetSizeDelta()))
        QUELT_FUZZ_CHECK(rectangle.width == rect.GetSizeDelta().x && rectangle.height == rect.GetSizeDelta().y,
            "a root's rectangle is not as large as its size delta");

    if (accepted)
    {
        const std::vector<uint8_t> written = WriteFuzzRoot(rect, kRootName);
        RectTransform& again = *state.again;
        QUELT_FUZZ_CHECK(Read(written.data(), written.size(), again, false, false), "a written layout was refused");
        CutLinks(again);
        QUELT_FUZZ_CHECK(SameBits(again.GetAnchorMin(), rect.GetAnchorMin()) &&
                SameBits(again.GetAnchorMax(), rect.GetAnchorMax()) &&
                SameBits(again.GetAnchoredPosition(), rect.GetAnchoredPosition()) &&
                SameBits(again.GetSizeDelta(), rect.GetSizeDelta()) && SameBits(again.GetPivot(), rect.GetPivot()),
            "a written layout read back differently");
    }
    // The next input starts from a layout that is up to date.
    rect.Reset();
    return 0;
}
