/*
 * Turns a dotted field path on a managed behaviour into a type code and a byte offset, then reads
 * and writes values at that offset. Resolving walks the path one name at a time, adding up offsets
 * while it stays inside the same object, and checks the result against the object's size. The
 * accessors do no such check: they rely on a binding that resolved successfully and on an object
 * of the class it was resolved for.
 */
#include "Runtime/Playables/Scripting/BehaviourFieldBinding.h"

#include <cstring>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// The object header the runtime counts in every field offset, value types' fields included.
constexpr int32_t kManagedObjectHeaderSize = 16;
constexpr uint32_t kFieldAttributeStatic = 0x10;

// Only asked with an object in hand, so with the runtime running: the table is built on first use.
ScriptingClassPtr CoreClass(int row)
{
    return GetCoreScriptingClasses().Class(row);
}

// The first instance field of that name in the class or a base, most derived first; the bases
// stop below PlayableBehaviour and ScriptableObject.
ScriptingFieldPtr FindCandidateField(ScriptingClassPtr klass, const char* name, size_t length)
{
    const ScriptingClassPtr behaviourClass = CoreClass(kCoreRowPlayableBehaviour);
    const ScriptingClassPtr scriptableClass = CoreClass(kCoreRowScriptableObject);
    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    for (ScriptingClassPtr current = klass; current != nullptr && current != behaviourClass && current != scriptableClass;
         current = GetScriptingClassParent(current))
    {
        // The list is reused for each class on the way up, so it is emptied before the next
        // class's fields go in.
        fields.clear();
        GetScriptingClassFields(current, fields);
        for (ScriptingFieldPtr field : fields)
        {
            // A static field's offset is into the class's statics, not the object.
            if ((GetScriptingFieldFlags(field) & kFieldAttributeStatic) != 0)
                continue;
            const char* fieldName = GetScriptingFieldName(field);
            // The name may run on into the rest of the path: for "a.b" the first name has length 1
            // but no terminator after it. Hence the length test before the byte comparison.
            if (std::strlen(fieldName) == length && std::memcmp(fieldName, name, length) == 0)
                return field;
        }
    }
    return nullptr;
}

// The number of bytes an accessor touches for a type; 0 marks a type that cannot be bound.
int32_t BoundSize(uint32_t type)
{
    switch (type)
    {
    case kBehaviourFieldBoolean:
        return 1;
    case kBehaviourFieldSingle:
        return 4;
    case kBehaviourFieldDouble:
        return 8;
    default:
        return 0;
    }
}
} // namespace

bool ResolveBehaviourField(const char* path, ScriptingObjectPtr behaviour, BehaviourFieldBinding& binding)
{
    if (path == nullptr || behaviour == nullptr)
        return false;
    const ScriptingClassPtr objectClass = GetManagedObjectClass(behaviour);
    ScriptingClassPtr klass = objectClass;
    // Summed in 64 bits so that adding nested offsets cannot wrap before the range check.
    int64_t offset = 0;
    ScriptingFieldPtr field = nullptr;
    for (const char* name = path;;)
    {
        const char* end = std::strchr(name, '.');
        const size_t length = end != nullptr ? size_t(end - name) : std::strlen(name);
        field = FindCandidateField(klass, name, length);
        if (field == nullptr)
            return false;
        offset += GetScriptingFieldOffset(field);
        // A nested field's offset counts a header that an embedded value does not have. With an
        // outer field at 24 and an inner one reported at 20, the value lies at 24 + 20 - 16 = 28.
        if (name != path)
            offset -= kManagedObjectHeaderSize;
        if (end == nullptr)
            break;
        // Only a value type's fields lie inside this object.
        klass = GetScriptingFieldClass(field);
        if (klass == nullptr || !IsScriptingClassValueType(klass))
            return false;
        name = end + 1;
    }
    const uint32_t type = uint32_t(GetScriptingTypeKind(GetScriptingFieldType(field)));
    const int32_t size = BoundSize(type);
    // The runtime's offsets keep a field inside its object; a value past the instance is refused
    // rather than written.
    if (size != 0 && (offset < kManagedObjectHeaderSize || offset + size > GetScriptingClassInstanceSize(objectClass)))
        return false;
    // Also reached for types of size 0, so a filled binding does not mean success; callers must
    // look at the return value.
    binding.m_Type = type;
    binding.m_Offset = int32_t(offset);
    binding.m_Reserved = 0;
    return size != 0;
}

bool ResolveScriptedField(const char* path, ScriptingObjectPtr behaviour, ResolvedScriptedField& field)
{
    // A local binding takes the partial result, so the caller's field stays untouched when this
    // returns false.
    BehaviourFieldBinding binding;
    if (!ResolveBehaviourField(path, behaviour, binding))
        return false;
    field = ResolvedScriptedField{int32_t(binding.m_Type), binding.m_Offset, 0};
    return true;
}

bool IsFloatBinding(const BehaviourFieldBinding& binding)
{
    return binding.m_Type == kBehaviourFieldSingle || binding.m_Type == kBehaviourFieldDouble;
}

bool IsBoolBinding(const BehaviourFieldBinding& binding)
{
    return binding.m_Type == kBehaviourFieldBoolean;
}

void SetBoundFloat(const BehaviourFieldBinding& binding, void* object, float value)
{
    uint8_t* field = static_cast<uint8_t*>(object) + binding.m_Offset;
    // Every type other than double is handled as a 4-byte single, so callers test IsFloatBinding
    // first.
    if (binding.m_Type == kBehaviourFieldDouble)
    {
        // Widened before the copy so that all 8 bytes of the field are written; copying the
        // float's 4 bytes would leave half of the old value.
        const double wide = value;
        std::memcpy(field, &wide, sizeof(wide));
    }
    else
        std::memcpy(field, &value, sizeof(value));
}

float GetBoundFloat(const BehaviourFieldBinding& binding, const void* object)
{
    const uint8_t* field = static_cast<const uint8_t*>(object) + binding.m_Offset;
    if (binding.m_Type == kBehaviourFieldDouble)
    {
        double wide;
        std::memcpy(&wide, field, sizeof(wide));
        // Narrowing may round: a double that has no exact float equivalent does not come back
        // unchanged.
        return float(wide);
    }
    float value;
    std::memcpy(&value, field, sizeof(value));
    return value;
}

void SetBoundByte(const BehaviourFieldBinding& binding, void* object, uint8_t value)
{
    static_cast<uint8_t*>(object)[binding.m_Offset] = value;
}

uint8_t GetBoundByte(const BehaviourFieldBinding& binding, const void* object)
{
    return static_cast<const uint8_t*>(object)[binding.m_Offset];
}

void SetAnimatedPropertyValue(const BehaviourFieldBinding& binding, void* object, float value)
{
    // For a boolean, 0.0005 gives 0 and -0.5 gives 1. NaN fails both comparisons and gives 0.
    if (IsFloatBinding(binding))
        SetBoundFloat(binding, object, value);
    else if (IsBoolBinding(binding))
        SetBoundByte(binding, object, value > 0.001f || value < -0.001f ? 1 : 0);
}

float GetAnimatedPropertyValue(const BehaviourFieldBinding& binding, const void* object)
{
    if (IsFloatBinding(binding))
        return GetBoundFloat(binding, object);
    // Any non-zero byte reads as 1.0, so a boolean animated with 0.3 is read back as 1.0, not 0.3.
    if (IsBoolBinding(binding))
        return GetBoundByte(binding, object) != 0 ? 1.0f : 0.0f;
    return 0.0f;
}
