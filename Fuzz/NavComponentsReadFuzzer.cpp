// The stored forms of the navigation components from untrusted bytes: an agent (class 195), a
// scene's navigation settings (196), an obstacle (208) and a link (191), each read by the binary
// read or type-checked under its current layout. Checked on every input:
// - no read runs past its bytes or leaves a field open, and an accepted record written back reads
//   again to the same bytes;
// - an agent's consistency check leaves every number a number inside its range: radius and height
//   at least the smallest agent size, speed 0..1e15, acceleration, angular speed and stopping
//   distance not negative, a finite base offset and a priority of 0..99; checked again it changes
//   nothing;
// - an obstacle's check leaves a capsule or a box, extents of at least the smallest size and a
//   move threshold and time to stationary of at least 0, none of them NaN;
// - in the scene mode, agents, obstacles and links read from the input join GameObjects over a
//   one-tile floor under a navigation manager of the scene's own and run 10 frames of both
//   navigation slots: no Transform becomes NaN or infinite, and once the GameObjects and the
//   manager are gone "AI" is back where it was.
//
// - a navigation data asset (class 238) that reads loads into a tile store of its own: either
//   every tile record gets its tile and the store one surface, or the load is refused and leaves
//   the store without a surface; unloaded, the store is empty and "AI" back where it was;
// - the navigation project settings (class 126) keep 32 areas and a default agent type of ID 0,
//   and every area cost asked for is answered.
//
// Input: byte 0 picks the class (bits 0 and 2: agent, settings, obstacle, link) and the read
// (bit 1: type-checked); the rest is the object's bytes. Bit 4 reads an obstacle or a link
// type-checked under a layout of an older version instead (bit 5: the obstacle's version 1 or 2).
// With bit 6 set bit 0 picks the navigation data asset (0) or the project settings (1) instead.
// With bit 7 set the record is read in the other byte order (a written-back record, in that order
// too, reads again to the same bytes, but for the data asset, whose tiles are converted on the way
// in), then checked as above.
// With bit 3 set the rest is the scene:
// records of a kind byte (agent, obstacle or link, and which of 4 GameObjects), a 16-bit length
// and the component's bytes. Run with QUELT_FUZZ_WRITE_SEEDS=<folder>
// the target writes its seeds there: each class's defaults, both reads each, and a data asset of the
// scene's floor with a generated link, the agent and the data asset also in the other byte order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Navigation/Components/Tests/NavComponentOldLayouts.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Data/NavMeshDataLoading.h"
#include "Runtime/Navigation/Data/NavMeshProjectSettings.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Manager/NavMeshSettings.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Navigation/Tiles/TileBlobWriter.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
template<class Layout>
TypeTree* OldLayoutTree(const char* rootName)
{
    auto* tree = new TypeTree(kMemTempAlloc);
    Layout layout;
    TypeTreeBuildTransfer build;
    build.Init(tree, 0, &layout, int32_t(sizeof(layout)));
    build.TransferRoot(layout, rootName);
    return tree;
}

constexpr int kSceneFuzzGameObjects = 4;
constexpr int kSceneFuzzFrames = 10;

// A flat 16 x 16 m floor of four 8 m quads.
dynamic_array<uint8_t> MakeSceneFuzzFloor()
{
    const uint16_t vertices[] = {0, 0, 0, 8, 0, 0, 16, 0, 0, 0, 0, 8, 8, 0, 8, 16, 0, 8, 0, 0, 16, 8, 0, 16, 16, 0, 16};
    // Per quad: its corners, then its neighbours (0x800F: none) across each edge.
    const uint16_t polygons[] = {
        0, 3, 4, 1, 0xFFFF, 0xFFFF, 0x800F, 2, 1, 0x800F, 0x800F, 0x800F,
        1, 4, 5, 2, 0xFFFF, 0xFFFF, 0, 3, 0x800F, 0x800F, 0x800F, 0x800F,
        3, 6, 7, 4, 0xFFFF, 0xFFFF, 0x800F, 0x800F, 3, 0, 0x800F, 0x800F,
        4, 7, 8, 5, 0xFFFF, 0xFFFF, 2, 0x800F, 0x800F, 1, 0x800F, 0x800F};
    const uint32_t flags[] = {1, 1, 1, 1};
    const uint8_t areas[] = {0, 0, 0, 0};
    TileBuildInput build;
    build.meshVertices = vertices;
    build.meshVertexCount = 9;
    build.meshPolygons = polygons;
    build.polygonFlags = flags;
    build.polygonAreas = areas;
    build.polygonCount = 4;
    build.slotsPerPolygon = 6;
    build.boundsMax[0] = 16.0f;
    build.boundsMax[1] = 2.0f;
    build.boundsMax[2] = 16.0f;
    build.cellSize = 1.0f;
    build.cellHeight = 0.5f;
    build.buildTree = true;
    dynamic_array<uint8_t> blob;
    QUELT_FUZZ_CHECK(WriteTileBlob(build, blob), "the scene's floor could not be written");
    return blob;
}

