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

RectTransform* BoundRectTransform(Object& object)
{
    return object.IsDerivedFrom(*RectTransform::GetClassTypeRecord()) ? static_cast<RectTransform*>(&object) : nullptr;
}
} // namespace

uint32_t RectTransformLocalZBinding::GetAttributeHash()
{
    return Crc32End(Crc32Update(Crc32Begin(), kAttributeName, std::strlen(kAttributeName)));
}

float RectTransformLocalZBinding::GetValue(const Object& bound) const
{
    RectTransform* rect = BoundRectTransform(const_cast<Object&>(bound));
    return rect != nullptr ? rect->GetLocalPosition().z : 0.0f;
}

void RectTransformLocalZBinding::SetValue(Object& bound, float value) const
{
    RectTransform* rect = BoundRectTransform(bound);
    if (rect == nullptr)
        return;
    const Vector3f local = rect->GetLocalPosition();
    if (local.z == value)
        return;
    rect->WriteLocalPosition(Vector3f(local.x, local.y, value), 0);
    rect->ApplyLoadedState(kAnimatedWriteMode);
}

bool RectTransformLocalZBinding::BindByName(const char* attributeName, int32_t flag, LocalZBindingRecord& record) const
{
    if (flag != 0 || std::strcmp(attributeName, kAttributeName) != 0)
        return false;
    record.attribute = GetAttributeHash();
    return true;
}

const TypeRecord* RectTransformLocalZBinding::GetValueType(const LocalZBindingRecord& record) const
{
    return record.attribute == GetAttributeHash() ? MessageParameterType(kFloatParameterID) : nullptr;
}

const char* RectTransformLocalZBinding::GetAttributeName(const char* attributeName) const
{
    return std::strcmp(attributeName, kAttributeName) == 0 ? kAttributeName : "";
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
    binding->~RectTransformLocalZBinding();
    FreeMemory(binding, kMemAnimation);
}
