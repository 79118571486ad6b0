/*
 * Turns engine lights into what the GI kit takes, hashes them for change detection and collects
 * those that take part. UpdateGILight maps the engine type, copies the light's values into a
 * record and enqueues it in a command; the command's Execute builds the kit's InputLight from that
 * record, so the engine light may change in between. The falloff samples are shared by pointer
 * instead, which is why spot and point commands hold a reference to the table. Colours and angles
 * are converted while the record is made, not when the command runs.
 */
#include "Runtime/GI/Enlighten/Lights/GILightInput.h"

#include <cmath>
#include <utility>

#include "Runtime/GI/Enlighten/Environment/GIChangeHashes.h"
#include "Runtime/GI/Enlighten/Lookups/GIObjectLookups.h"
#include "Runtime/GI/Kit/MultithreadCpuUpdateManager.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Hashing/SpookyHash.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
// Indexed by the engine type: spot, directional, point.
constexpr int32_t kKitLightTypes[3] = {Enlighten::kInputLightSpot, Enlighten::kInputLightDirectional,
    Enlighten::kInputLightPoint};
// The inner cone's half-angle tangent is this share of the outer's.
constexpr double kSpotInnerTangentShare = 0.71875;
constexpr double kPi = 3.14159265358979323846;

// Without graphics settings both switches read as off.
void GetGraphicsLightSwitches(bool& linearIntensity, bool& colorTemperature)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    linearIntensity = settings != nullptr && settings->GetLightsUseLinearIntensity();
    colorTemperature = settings != nullptr && settings->GetLightsUseColorTemperature();
}

// The caller picks w, since the matrix's fourth row is not read: 1 for a position, 0 for a
// direction.
Vector4f Column(const Matrix4x4f& matrix, int32_t column, float w)
{
    return Vector4f(matrix.Get(0, column), matrix.Get(1, column), matrix.Get(2, column), w);
}

// Answers a bare pointer into the table, which lasts only as long as the table does, so the
// command that carries it must hold a reference to the same table. A light without a table gives
// null.
const float* GetFalloffValues(const SharedLightData& light)
{
    // The kit reads the whole 16-float block: two zeros, the 13 samples, 1.
    return light.falloff.table != nullptr ? light.falloff.table->m_ValueBlock : nullptr;
}

// Fills the fields the three kinds have in common. The w components are dropped, and the cone
// angles are left for the spot command to set.
Enlighten::InputLight ToInputLight(int32_t type, const Vector4f& position, const Vector4f& direction,
    const Vector4f& colour, float range, const float* falloff)
{
    Enlighten::InputLight light;
    light.m_Type = type;
    light.m_Position[0] = position.x;
    light.m_Position[1] = position.y;
    light.m_Position[2] = position.z;
    light.m_Direction[0] = direction.x;
    light.m_Direction[1] = direction.y;
    light.m_Direction[2] = direction.z;
    light.m_Colour[0] = colour.x;
    light.m_Colour[1] = colour.y;
    light.m_Colour[2] = colour.z;
    light.m_Range = range;
    light.m_FalloffTable = falloff;
    return light;
}

// The running hash goes in as the seed and the new one comes out in the same two words, so the
// order of calls is part of the result. The value's raw bytes are hashed, so a type with padding
// would bring in bytes of no fixed value.
template <class Value>
void FeedLightHash(Hash128& hash, const Value& value)
{
    SpookyHash128(&value, sizeof(value), &hash.hashData.u64[0], &hash.hashData.u64[1]);
}
} // namespace

// The range is checked before the table is read, because the engine has types beyond its three
// entries, such as area lights. Engine and kit number the types differently: engine type 2, a
// point light, becomes kInputLightPoint.
int32_t GetGIKitLightType(int32_t engineType)
{
    return engineType >= 0 && engineType <= kLightPoint ? kKitLightTypes[engineType] : -1;
}

// A reference taken here is dropped once, by the destructor: a move clears the source's pointer,
// so only the last holder releases the table.
GILightCommand::GILightCommand(LightFalloffTable* falloff) : m_Falloff(falloff)
{
    if (m_Falloff != nullptr)
        m_Falloff->AddReference();
}

GILightCommand::~GILightCommand()
{
    if (m_Falloff != nullptr)
        m_Falloff->Release();
}

void GILightCommand::SendToKit(
    Enlighten::MultithreadCpuUpdateManager& manager, const Geo::GeoGuid& guid, const Enlighten::InputLight& light)
{
    manager.SetLight(guid, light);
}

// The record's falloffTable points into `falloff`, so both must come from the same light; the base
// class keeps the table alive for that pointer.
GISpotLightCommand::GISpotLightCommand(const GISpotLightRecord& record, const Geo::GeoGuid& guid, LightFalloffTable* falloff)
    : GILightCommand(falloff), m_Record(record)
{
    m_Tail.guid = guid;
}