struct NavComponentsFuzzState
{
    FuzzObjectTarget<NavMeshAgent> agent{"NavMeshAgent", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<NavMeshSettings> settings{"NavMeshSettings", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<NavMeshObstacle> obstacle{"NavMeshObstacle", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<OffMeshLink> link{"OffMeshLink", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<NavMeshData> data{"NavMeshData", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<NavMeshProjectSettings> project{"NavMeshProjectSettings", FuzzObjectReset::kBeforeEachRead};
    dynamic_array<uint8_t> floor = MakeSceneFuzzFloor();
    TypeTree* obstacleVersion1 = OldLayoutTree<ObstacleVersion1Layout>("NavMeshObstacle");
    TypeTree* obstacleVersion2 = OldLayoutTree<ObstacleVersion2Layout>("NavMeshObstacle");
    TypeTree* linkVersion2 = OldLayoutTree<LinkVersion2Layout>("OffMeshLink");

    NavComponentsFuzzState()
    {
        NavMeshAgent::InitializeClass();
        NavMeshObstacle::InitializeTransformSystem();
    }
};

template<class T>
void AddSceneComponent(GameObject& gameObject, const char* rootName, bool typeChecked, const uint8_t* data, size_t size)
{
    if (FindComponentOfType(gameObject, *T::GetClassTypeRecord()) != nullptr)
        return;
    T* component = static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(component != nullptr, "a component to read into could not be made");
    component->Reset();
    const bool read = typeChecked
        ? ReadTypeCheckedFuzzRoot(FuzzDefaultLayout<T>(rootName), *component, rootName, data, size, 0)
        : ReadFuzzRoot(*component, rootName, data, size);
    // A read reference may name any object: the component joins only its own GameObject.
    component->SetGameObjectInternal(nullptr);
    if (!read)
    {
        DestroyObjectInstance(component);
        return;
    }
    component->CheckConsistency();
    gameObject.AppendComponent(*component);
    component->ApplyLoadedState(0);
}

void RunScene(NavComponentsFuzzState& state, bool typeChecked, const uint8_t* data, size_t size)
{
    // The manager is the scene's: its crowd's pools outlive clean-ups, not the manager.
    const int64_t aiBytes = GetMemoryLabelLiveBytes(kMemAI);
    CreateNavMeshManager();
    NavMeshData* floor = static_cast<NavMeshData*>(CreateObjectOfType(NavMeshData::GetClassTypeRecord()));
    NavMeshTileData tile;
    tile.m_MeshData = state.floor;
    floor->GetTiles().push_back(std::move(tile));
    floor->GetBuildSettings().cellSize = 1.0f;
    NavMeshManager& manager = *GetNavMeshManager();
    manager.AddNavMeshData(floor);
    GameObject* gameObjects[kSceneFuzzGameObjects] = {};
    for (int i = 0; i < kSceneFuzzGameObjects; ++i)
    {
        gameObjects[i] = &CreateGameObject("fuzzed", {"Transform"});
        gameObjects[i]->GetTransform()->SetPosition(Vector3f(2.0f + 3.0f * float(i), 0.0f, 2.0f + 3.0f * float(i)));
    }
    FuzzRecordReader records(data, size, 0);
    FuzzRecord record;
    while (records.Next(record))
    {
        const uint8_t kind = record.kind;
        const size_t length = record.length;
        GameObject& target = *gameObjects[(kind / 4) % kSceneFuzzGameObjects];
        switch (kind % 4)
        {
            case 0: AddSceneComponent<NavMeshAgent>(target, "NavMeshAgent", typeChecked, record.bytes, length); break;
            case 1: AddSceneComponent<NavMeshObstacle>(target, "NavMeshObstacle", typeChecked, record.bytes, length); break;
            case 2: AddSceneComponent<OffMeshLink>(target, "OffMeshLink", typeChecked, record.bytes, length); break;
            default:
                // The GameObject's agent sets off for the point the next bytes name.
                if (length >= 12)
                    if (auto* agent = static_cast<NavMeshAgent*>(FindComponentOfType(target, *NavMeshAgent::GetClassTypeRecord())))
                    {
                        Vector3f point;
                        std::memcpy(&point, record.bytes, sizeof(point));
                        if (agent->GetCrowdHandle() != 0)
                            agent->SetDestination(point);
                    }
                break;
        }
    }
    for (int frame = 0; frame < kSceneFuzzFrames; ++frame)
    {
        manager.Update(0.02f);
        manager.UpdateObstaclesAndCarving(0.02f);
        for (GameObject* gameObject : gameObjects)
        {
            const Vector3f p = gameObject->GetTransform()->GetPosition();
            QUELT_FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z),
                "a navigation frame left a Transform that is not a point");
        }
    }
    for (GameObject* gameObject : gameObjects)
        DestroyGameObject(*gameObject);
    DestroyObjectInstance(floor);
    DestroyNavMeshManager();
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemAI) == aiBytes, "navigation memory left after the scene went");
}

enum NavComponentKind
{
    kFuzzAgent = 0,
    kFuzzSettings = 1,
    kFuzzObstacle = 2,
    kFuzzLink = 3,
};

void CheckObstacleInItsRanges(NavMeshObstacle& obstacle)
{
    obstacle.CheckConsistency();
    const int32_t shape = obstacle.GetShape();
    QUELT_FUZZ_CHECK(shape == kNavMeshObstacleCapsule || shape == kNavMeshObstacleBox, "an obstacle of no known shape");
    const Vector3f extents = obstacle.GetExtents();
    QUELT_FUZZ_CHECK(extents.x >= 1e-5f && extents.y >= 1e-5f && extents.z >= 1e-5f,
        "an obstacle's extents below the smallest size or NaN");
    QUELT_FUZZ_CHECK(obstacle.GetMoveThreshold() >= 0.0f && obstacle.GetTimeToStationary() >= 0.0f,
        "a negative or NaN move threshold or time to stationary");
}

std::vector<float> AgentNumbers(const NavMeshAgent& agent)
{
    return {agent.GetRadius(), agent.GetHeight(), agent.GetBaseOffset(), agent.GetSpeed(), agent.GetAngularSpeed(),
        agent.GetAcceleration(), agent.GetStoppingDistance(), float(agent.GetAvoidancePriority())};
}

void CheckAgentInItsRanges(NavMeshAgent& agent)
{
    agent.CheckConsistency();
    const std::vector<float> numbers = AgentNumbers(agent);
    for (const float number : numbers)
        QUELT_FUZZ_CHECK(std::isfinite(number), "an agent's number is not a number after its check");
    QUELT_FUZZ_CHECK(agent.GetRadius() > 0.0f && agent.GetHeight() > 0.0f, "an agent of no size");
    QUELT_FUZZ_CHECK(agent.GetSpeed() >= 0.0f && agent.GetSpeed() <= 1e15f, "an agent's speed outside 0..1e15");
    QUELT_FUZZ_CHECK(agent.GetAcceleration() >= 0.0f && agent.GetAngularSpeed() >= 0.0f && agent.GetStoppingDistance() >= 0.0f,
        "a negative acceleration, angular speed or stopping distance");
    QUELT_FUZZ_CHECK(agent.GetAvoidancePriority() >= 0 && agent.GetAvoidancePriority() <= 99, "a priority outside 0..99");
    agent.CheckConsistency();
    QUELT_FUZZ_CHECK(AgentNumbers(agent) == numbers, "a second check changed what the first left");
}

template<class T>
bool ReadInOtherOrder(FuzzObjectTarget<T>& target, T& object, bool typeChecked, const uint8_t* data, size_t size)
{
    object.Reset();
    return typeChecked ? ReadTypeCheckedFuzzRoot(target.layout, object, target.rootName, data, size, kTransferSwapByteOrder)
                       : ReadFuzzRoot<SwappedBinaryStreamReadTransfer>(object, target.rootName, data, size);
}

// The bytes read into the target's object in the other byte order; when accepted, the object
// written in that order reads again to the same bytes.
template<class T>
bool RoundTripInOtherOrder(FuzzObjectTarget<T>& target, bool typeChecked, const uint8_t* data, size_t size)
{
    const auto read = [&](T& object, const uint8_t* bytes, size_t count) {
        return ReadInOtherOrder(target, object, typeChecked, bytes, count);
    };
    if (!read(*target.read, data, size))
        return false;
    const std::vector<uint8_t> written = WriteFuzzRoot<SwappedBinaryStreamWriteTransfer>(*target.read, target.rootName);
    QUELT_FUZZ_CHECK(read(*target.again, written.data(), written.size()), "a record written in the other order was refused");
    QUELT_FUZZ_CHECK(WriteFuzzRoot<SwappedBinaryStreamWriteTransfer>(*target.again, target.rootName) == written,
        "a record written in the other order read back as another");
    return true;
}

// The read asset loaded as a scene loads it, then unloaded.
void LoadAndUnloadNavMeshData(NavMeshData& data)
{
    const int64_t aiBytes = GetMemoryLabelLiveBytes(kMemAI);
    {
        NavMeshTileStore store;
        LoadedNavMeshData loaded;
        if (LoadNavMeshDataIntoStore(store, data, Vector3f(1.0f, 0.0f, -2.0f), Quaternionf(0, 0, 0, 1), loaded))
        {
            QUELT_FUZZ_CHECK(store.SurfaceCount() == 1 && loaded.surfaceId != 0, "a load made no surface");
            QUELT_FUZZ_CHECK(loaded.tileRefs.size() == data.GetTiles().size(), "a load lost track of a tile record");
            for (size_t i = 0; i < loaded.tileRefs.size(); ++i)
                QUELT_FUZZ_CHECK((loaded.tileRefs[i] != 0) == !data.GetTiles()[i].m_MeshData.empty(),
                    "a tile record without its tile, or an empty one with a tile");
            for (const NavRef link : loaded.linkRefs)
                QUELT_FUZZ_CHECK(!NavFailed(store.DeleteNavLink(link)), "a loaded link could not be deleted");
            for (const NavRef tile : loaded.tileRefs)
                if (tile != 0)
                    QUELT_FUZZ_CHECK(!NavFailed(store.DetachTile(tile, loaded.surfaceId, nullptr, nullptr)),
                        "a loaded tile could not be detached");
            store.DeleteSurface(loaded.surfaceId);
        }
        else
        {
            QUELT_FUZZ_CHECK(loaded.tileRefs.empty() && loaded.linkRefs.empty(), "a refused load handed back tiles");
        }
        QUELT_FUZZ_CHECK(store.SurfaceCount() == 0, "a surface left after the data went");
    }
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemAI) == aiBytes, "navigation memory left after the data went");
}

