#include "Runtime/Animation/Binding/BuiltinAnimatorAttributes.h"

#include <iterator>

#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{
// Root motion first, then the root pose; the order is the attribute index stored in bindings.
const char* const kBuiltinAnimatorAttributes[] = {
    "MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w",
    "RootT.x", "RootT.y", "RootT.z", "RootQ.x", "RootQ.y", "RootQ.z", "RootQ.w",
};
constexpr int32_t kBuiltinAnimatorAttributeCount = static_cast<int32_t>(std::size(kBuiltinAnimatorAttributes));
} // namespace

int32_t GetBuiltinAnimatorAttributeCount()
{
    return kBuiltinAnimatorAttributeCount;
}

int32_t GetBuiltinAnimatorAttributeIndex(uint32_t attributeHash)
{
    for (int32_t i = 0; i < kBuiltinAnimatorAttributeCount; ++i)
        if (Crc32OfText(kBuiltinAnimatorAttributes[i]) == attributeHash)
            return i;
    return -1;
}

const char* GetBuiltinAnimatorAttributeName(int32_t index)
{
    return index >= 0 && index < kBuiltinAnimatorAttributeCount ? kBuiltinAnimatorAttributes[index] : nullptr;
}

bool IsAnimatorType(const TypeRecord& type)
{
    return type.persistentTypeID == kAnimatorPersistentID;
}