void GISpotLightCommand::Execute(Enlighten::MultithreadCpuUpdateManager& manager)
{
    Enlighten::InputLight light = ToInputLight(m_Record.type, m_Record.position, m_Record.direction, m_Record.colour,
        m_Record.range, m_Record.falloffTable);
    // Both are full cone angles in radians, converted when the record was made.
    light.m_OuterAngle = m_Record.outerAngle;
    light.m_InnerAngle = m_Record.innerAngle;
    SendToKit(manager, m_Tail.guid, light);
}

GIPointLightCommand::GIPointLightCommand(const GIPointLightRecord& record, const Geo::GeoGuid& guid, LightFalloffTable* falloff)
    : GILightCommand(falloff), m_Record(record)
{
    m_Tail.guid = guid;
}

// The record has no direction, so a fixed unit vector along z fills that field.
void GIPointLightCommand::Execute(Enlighten::MultithreadCpuUpdateManager& manager)
{
    SendToKit(manager, m_Tail.guid,
        ToInputLight(m_Record.type, m_Record.position, Vector4f(0.0f, 0.0f, 1.0f, 0.0f), m_Record.colour,
            m_Record.range, m_Record.falloffTable));
}

// No table goes to the base class, so no reference is counted; Execute passes a null table, a
// range of 0 and the origin as position.
GIDirectionalLightCommand::GIDirectionalLightCommand(const GIDirectionalLightRecord& record, const Geo::GeoGuid& guid)
    : m_Record(record)
{
    m_Tail.guid = guid;
    m_Tail.flags[0] = 1;
}

void GIDirectionalLightCommand::Execute(Enlighten::MultithreadCpuUpdateManager& manager)
{
    SendToKit(manager, m_Tail.guid,
        ToInputLight(m_Record.type, Vector4f(0.0f, 0.0f, 0.0f, 1.0f), m_Record.direction, m_Record.colour, 0.0f,
            nullptr));
}

Vector4f GetGILightColor(const SharedLightData& light)
{
    bool linearIntensity = false;
    bool colorTemperature = false;
    GetGraphicsLightSwitches(linearIntensity, colorTemperature);
    const float bounce = light.m_BounceIntensity;
    if (linearIntensity)
        return Vector4f(light.finalColor.r * bounce, light.finalColor.g * bounce, light.finalColor.b * bounce,
            light.finalColor.a * bounce);
    // The product is converted, so intensity and bounce act as gamma-space factors: a channel of
    // 0.5 gives about 0.214 with k = 1 but 1.0 with k = 2, more than four times as much.
    const float k = light.m_Intensity * bounce;
    return Vector4f(GammaToLinearSpace(light.m_Color.r * k), GammaToLinearSpace(light.m_Color.g * k),
        GammaToLinearSpace(light.m_Color.b * k), light.m_Color.a * k);
}

GISpotLightRecord MakeGISpotLightRecord(const SharedLightData& light)
{
    GISpotLightRecord record;
    record.position = Column(light.localToWorld, 3, 1.0f);
    // Column 2 is the light's z axis in world space; column 3, used above, is its position.
    record.direction = Column(light.localToWorld, 2, 0.0f);
    record.colour = GetGILightColor(light);
    record.range = light.m_Range;
    record.outerAngle = float(double(light.m_SpotAngle) / 360.0 * 2.0 * kPi);
    // The share applies to the tangent of the half-angle, not to the angle itself. For a spot
    // angle of 60 degrees the outer angle is 1.047 radians; tan 30 degrees is 0.577, times 0.71875
    // is 0.415, and twice its arctangent gives an inner angle of 0.787 radians, about 45 degrees.
    const double halfAngle = double(light.m_SpotAngle) * 0.5 / 360.0 * 2.0 * kPi;
    record.innerAngle = float(2.0 * std::atan(kSpotInnerTangentShare * std::tan(halfAngle)));
    record.falloffTable = GetFalloffValues(light);
    return record;
}

GIPointLightRecord MakeGIPointLightRecord(const SharedLightData& light)
{
    GIPointLightRecord record;
    record.position = Column(light.localToWorld, 3, 1.0f);
    record.colour = GetGILightColor(light);
    record.range = light.m_Range;
    record.falloffTable = GetFalloffValues(light);
    return record;
}

GIDirectionalLightRecord MakeGIDirectionalLightRecord(const SharedLightData& light)
{
    GIDirectionalLightRecord record;
    record.direction = Column(light.localToWorld, 2, 0.0f);
    record.colour = GetGILightColor(light);
    return record;
}

