#pragma once
// Real-time lights as the GI kit takes them: an engine light becomes the kit's light record
// (spot 96 bytes, point and directional 64), carried to the kit's command thread in a light
// command (144 and 112 bytes) that the command ring holds by value. The runtime keeps one GUID
// per light and resends a light only when its change hash moves.
//
// The command holds a counted reference to the light's falloff table from the moment it is made
// until it has run on the command thread (where the kit copies the table), so a light whose table
// is replaced or freed meanwhile never leaves the kit reading freed samples.
//
// Main thread, except the commands' Execute, which runs on the kit's command thread.
#include <cstdint>

#include "Runtime/GI/Kit/GeoGuid.h"
#include "Runtime/GI/Kit/InputLighting.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Hashing/Hash128.h"

class Light;
struct LightFalloffTable;
struct SharedLightData;

namespace Enlighten
{
class MultithreadCpuUpdateManager;
}

/// The kit type of an engine light type (spot 0, point 1, directional 2); -1 for area lights and
/// anything else the kit does not take.
int32_t GetGIKitLightType(int32_t engineType);

// The kit's light records, little endian as the kit reads them.
struct alignas(16) GISpotLightRecord
{
    int32_t type = Enlighten::kInputLightSpot;
    uint8_t flag = 0;
    uint8_t zero4[3] = {};
    uint64_t zero8 = 0;
    Vector4f position{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4f direction{0.0f, 0.0f, 1.0f, 0.0f};
    Vector4f colour{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t reserved64 = 0;
    float range = 0.0f;
    float outerAngle = 0.0f;
    float innerAngle = 0.0f;
    const float* falloffTable = nullptr;
    uint8_t reserved88[8] = {};
};

struct alignas(16) GIPointLightRecord
{
    int32_t type = Enlighten::kInputLightPoint;
    uint8_t flag = 0;
    uint8_t zero4[3] = {};
    uint64_t zero8 = 0;
    Vector4f position{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4f colour{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t reserved48 = 0;
    float range = 0.0f;
    const float* falloffTable = nullptr;
};

struct alignas(16) GIDirectionalLightRecord
{
    int32_t type = Enlighten::kInputLightDirectional;
    uint8_t flag = 0;
    uint8_t zero4[3] = {};
    uint64_t zero8 = 0;
    Vector4f direction{0.0f, 0.0f, 1.0f, 0.0f};
    Vector4f colour{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t reserved48 = -1;
    uint8_t reserved52[12] = {};
};

static_assert(sizeof(GISpotLightRecord) == 96 && sizeof(GIPointLightRecord) == 64 &&
        sizeof(GIDirectionalLightRecord) == 64,
    "the kit's light records");

/// The base of the light commands: the counted falloff reference (in the room the record's
/// alignment leaves after the command's table pointer) and the kit operation every kind runs.
class GILightCommand
{
public:
    GILightCommand() = default;
    /// Takes one reference of `falloff` (null holds nothing).
    explicit GILightCommand(LightFalloffTable* falloff);
    GILightCommand(GILightCommand&& other) noexcept : m_Falloff(other.m_Falloff) { other.m_Falloff = nullptr; }
    GILightCommand(const GILightCommand&) = delete;
    GILightCommand& operator=(const GILightCommand&) = delete;
    /// Drops the falloff reference.
    virtual ~GILightCommand();
    /// Command thread (or at once unthreaded): hands the light to the kit.
    virtual void Execute(Enlighten::MultithreadCpuUpdateManager& manager) { (void)manager; }

    LightFalloffTable* GetFalloffReference() const { return m_Falloff; }

protected:
    /// Sends {GUID, light} to the kit's light entry.
    static void SendToKit(Enlighten::MultithreadCpuUpdateManager& manager, const Geo::GeoGuid& guid,
        const Enlighten::InputLight& light);

private:
    LightFalloffTable* m_Falloff = nullptr;
};

/// The tail every command carries after its record.
struct GILightCommandTail
{
    Geo::GeoGuid guid;
    uint8_t flags[2] = {0, 1};
    int32_t values[2] = {0, 1};
};

class GISpotLightCommand : public GILightCommand
{
public:
    GISpotLightCommand(const GISpotLightRecord& record, const Geo::GeoGuid& guid, LightFalloffTable* falloff);
    GISpotLightCommand(GISpotLightCommand&&) noexcept = default;
    void Execute(Enlighten::MultithreadCpuUpdateManager& manager) override;

    GISpotLightRecord m_Record;
    GILightCommandTail m_Tail;
};

class GIPointLightCommand : public GILightCommand
{
public:
    GIPointLightCommand(const GIPointLightRecord& record, const Geo::GeoGuid& guid, LightFalloffTable* falloff);
    GIPointLightCommand(GIPointLightCommand&&) noexcept = default;
    void Execute(Enlighten::MultithreadCpuUpdateManager& manager) override;

    GIPointLightRecord m_Record;
    GILightCommandTail m_Tail;
};

class GIDirectionalLightCommand : public GILightCommand
{
public:
    GIDirectionalLightCommand(const GIDirectionalLightRecord& record, const Geo::GeoGuid& guid);
    GIDirectionalLightCommand(GIDirectionalLightCommand&&) noexcept = default;
    void Execute(Enlighten::MultithreadCpuUpdateManager& manager) override;

    GIDirectionalLightRecord m_Record;
    GILightCommandTail m_Tail;
};

static_assert(sizeof(GISpotLightCommand) == 144 && sizeof(GIPointLightCommand) == 112 &&
        sizeof(GIDirectionalLightCommand) == 112,
    "the light commands' room in the command ring");

/// The colour the light bounces: its final colour times the bounce intensity with linear
/// intensity on, else colour times intensity times bounce converted gamma to linear per channel
/// (alpha scaled, never converted).
Vector4f GetGILightColor(const SharedLightData& light);

/// The spot record of the light (any type's values; the caller checks the type).
GISpotLightRecord MakeGISpotLightRecord(const SharedLightData& light);
GIPointLightRecord MakeGIPointLightRecord(const SharedLightData& light);
GIDirectionalLightRecord MakeGIDirectionalLightRecord(const SharedLightData& light);

/// Sends the light under `guid` to the kit (queued on its command thread, or run at once when it
/// has none). False, doing nothing, for a null manager, a type the kit does not take (area
/// lights) and a bounce intensity of exactly 0; a negative bounce is sent.
bool UpdateGILight(const Geo::GeoGuid& guid, const SharedLightData& light, Enlighten::MultithreadCpuUpdateManager* manager);

/// Everything about the light the GI result depends on (refreshing the light from its Transform
/// first): type, placement quantised to thousandths (a directional light's position left out),
/// range, angle, colour, intensities, shadows, colour temperature and the two graphics-settings
/// switches.
Hash128 ComputeGILightHash(Light& light);

/// Appends to `out` the lights of the light manager, in its order, that take part in the GI and
/// share a bit of their bake type with `mask`: not persistent, enabled, active in the hierarchy,
/// intensity above 0. Answers how many were appended; 0 at once for a mask of 0.
int32_t CollectGILights(uint32_t mask, dynamic_array<Light*>& out);
