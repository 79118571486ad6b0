/*
 * Converts the terrain prototypes between native structs and managed objects, with one ToScript
 * and one FromScript function for each kind. Both directions go through RecordFields, which finds
 * a managed field by its string name and copies raw bytes at that field's offset. The names and
 * the native member types used here therefore have to agree with the managed class, since a
 * misspelt name is skipped without an error. The ToScript functions take the class to instantiate
 * from GetTerrainScriptingClasses and return null when no object could be made.
 */
#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainScriptRecords.h"

#include <cstring>
#include <type_traits>

#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainScriptingClasses.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Terrain/Details/DetailDatabase.h"
#include "Runtime/Terrain/Splats/SplatDatabase.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"

namespace
{
/// The fields of one script record, found by name in the record's own class; a field the class
/// lacks is neither read nor written.
class RecordFields
{
public:
    // A null record is accepted: m_Class stays null, Find then returns null for every name, and no
    // address is ever computed from the null record.
    explicit RecordFields(ScriptingObjectPtr record)
        : m_Record(record), m_Class(record != nullptr ? GetManagedObjectClass(record) : nullptr)
    {
    }

    // Leaves `value` as the caller had it when the field is missing, so defaults set beforehand
    // survive.
    template<class T>
    void Read(const char* name, T& value) const
    {
        static_assert(std::is_trivially_copyable_v<T>);
        // The number of bytes comes from the native type T, not from the managed field. A native
        // member wider than its managed field would also pick up bytes of the neighbouring field.
        if (ScriptingFieldPtr field = Find(name))
            std::memcpy(&value, reinterpret_cast<const char*>(m_Record) + GetScriptingFieldOffset(field), sizeof(T));
    }
    // For plain values only. Object references go through WriteReference, which stores them with
    // the runtime's own setter instead of a byte copy.
    template<class T>
    void Write(const char* name, const T& value) const
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (ScriptingFieldPtr field = Find(name))
            std::memcpy(reinterpret_cast<char*>(m_Record) + GetScriptingFieldOffset(field), &value, sizeof(T));
    }
    /// The instance ID of the engine object a reference field holds; 0 for null or unbound.
    int32_t ReadReference(const char* name) const
    {
        // Starts as null so that a missing field gives the same result as a null reference. Unlike
        // Read, this cannot keep an earlier value.
        ScriptingObjectPtr value = nullptr;
        Read(name, value);
        return GetInstanceIDOfWrapper(value);
    }
    /// The wrapper of the object of that ID (loaded when needed), null for 0 or a missing object.
    void WriteReference(const char* name, int32_t instanceID) const
    {
        // The field is looked up first, so no wrapper is requested, and no object loaded for it,
        // when the class lacks the field.
        if (ScriptingFieldPtr field = Find(name))
            SetScriptingObjectReferenceField(m_Record, field, GetManagedWrapperForInstanceID(instanceID));
    }

private:
    // Nothing is cached: each read or write searches the class again by name.
    ScriptingFieldPtr Find(const char* name) const
    {
        return m_Class != nullptr ? GetScriptingClassFieldByName(m_Class, name) : nullptr;
    }

    ScriptingObjectPtr m_Record;
    ScriptingClassPtr m_Class;
};

ScriptingObjectPtr NewRecord(ScriptingClassPtr klass)
{
    // The class is null when its lookup in the terrain table found nothing; the ToScript functions
    // pass that on as a null record.
    return klass != nullptr ? NewScriptingObject(klass) : nullptr;
}
} // namespace

void RaiseIfAnyElementNull(ScriptingArrayPtr array)
{
    // There is no separate null test, so the skipped loop for a null array rests on its length
    // being reported as 0.
    const int32_t count = GetScriptingArrayLength(array);
    for (int32_t i = 0; i < count; ++i)
        if (GetScriptingArrayElementObject(array, i) == nullptr)
            RaiseNullReferenceExceptionMessage("Element %d is null", i);
}

