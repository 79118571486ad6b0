/*
 * Lets an animation curve read and write the z of a RectTransform's local position. A path is
 * matched by name once and turned into a checksum; binding a value and looking up the name then
 * compare only that checksum. Reads and writes start from the curve's target, and a null target is
 * handled like an object of another class. The creation and destruction functions at the end pair
 * placement new with an explicit destructor call under one memory label.
 */
#include "Runtime/Objects/RectTransform/RectTransformLocalZBinding.h"

#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"

namespace
{
/// The ApplyLoadedState mode of an animated write.
constexpr int32_t kAnimatedWriteMode = 16;

// The class check has to come first, since static_cast itself verifies nothing.
RectTransform* BoundRectTransform(Object& object)
{
    return object.IsDerivedFrom(*RectTransform::GetClassTypeRecord()) ? static_cast<RectTransform*>(&object) : nullptr;
}
} // namespace

uint32_t RectTransformLocalZBinding::GetAttributeHash()
{
    return Crc32End(Crc32Update(Crc32Begin(), kAttributeName, std::strlen(kAttributeName)));
}

float RectTransformLocalZBinding::GetFloatValue(const CustomBoundCurve& curve) const
{
    RectTransform* rect = curve.target != nullptr ? BoundRectTransform(*curve.target) : nullptr;
    return rect != nullptr ? rect->GetLocalPosition().z : 0.0f;
}

void RectTransformLocalZBinding::SetFloatValue(const CustomBoundCurve& curve, float value) const
{
    RectTransform* rect = curve.target != nullptr ? BoundRectTransform(*curve.target) : nullptr;
    if (rect == nullptr)
        return;
    const Vector3f local = rect->GetLocalPosition();
    // Skips both the write and the state update. 0 and -0 compare equal, so a change of sign alone
    // is not written.
    if (local.z == value)
        return;
    // x and y go back as they were read, so only z changes.
    rect->WriteLocalPosition(Vector3f(local.x, local.y, value), 0);
    rect->ApplyLoadedState(kAnimatedWriteMode);
}

bool RectTransformLocalZBinding::GenerateBinding(const char* path, bool isPPtrCurve, uint32_t& attribute) const
{
    // On a mismatch `attribute` keeps the caller's value.
    if (isPPtrCurve || std::strcmp(path, kAttributeName) != 0)
        return false;
    attribute = GetAttributeHash();
    return true;
}

const TypeRecord* RectTransformLocalZBinding::BindValue(Object& target, uint32_t attribute, CustomBoundCurve& curve) const
{
    (void)target;
    if (attribute != GetAttributeHash())
        return nullptr;
    curve.attribute = attribute;
    return MessageParameterType(kFloatParameterID);
}

const char* RectTransformLocalZBinding::GetAttributeName(uint32_t attribute) const
{
    return attribute == GetAttributeHash() ? kAttributeName : "";
}

RectTransformLocalZBinding* CreateRectTransformLocalZBinding()
{
    void* block = AllocateMemory(sizeof(RectTransformLocalZBinding), alignof(RectTransformLocalZBinding), kMemAnimation);
    return new (block) RectTransformLocalZBinding();
}

void DestroyRectTransformLocalZBinding(RectTransformLocalZBinding* binding)
{
    if (binding == nullptr)
        return;
    // The block came from AllocateMemory, so the destructor runs by hand and the memory returns
    // under the label it was taken with.
    binding->~RectTransformLocalZBinding();
    FreeMemory(binding, kMemAnimation);
}