// The record is built and the falloff reference taken on the calling thread, before the command is
// queued, so the table cannot go away between here and Execute.
bool UpdateGILight(const Geo::GeoGuid& guid, const SharedLightData& light, Enlighten::MultithreadCpuUpdateManager* manager)
{
    if (manager == nullptr)
        return false;
    const int32_t kitType = GetGIKitLightType(light.m_Type);
    if (kitType < 0 || light.m_BounceIntensity == 0.0f)
        return false;
    // Queued on the kit's command thread when it has one, else run at once on this thread.
    switch (kitType)
    {
    case Enlighten::kInputLightSpot:
        manager->EnqueueCommand(GISpotLightCommand(MakeGISpotLightRecord(light), guid, light.falloff.table));
        break;
    case Enlighten::kInputLightPoint:
        manager->EnqueueCommand(GIPointLightCommand(MakeGIPointLightRecord(light), guid, light.falloff.table));
        break;
    // With -1 ruled out above, the type table leaves only directional for this case.
    default:
        manager->EnqueueCommand(GIDirectionalLightCommand(MakeGIDirectionalLightRecord(light), guid));
        break;
    }
    // True means the light was handed on; with a command thread the kit may not have taken it yet.
    return true;
}

Hash128 ComputeGILightHash(Light& light)
{
    Hash128 hash;
    const SharedLightData& data = light.GetLightData();
    FeedLightHash(hash, data.m_Type);
    // The refresh can change the light's data, so it is fetched again below. Without a light
    // manager the data is hashed as it stands.
    if (LightManager* manager = GetLightManager())
        manager->UpdateLight(light);
    const SharedLightData& current = light.GetLightData();
    Matrix4x4f placement = current.localToWorld;
    // Only the translation column is reset. The rotation stays, so turning a directional light
    // still changes the hash.
    if (current.m_Type == kLightDirectional)
    {
        // Where a directional light stands changes nothing it lights.
        placement.Get(0, 3) = 0.0f;
        placement.Get(1, 3) = 0.0f;
        placement.Get(2, 3) = 0.0f;
        placement.Get(3, 3) = 1.0f;
    }
    FeedLightHash(hash, HashQuantisedMatrix(placement.m_Data));
    // An area light is hashed with its own range, although UpdateGILight does not send such
    // lights.
    const float range = current.m_Type == kLightArea ? current.areaRange : current.m_Range;
    FeedLightHash(hash, range);
    FeedLightHash(hash, current.m_SpotAngle);
    FeedLightHash(hash, current.m_Color);
    FeedLightHash(hash, current.m_Intensity);
    FeedLightHash(hash, current.m_BounceIntensity);
    FeedLightHash(hash, current.m_Shadows.m_Type);
    FeedLightHash(hash, current.m_ColorTemperature);
    bool linearIntensity = false;
    bool colorTemperature = false;
    GetGraphicsLightSwitches(linearIntensity, colorTemperature);
    // The linear-intensity switch changes the colour GetGILightColor gives for the same light, so
    // the hash has to move with it.
    const uint8_t switches[2] = {uint8_t(linearIntensity), uint8_t(colorTemperature)};
    SpookyHash128(&switches[0], 1, &hash.hashData.u64[0], &hash.hashData.u64[1]);
    SpookyHash128(&switches[1], 1, &hash.hashData.u64[0], &hash.hashData.u64[1]);
    // These constants carry no light value but are links in the chain; dropping one would change
    // the resulting hash.
    FeedLightHash(hash, int32_t(0));
    FeedLightHash(hash, int32_t(0));
    FeedLightHash(hash, int64_t(0));
    return hash;
}

// The array is not cleared first, so the answer counts this call's lights and not the array's
// size.
int32_t CollectGILights(uint32_t mask, dynamic_array<Light*>& out)
{
    const LightManager* manager = GetLightManager();
    if (mask == 0 || manager == nullptr)
        return 0;
    int32_t count = 0;
    for (SharedLightData* data : manager->GetLights())
    {
        // The manager lists shared data, so an entry is traced back to its light by instance id;
        // entries that are null or whose light is not found are skipped.
        Light* light = data != nullptr ? FindLightByInstanceID(data->ownerInstanceID) : nullptr;
        if (light == nullptr || light->IsPersistent() || !light->GetEnabled())
            continue;
        const GameObject* gameObject = light->GetGameObjectPtr();
        if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
            continue;
        const SharedLightData& settings = light->GetLightData();
        // The negated comparison refuses a NaN intensity as well as 0 and below. One common bit is
        // enough for the mask: a bake type of 2 passes a mask of 6 but not a mask of 4.
        if (!(settings.m_Intensity > 0.0f) || (settings.GetLightmapBakeType() & mask) == 0)
            continue;
        out.push_back(light);
        ++count;
    }
    return count;
}
