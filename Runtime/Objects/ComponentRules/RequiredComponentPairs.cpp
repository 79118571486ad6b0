/*
 * Keeps the requirement pairs as constant class names and resolves them once into pointers to
 * class records. Each name is searched in the class catalogue first and then among a few local
 * records for classes that are never registered. The result lives in a function-local static that
 * is filled during static initialisation, and GetRequiredComponentPairTable hands it out. Only
 * addresses are stored, so a runtime index assigned to a record afterwards is seen by whoever
 * reads the table later.
 */
#include "Runtime/Objects/ComponentRules/RequiredComponentPairs.h"

#include <cstring>
#include <iterator>

#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{
// Classes that require another one but that this player never registers: their records keep the
// undefined runtime index, so building the rules drops their rows.
constexpr TypeRecord MakeUnregisteredRecord(const char* name)
{
    // Being constexpr, this lets the array below be initialised as constant data, so its names are
    // readable even if the pair table is filled early in static initialisation.
    return TypeRecord{nullptr, nullptr, name, "", -1, -1, kUndefinedRuntimeTypeIndex, 0, false, false, false, false,
        nullptr, 0};
}
// The names must match those used in kPairNames, because FindRecordByName finds these records by
// text. Each needs its own record so that a row keeps a distinct, non-null component.
TypeRecord s_UnregisteredRecords[] = {
    MakeUnregisteredRecord("UnregisteredTransformUser"),
    MakeUnregisteredRecord("UnregisteredRigidbodyUser1"),
    MakeUnregisteredRecord("UnregisteredRigidbodyUser2"),
    MakeUnregisteredRecord("UnregisteredRigidbodyUser3"),
    MakeUnregisteredRecord("UnregisteredRigidbodyUser4"),
    MakeUnregisteredRecord("UnregisteredRigidbodyUser5"),
};

// One row before it is resolved. Holding names instead of record pointers keeps the table constant
// and independent of how the records are laid out.
struct PairNames
{
    const char* component;
    const char* required;
};

// In the table's fixed order (a class listed twice has two identical rows; the second adds nothing).
constexpr PairNames kPairNames[] = {
    {"SpriteRenderer", "Transform"}, {"SpriteRenderer", "Transform"}, {"Light", "Transform"}, {"FlareLayer", "Camera"},
    {"GUIElement", "Transform"}, {"GUITexture", "Transform"}, {"GUILayer", "Camera"}, {"Camera", "Transform"},
    {"BillboardRenderer", "Transform"}, {"Halo", "Transform"}, {"MeshFilter", "Transform"},
    {"SkinnedMeshRenderer", "Transform"}, {"Renderer", "Transform"}, {"TrailRenderer", "Transform"},
    {"LineRenderer", "Transform"}, {"MeshRenderer", "Transform"}, {"SortingGroup", "Transform"},
    {"ParticleSystem", "Transform"}, {"ParticleSystemRenderer", "Transform"}, {"ParticleSystemRenderer", "Transform"},
    {"WorldParticleCollider", "Transform"}, {"Rigidbody", "Transform"}, {"Joint", "Rigidbody"},
    {"UnregisteredRigidbodyUser1", "Rigidbody"}, {"UnregisteredRigidbodyUser2", "Rigidbody"},
    {"UnregisteredRigidbodyUser3", "Rigidbody"}, {"UnregisteredRigidbodyUser4", "Rigidbody"},
    {"UnregisteredRigidbodyUser5", "Rigidbody"}, {"ConstantForce", "Rigidbody"}, {"Collider", "Transform"},
    {"BoxCollider", "Transform"}, {"SphereCollider", "Transform"}, {"MeshCollider", "Transform"},
    {"CapsuleCollider", "Transform"}, {"CharacterController", "Transform"}, {"WheelCollider", "Transform"},
    {"Cloth", "Transform"}, {"Cloth", "SkinnedMeshRenderer"}, {"UnregisteredTransformUser", "Transform"},
    {"TextMesh", "Transform"}, {"TextMesh", "MeshRenderer"}, {"Canvas", "RectTransform"},
    {"TerrainCollider", "Transform"}, {"AudioListener", "Transform"}, {"AudioSource", "Transform"},
    {"AudioReverbZone", "Transform"}, {"AudioLowPassFilter", "AudioBehaviour"},
    {"AudioHighPassFilter", "AudioBehaviour"}, {"AudioDistortionFilter", "AudioBehaviour"},
    {"AudioEchoFilter", "AudioBehaviour"}, {"AudioChorusFilter", "AudioBehaviour"},
    {"AudioReverbFilter", "AudioBehaviour"}, {"Grid", "Transform"}, {"EllipsoidParticleEmitter", "Transform"},
    {"ParticleAnimator", "Transform"}, {"ParticleRenderer", "Transform"}, {"Rigidbody2D", "Transform"},
    {"Collider2D", "Transform"}, {"CircleCollider2D", "Transform"}, {"BoxCollider2D", "Transform"},
    {"EdgeCollider2D", "Transform"}, {"CapsuleCollider2D", "Transform"}, {"CompositeCollider2D", "Rigidbody2D"},
    {"CompositeCollider2D", "Transform"}, {"PolygonCollider2D", "Transform"}, {"Joint2D", "Transform"},
    {"Joint2D", "Rigidbody2D"}, {"AnchoredJoint2D", "Transform"}, {"AnchoredJoint2D", "Rigidbody2D"},
    {"SpringJoint2D", "Transform"}, {"SpringJoint2D", "Rigidbody2D"}, {"DistanceJoint2D", "Transform"},
    {"DistanceJoint2D", "Rigidbody2D"}, {"FrictionJoint2D", "Transform"}, {"FrictionJoint2D", "Rigidbody2D"},
    {"HingeJoint2D", "Transform"}, {"HingeJoint2D", "Rigidbody2D"}, {"RelativeJoint2D", "Transform"},
    {"RelativeJoint2D", "Rigidbody2D"}, {"SliderJoint2D", "Transform"}, {"SliderJoint2D", "Rigidbody2D"},
    {"TargetJoint2D", "Transform"}, {"TargetJoint2D", "Rigidbody2D"}, {"FixedJoint2D", "Transform"},
    {"FixedJoint2D", "Rigidbody2D"}, {"WheelJoint2D", "Transform"}, {"WheelJoint2D", "Rigidbody2D"},
    {"ConstantForce2D", "Rigidbody2D"}, {"SpriteMask", "Transform"}, {"Tilemap", "Transform"},
    {"TilemapRenderer", "Tilemap"}, {"TilemapRenderer", "Transform"}, {"TilemapCollider2D", "Tilemap"},
    {"TilemapCollider2D", "Transform"}, {"VideoPlayer", "Transform"},
};
// PairTable loops up to the constant from the header, not up to the size of this array. Adding or
// removing a row therefore has to change kRequiredComponentPairCount too, or the build stops here.
static_assert(std::size(kPairNames) == kRequiredComponentPairCount);