void CheckProjectSettings(const NavMeshProjectSettings& project, const uint8_t* data, size_t size)
{
    QUELT_FUZZ_CHECK(project.GetSettingsByID(0) != nullptr, "the project settings lost the default agent type");
    for (int32_t index = 0; index < NavMeshProjectSettings::kAreaCount; ++index)
        (void)project.GetAreaCost(index);
    QUELT_FUZZ_CHECK(project.GetAreaName(NavMeshProjectSettings::kAreaCount).empty(), "an area past the last has a name");
    // An agent type ID from the input's first bytes: found or not, asking is safe.
    int32_t id = 0;
    std::memcpy(&id, data, std::min(size, sizeof(id)));
    if (const NavMeshBuildSettings* settings = project.GetSettingsByID(id))
        QUELT_FUZZ_CHECK(settings->agentTypeID == id, "an agent type found under another ID");
    (void)project.GetSettingsNameFromID(id);
}

void WriteSeeds(NavComponentsFuzzState& state, const std::string& folder)
{
    state.agent.read->Reset();
    WriteFuzzSeedFile(folder, "agent-binary", 0, WriteFuzzRoot(*state.agent.read, "NavMeshAgent"));
    WriteFuzzSeedFile(folder, "agent-type-checked", 2, WriteFuzzRoot(*state.agent.read, "NavMeshAgent"));
    state.settings.read->Reset();
    WriteFuzzSeedFile(folder, "settings-binary", 1, WriteFuzzRoot(*state.settings.read, "NavMeshSettings"));
    WriteFuzzSeedFile(folder, "settings-type-checked", 3, WriteFuzzRoot(*state.settings.read, "NavMeshSettings"));
    state.obstacle.read->Reset();
    WriteFuzzSeedFile(folder, "obstacle-binary", 4, WriteFuzzRoot(*state.obstacle.read, "NavMeshObstacle"));
    WriteFuzzSeedFile(folder, "obstacle-type-checked", 6, WriteFuzzRoot(*state.obstacle.read, "NavMeshObstacle"));
    WriteFuzzSeedFile(folder, "link-binary", 5, WriteFuzzRoot(*state.link.read, "OffMeshLink"));
    WriteFuzzSeedFile(folder, "link-type-checked", 7, WriteFuzzRoot(*state.link.read, "OffMeshLink"));
    ObstacleVersion1Layout version1;
    WriteFuzzSeedFile(folder, "obstacle-version-1", 4 | 2 | 16, WriteFuzzRoot(version1, "NavMeshObstacle"));
    ObstacleVersion2Layout version2;
    WriteFuzzSeedFile(folder, "obstacle-version-2", 4 | 2 | 16 | 32, WriteFuzzRoot(version2, "NavMeshObstacle"));
    LinkVersion2Layout linkVersion2;
    WriteFuzzSeedFile(folder, "link-version-2", 5 | 2 | 16, WriteFuzzRoot(linkVersion2, "OffMeshLink"));
    // A scene: an agent on the first GameObject sent across the floor, an obstacle carving on the
    // second, a link from the third to the fourth.
    std::vector<uint8_t> scene;
    const auto record = [&scene](uint8_t kind, const std::vector<uint8_t>& bytes) {
        scene.insert(scene.end(), {kind, uint8_t(bytes.size() & 0xFF), uint8_t(bytes.size() >> 8)});
        scene.insert(scene.end(), bytes.begin(), bytes.end());
    };
    state.agent.read->SetEnabled(true);
    record(0, WriteFuzzRoot(*state.agent.read, "NavMeshAgent"));
    const float target[3] = {14.0f, 0.0f, 14.0f};
    std::vector<uint8_t> point(sizeof(target));
    std::memcpy(point.data(), target, sizeof(target));
    record(3, point);
    state.obstacle.read->SetEnabled(true);
    state.obstacle.read->SetCarving(true);
    record(1 + 4, WriteFuzzRoot(*state.obstacle.read, "NavMeshObstacle"));
    state.link.read->SetEnabled(true);
    record(2 + 8, WriteFuzzRoot(*state.link.read, "OffMeshLink"));
    WriteFuzzSeedFile(folder, "scene-binary", 8, scene);

    NavMeshData& data = *state.data.read;
    data.Reset();
    NavMeshTileData tile;
    tile.m_MeshData = state.floor;
    data.GetTiles().push_back(std::move(tile));
    data.GetTiles().push_back(NavMeshTileData());
    data.GetBuildSettings().cellSize = 1.0f;
    AutoOffMeshLinkData link;
    link.m_Start = Vector3f(2.0f, 0.0f, 2.0f);
    link.m_End = Vector3f(12.0f, 0.0f, 12.0f);
    link.m_LinkDirection = 1;
    data.GetOffMeshLinks().push_back(link);
    WriteFuzzSeedFile(folder, "data-binary", 64, WriteFuzzRoot(data, "NavMeshData"));
    WriteFuzzSeedFile(folder, "data-type-checked", 64 | 2, WriteFuzzRoot(data, "NavMeshData"));
    state.project.read->Reset();
    state.project.read->CreateSettings();
    WriteFuzzSeedFile(folder, "project-binary", 64 | 1, WriteFuzzRoot(*state.project.read, "NavMeshProjectSettings"));
    WriteFuzzSeedFile(folder, "project-type-checked", 64 | 3, WriteFuzzRoot(*state.project.read, "NavMeshProjectSettings"));
    state.agent.read->Reset();
    WriteFuzzSeedFile(folder, "agent-other-order", 128,
        WriteFuzzRoot<SwappedBinaryStreamWriteTransfer>(*state.agent.read, "NavMeshAgent"));
    // The tiles as a writer of the other order stores them: arrays, then the header, swapped.
    for (NavMeshTileData& stored : data.GetTiles())
        if (!stored.m_MeshData.empty())
            QUELT_FUZZ_CHECK(NavMeshDataSwapEndian(stored.m_MeshData.data(), stored.m_MeshData.size()) &&
                    NavMeshHeaderSwapEndian(stored.m_MeshData.data()),
                "the floor tile could not be put in the other byte order");
    WriteFuzzSeedFile(folder, "data-other-order", 128 | 64, WriteFuzzRoot<SwappedBinaryStreamWriteTransfer>(data, "NavMeshData"));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NavComponentsFuzzState& state = FuzzObjectState<NavComponentsFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(state, folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const int kind = (data[0] & 1) | ((data[0] >> 1) & 2);
    const bool typeChecked = (data[0] & 2) != 0;
    if ((data[0] & 128) != 0)
    {
        const uint8_t* bytes = data + 1;
        const size_t count = size - 1;
        if ((data[0] & 64) != 0)
        {
            // A tile blob read in the other order is converted to this one, and written back as it
            // is: the data asset keeps no round trip in that order.
            if ((data[0] & 1) == 0)
            {
                if (ReadInOtherOrder(state.data, *state.data.read, typeChecked, bytes, count))
                    LoadAndUnloadNavMeshData(*state.data.read);
            }
            else if (RoundTripInOtherOrder(state.project, typeChecked, bytes, count))
                CheckProjectSettings(*state.project.read, bytes, count);
            return 0;
        }
        switch (kind)
        {
        case kFuzzSettings: RoundTripInOtherOrder(state.settings, typeChecked, bytes, count); break;
        case kFuzzObstacle:
            if (RoundTripInOtherOrder(state.obstacle, typeChecked, bytes, count))
                CheckObstacleInItsRanges(*state.obstacle.read);
            break;
        case kFuzzLink: RoundTripInOtherOrder(state.link, typeChecked, bytes, count); break;
        default:
            if (RoundTripInOtherOrder(state.agent, typeChecked, bytes, count))
                CheckAgentInItsRanges(*state.agent.read);
            break;
        }
        return 0;
    }
    if ((data[0] & 64) != 0)
    {
        if ((data[0] & 1) == 0)
        {
            if (state.data.RoundTrip(typeChecked, data + 1, size - 1))
                LoadAndUnloadNavMeshData(*state.data.read);
        }
        else if (state.project.RoundTrip(typeChecked, data + 1, size - 1))
            CheckProjectSettings(*state.project.read, data + 1, size - 1);
        return 0;
    }
    if ((data[0] & 8) != 0)
    {
        RunScene(state, typeChecked, data + 1, size - 1);
        return 0;
    }
    // An older version's record: converted on the way in, then checked as a current one.
    if ((data[0] & 16) != 0 && (kind == kFuzzObstacle || kind == kFuzzLink))
    {
        if (kind == kFuzzLink)
        {
            state.link.read->Reset();
            ReadTypeCheckedFuzzRoot(*state.linkVersion2, *state.link.read, "OffMeshLink", data + 1, size - 1, 0);
            return 0;
        }
        state.obstacle.read->Reset();
        const TypeTree& layout = (data[0] & 32) != 0 ? *state.obstacleVersion2 : *state.obstacleVersion1;
        if (ReadTypeCheckedFuzzRoot(layout, *state.obstacle.read, "NavMeshObstacle", data + 1, size - 1, 0))
            CheckObstacleInItsRanges(*state.obstacle.read);
        return 0;
    }
    switch (kind)
    {
    case kFuzzSettings:
        state.settings.RoundTrip(typeChecked, data + 1, size - 1);
        break;
    case kFuzzObstacle:
        if (state.obstacle.RoundTrip(typeChecked, data + 1, size - 1))
            CheckObstacleInItsRanges(*state.obstacle.read);
        break;
    case kFuzzLink:
        state.link.RoundTrip(typeChecked, data + 1, size - 1);
        break;
    default:
        if (state.agent.RoundTrip(typeChecked, data + 1, size - 1))
            CheckAgentInItsRanges(*state.agent.read);
        break;
    }
    return 0;
}