ScriptingObjectPtr DetailPrototypeToScript(const DetailPrototype& prototype)
{
    ScriptingObjectPtr record = NewRecord(GetTerrainScriptingClasses().detailPrototype);
    if (record == nullptr)
        return nullptr;
    const RecordFields fields(record);
    fields.WriteReference("prototype", prototype.prototype.m_InstanceID);
    fields.WriteReference("prototypeTexture", prototype.prototypeTexture.m_InstanceID);
    // Colours are copied as one block, so the native and managed colour types must have the same
    // component order and size.
    fields.Write("healthyColor", prototype.healthyColor);
    fields.Write("dryColor", prototype.dryColor);
    fields.Write("minWidth", prototype.minWidth);
    fields.Write("maxWidth", prototype.maxWidth);
    fields.Write("minHeight", prototype.minHeight);
    fields.Write("maxHeight", prototype.maxHeight);
    fields.Write("noiseSpread", prototype.noiseSpread);
    fields.Write("bendFactor", prototype.bendFactor);
    fields.Write("renderMode", prototype.renderMode);
    fields.Write("usePrototypeMesh", prototype.usePrototypeMesh);
    return record;
}

// Fills a record the caller supplies rather than returning one. Members not listed here, and plain
// members whose managed field is missing, keep the caller's values. The two references are
// assigned in every case and become 0 when there is nothing to read.
void DetailPrototypeFromScript(ScriptingObjectPtr record, DetailPrototype& prototype)
{
    const RecordFields fields(record);
    prototype.prototype.m_InstanceID = fields.ReadReference("prototype");
    prototype.prototypeTexture.m_InstanceID = fields.ReadReference("prototypeTexture");
    fields.Read("healthyColor", prototype.healthyColor);
    fields.Read("dryColor", prototype.dryColor);
    fields.Read("minWidth", prototype.minWidth);
    fields.Read("maxWidth", prototype.maxWidth);
    fields.Read("minHeight", prototype.minHeight);
    fields.Read("maxHeight", prototype.maxHeight);
    fields.Read("noiseSpread", prototype.noiseSpread);
    fields.Read("bendFactor", prototype.bendFactor);
    fields.Read("renderMode", prototype.renderMode);
    fields.Read("usePrototypeMesh", prototype.usePrototypeMesh);
}

ScriptingObjectPtr SplatPrototypeToScript(const SplatPrototype& prototype)
{
    ScriptingObjectPtr record = NewRecord(GetTerrainScriptingClasses().splatPrototype);
    if (record == nullptr)
        return nullptr;
    const RecordFields fields(record);
    fields.WriteReference("texture", prototype.texture.m_InstanceID);
    fields.WriteReference("normalMap", prototype.normalMap.m_InstanceID);
    // Both tile vectors are copied whole, with the same need for matching layouts as the colours
    // of a detail prototype.
    fields.Write("tileSize", prototype.tileSize);
    fields.Write("tileOffset", prototype.tileOffset);
    fields.Write("specularMetallic", prototype.specularMetallic);
    fields.Write("smoothness", prototype.smoothness);
    return record;
}

SplatPrototype SplatPrototypeFromScript(ScriptingObjectPtr record)
{
    // Plain members the script class has no field for keep what this default construction gives
    // them; the two instance IDs are overwritten regardless.
    SplatPrototype prototype;
    const RecordFields fields(record);
    prototype.texture.m_InstanceID = fields.ReadReference("texture");
    prototype.normalMap.m_InstanceID = fields.ReadReference("normalMap");
    fields.Read("tileSize", prototype.tileSize);
    fields.Read("tileOffset", prototype.tileOffset);
    fields.Read("specularMetallic", prototype.specularMetallic);
    fields.Read("smoothness", prototype.smoothness);
    return prototype;
}

ScriptingObjectPtr TreePrototypeToScript(const TreePrototype& prototype)
{
    ScriptingObjectPtr record = NewRecord(GetTerrainScriptingClasses().treePrototype);
    if (record == nullptr)
        return nullptr;
    const RecordFields fields(record);
    fields.WriteReference("prefab", prototype.prefab.m_InstanceID);
    fields.Write("bendFactor", prototype.bendFactor);
    return record;
}

TreePrototype TreePrototypeFromScript(ScriptingObjectPtr record)
{
    TreePrototype prototype;
    const RecordFields fields(record);
    // A null record ends here as instance ID 0 and leaves bendFactor as constructed, without
    // raising anything. Callers that must refuse null elements check the array with
    // RaiseIfAnyElementNull beforehand.
    prototype.prefab.m_InstanceID = fields.ReadReference("prefab");
    fields.Read("bendFactor", prototype.bendFactor);
    return prototype;
}