// A linear search by exact, case-sensitive name. Filling the table calls it twice per row, 190
// times for 95 rows, and the result is kept, so the cost is paid once.
const TypeRecord* FindRecordByName(const char* name)
{
    const ClassCatalogueRow* rows = GetClassCatalogue();
    for (size_t row = 0; row < GetClassCatalogueSize(); ++row)
    {
        // The catalogue's rows and records run in parallel: the name at position n belongs to the
        // record at position n.
        if (std::strcmp(rows[row].name, name) == 0)
            return &GetClassCatalogueRecords()[row];
    }
    // Reached only when the catalogue has no such name, so a catalogue class takes precedence over
    // a local record of the same name.
    for (TypeRecord& record : s_UnregisteredRecords)
    {
        if (std::strcmp(record.className, name) == 0)
            return &record;
    }
    // A name found in neither place leaves a null pointer in its row. Code that builds rules from
    // the rows has to test for null before it reads a record.
    return nullptr;
}

// Filled during static initialisation; the catalogue rows are constant data and the records'
// addresses are fixed, so the order against other translation units does not matter.
struct PairTable
{
    RequiredComponentPair rows[kRequiredComponentPairCount];

    PairTable()
    {
        // Rows keep their position from kPairNames: the pair of Joint and Rigidbody stands at
        // index 22 in both arrays.
        for (size_t row = 0; row < kRequiredComponentPairCount; ++row)
            rows[row] = {FindRecordByName(kPairNames[row].component), FindRecordByName(kPairNames[row].required)};
    }
};

// The local static is built on the first call, whichever translation unit makes it, so a caller
// that runs during static initialisation also gets a filled table.
const PairTable& GetPairTable()
{
    static const PairTable s_Table;
    return s_Table;
}

// Nothing reads this reference. Its initialiser makes the first call, which fills the table during
// static initialisation even when no other code asks for it.
[[maybe_unused]] const PairTable& s_FilledBeforeMain = GetPairTable();
}

const RequiredComponentPair* GetRequiredComponentPairTable(size_t& count)
{
    // The count is written on every call. The returned rows are static storage, which the caller
    // must not free.
    count = kRequiredComponentPairCount;
    return GetPairTable().rows;
}
