/*
 * Binds animation curves to float properties through a small table of parallel arrays.
 * Registration appends an entry under the hash of its path. Binding then takes two steps:
 * GenerateBinding turns a path into that hash, and BindValue turns the hash into an entry index
 * stored in the curve. Reads and writes afterwards go straight to the getter or setter at that
 * index, without another search.
 */
#include "Runtime/Player/Geometry/AnimatableFloatProperties.h"

#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Memory/Text/FormatString.h"

float AnimatableFloatProperties::GetFloatValue(const CustomBoundCurve& curve) const
{
    // The index came from BindValue on this table; anything else is not a binding of ours.
    if (curve.target == nullptr || curve.attribute >= m_Count)
        return 0.0f;
    return m_Getters[curve.attribute](*curve.target);
}

void AnimatableFloatProperties::SetFloatValue(const CustomBoundCurve& curve, float value) const
{
    if (curve.target == nullptr || curve.attribute >= m_Count)
        return;
    m_Setters[curve.attribute](*curve.target, value);
}

bool AnimatableFloatProperties::GenerateBinding(const char* path, bool isPPtrCurve, uint32_t& attribute) const
{
    // The leading :: is needed: inside the class the member of the same name hides the free
    // function.
    return ::GenerateBinding(*this, path, isPPtrCurve, attribute);
}

const TypeRecord* AnimatableFloatProperties::BindValue(Object& target, uint32_t attribute, CustomBoundCurve& curve) const
{
    (void)target;
    int32_t index = -1;
    // The false says this is not a reference curve; GenerateBinding has already refused those. The
    // target plays no part, since an entry serves every object of the class.
    const TypeRecord* type = ::BindValue(*this, attribute, false, index);
    // From here the curve carries an index instead of a hash: the second property registered gives
    // 1. A failed lookup leaves the curve as it was.
    if (type != nullptr)
        curve.attribute = static_cast<uint32_t>(index);
    return type;
}

int32_t AnimatableFloatProperties::FindEntry(uint32_t hash) const
{
    // The scan stops at m_Count because unused slots hold hash 0, which is also the hash of an
    // empty path. The first match wins, so a path registered twice resolves to its earlier entry.
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        if (m_Hashes[i] == hash)
            return static_cast<int32_t>(i);
    }
    return -1;
}

AnimatableFloatProperties* CreateAnimatableFloatProperties()
{
    void* block = AllocateMemory(sizeof(AnimatableFloatProperties), 16, kMemAnimation, kAllocateOptionNone, __FILE__,
        __LINE__);
    return new (block) AnimatableFloatProperties();
}

void DestroyAnimatableFloatProperties(AnimatableFloatProperties* table)
{
    if (table == nullptr)
        return;
    // The object was built by placement new in a raw block, so its destructor is called by hand
    // before the block is freed under the label it was allocated with.
    table->~AnimatableFloatProperties();
    FreeMemory(table, kMemAnimation);
}

uint32_t AnimatablePropertyPathHash(const char* path)
{
    // The same hash as the scripting API's property names; a null path hashes as the empty one.
    return Crc32OfText(path);
}

bool RegisterAnimatableFloatProperty(AnimatableFloatProperties& table, const char* path, const TypeRecord* valueType,
    AnimatableFloatProperties::Getter getter, AnimatableFloatProperties::Setter setter)
{
    // The arrays are fixed; a 17th entry would write past them.
    if (table.m_Count >= AnimatableFloatProperties::kMaxProperties)
    {
        ReportError(FormatString("Cannot register the animatable property \"%s\": a class may register at most %u.",
            path != nullptr ? path : "", static_cast<unsigned>(AnimatableFloatProperties::kMaxProperties))
                        .c_str());
        return false;
    }
    // The old count is the new entry's index, and all four arrays must be filled at that same
    // index. Paths are not checked for duplicates.
    const uint32_t index = table.m_Count++;
    table.m_Hashes[index] = AnimatablePropertyPathHash(path);
    table.m_Getters[index] = getter;
    table.m_Setters[index] = setter;
    table.m_ValueTypes[index] = valueType;
    return true;
}

bool GenerateBinding(const AnimatableFloatProperties& table, const char* attributePath, bool isReference,
    uint32_t& attribute)
{
    if (isReference || table.GetCount() == 0)
        return false;
    const uint32_t hash = AnimatablePropertyPathHash(attributePath);
    if (table.FindEntry(hash) < 0)
        return false;
    // The caller receives the hash, not the index; it is written only on success.
    attribute = hash;
    return true;
}

const TypeRecord* BindValue(const AnimatableFloatProperties& table, uint32_t attribute, bool isReference, int32_t& index)
{
    if (isReference)
        return nullptr;
    const int32_t found = table.FindEntry(attribute);
    if (found < 0)
        return nullptr;
    index = found;
    return table.GetValueType(static_cast<size_t>(found));
}
