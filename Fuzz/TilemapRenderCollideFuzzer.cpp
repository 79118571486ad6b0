// A tilemap, its tilemap renderer and its tilemap collider from untrusted bytes, on a static body in
// a fresh 2D world: the renderer's chunks built without a device, the collider's shapes in both
// collider modes (its own shapes, and feeding a composite), then 32 fuzzed tile edits, one late
// update and the chunks built again. The same input runs once with the job queue at 0 workers and
// once at 3. Checked on every input:
// - every read is refused, or every chunk mesh holds at most 65534 vertices and 3999 indices, each
//   index below its vertex count, and every fixture is a valid solver shape: a convex piece of 3
//   to 8 points around a positive, finite area, or a closed chain of finite points;
// - with its own shapes, the collider's cell ranges cover its fixtures exactly once, after the
//   build and after the late update;
// - the composite answers nothing for a path index outside its paths;
// - the same input gives the same meshes and shapes on 0 and on 3 workers;
// - "Physics2D", "Tilemap", "VertexData" and "TempJobAlloc" memory are back where they were after
//   each run.
// Reads outside an array are the sanitizers' to catch.
//
// Input: byte 0 bit 0 picks the type-checked read (else binary). Then, each behind a 32-bit
// length, the stored forms of the tilemap, the collider and the renderer; the rest gives the
// edits, 4 bytes each (operation, cell x, cell y, value), repeated when short.
//
// Run with QUELT_FUZZ_WRITE_SEEDS=<folder> to write the seeds from the classes' own writers. The
// seeds name the tile assets the state makes first, so the tile host answers for them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzCollider2DChecks.h"
#include "Fuzz/FuzzComponentRecords.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/2D/Grid/Grid.h"
#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/CompositeCollider2D.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Module/Physics2DModule.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Shapes/ChainShape.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"
#include "Runtime/2D/Tilemaps/Collision/Tests/TileSpriteSupport.h"
#include "Runtime/2D/Tilemaps/Collision/TilemapCollider2D.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapChunk.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapRenderer.h"
#include "Runtime/2D/Tilemaps/TileScriptHost.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/2D/Tilemaps/TilemapModule.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

namespace
{
constexpr uint8_t kCollideTypeChecked = 1;
constexpr int kCollideTileAssets = 5;
constexpr int kCollideEdits = 32;
// Reads that announce more bytes than this are refused unread.
constexpr uint32_t kCollideMaxRecord = 1u << 20;

// What each known tile shows: asset i takes sprite i % 3 (a square, an L with a hole, nothing
// opaque) and collider types Sprite, Sprite, Grid, 3 (no outline), None; an odd row turns it.
class CollideTileScriptHost final : public TileScriptHost
{
public:
    std::vector<int32_t> assets;
    std::vector<int32_t> sprites;

    int Find(int32_t asset) const
    {
        for (size_t i = 0; i < assets.size(); ++i)
            if (assets[i] == asset)
                return int(i);
        return -1;
    }
    bool RefreshTile(int32_t asset, const Vector3Int& cell, Tilemap& tilemap) override
    {
        if (Find(asset) < 0)
            return false;
        tilemap.RefreshTile(cell);
        return true;
    }
    bool GetTileData(int32_t asset, const Vector3Int& cell, Tilemap&, TileDataRecord& data) override
    {
        const int index = Find(asset);
        if (index < 0)
            return false;
        static const int32_t kTypes[kCollideTileAssets] = {1, 1, 2, 3, 0};
        data.sprite = sprites.empty() ? 0 : sprites[size_t(index) % sprites.size()];
        data.colliderType = kTypes[index];
        data.transform = Matrix4x4f::identity;
        if ((cell.y & 1) != 0)
        {
            data.transform.Get(0, 0) = 0.0f;
            data.transform.Get(0, 1) = -1.0f;
            data.transform.Get(1, 0) = 1.0f;
            data.transform.Get(1, 1) = 0.0f;
        }
        return true;
    }
    bool StartUp(int32_t asset, const Vector3Int&, Tilemap&, int32_t) override { return Find(asset) >= 0; }
    bool GetTileAnimationData(int32_t asset, const Vector3Int& cell, Tilemap&, TileAnimationDataRecord& data) override
    {
        if (Find(asset) < 0 || sprites.empty() || (cell.x & 3) != 3)
            return false;
        data.sprites.push_back(sprites[0]);
        data.sprites.push_back(sprites[1]);
        return true;
    }
};

struct CollideFuzzState
{
    CollideTileScriptHost host;
    // Made once, never freed: the process ends with them.
    TypeTree* tilemapLayout = nullptr;
    TypeTree* colliderLayout = nullptr;
    TypeTree* rendererLayout = nullptr;
    int64_t idlePhysics2D = 0;
    int64_t idleTilemap = 0;
    int64_t idleVertexData = 0;
    int64_t idleTempJob = 0;

    CollideFuzzState()
    {
        EnsureAllClassesRegistered();
        RegisterBuiltinTypeConverters();
        DestroyPhysics2DModule();
        for (int i = 0; i < kCollideTileAssets; ++i)
            host.assets.push_back(CreateObjectOfType(GameObject::GetClassTypeRecord())->GetInstanceID());
        SetTileScriptHost(&host);
        tilemapLayout = BuildFuzzClassLayout<Tilemap>("Tilemap");
        colliderLayout = BuildFuzzClassLayout<TilemapCollider2D>("TilemapCollider2D");
        rendererLayout = BuildFuzzClassLayout<TilemapRenderer>("TilemapRenderer");
        idlePhysics2D = GetMemoryLabelLiveBytes(kMemPhysics2D);
        idleTilemap = GetMemoryLabelLiveBytes(kMemTilemap);
        idleVertexData = GetMemoryLabelLiveBytes(kMemVertexData);
        idleTempJob = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    }
};

void RegisterCollideHandlers(MessageHandlerTable&)
{
    Renderer::InitializeClass();
    Texture::InitializeClass();
    InitializeTilemapClass();
    TilemapRenderer::InitializeClass();
    TilemapCollider2D::InitializeClass();
}

void CleanupCollideClasses()
{
    TilemapRenderer::CleanupClass();
    Renderer::CleanupClass();
    CleanupTilemapClass();
}

bool CollideSpriteL(int32_t x, int32_t y)
{
    return (x < 8 || y < 8) && !(x >= 2 && x < 5 && y >= 2 && y < 5);
}

bool CollideSpriteClear(int32_t, int32_t)
{
    return false;
}

void MakeCollideSprites(Physics2DTestScope& scope, CollideTileScriptHost& host)
{
    host.sprites.clear();
    // A square, an L with a hole, nothing opaque.
    for (bool (*opaque)(int32_t, int32_t) : {&TileSpriteFullyOpaque, &CollideSpriteL, &CollideSpriteClear})
    {
        host.sprites.push_back(MakeTileSprite(scope, opaque));
        QUELT_FUZZ_CHECK(host.sprites.back() != 0, "a tile sprite could not be made");
    }
}

// Every fixture checked and its points appended to the signature.
void CheckAndSign(const Collider2D& collider, std::vector<float>& signature)
{
    signature.push_back(float(collider.GetShapes().size()));
    for (const solver2d::b2Fixture* fixture : collider.GetShapes())
    {
        const solver2d::b2Shape& shape = *fixture->GetShape();
        CheckFuzzSolverShape(shape);
        if (shape.m_type == solver2d::kShapePolygon)
        {
            const auto& polygon = static_cast<const solver2d::b2PolygonShape&>(shape);
            signature.insert(signature.end(), {polygon.m_center.x, polygon.m_center.y});
            for (int32_t i = 0; i < polygon.m_pointCount; ++i)
                signature.insert(signature.end(), {polygon.m_points[i].x, polygon.m_points[i].y});
        }
        else
        {
            const auto& chain = static_cast<const solver2d::b2ChainShape&>(shape);
            for (int32_t i = 0; i < chain.m_pointCount; ++i)
                signature.insert(signature.end(), {chain.m_points[i].x, chain.m_points[i].y});
        }
    }
}

void CheckRanges(const TilemapCollider2D& collider)
{
    const size_t count = collider.GetShapes().size();
    std::vector<uint8_t> covered(count, 0);
    for (const auto& [cell, range] : collider.GetCellShapeRanges())
    {
        QUELT_FUZZ_CHECK(range.first >= 0 && range.first <= range.last && size_t(range.last) < count,
            "a cell range outside the fixtures");
        for (int32_t i = range.first; i <= range.last; ++i)
        {
            QUELT_FUZZ_CHECK(covered[size_t(i)] == 0, "a fixture in two cell ranges");
            covered[size_t(i)] = 1;
        }
    }
    for (uint8_t c : covered)
        QUELT_FUZZ_CHECK(c == 1, "a fixture in no cell range");
}

void CheckComposite(const CompositeCollider2D& composite, std::vector<float>& signature)
{
    CheckFuzzCompositeAnswers(composite);
    CheckAndSign(composite, signature);
}

// The chunks of cells [-64, 63] on both axes built at `frame`; every mesh checked and signed, in
// chunk order.
void BuildAndSignChunks(TilemapRenderer& renderer, int32_t frame, std::vector<float>& signature)
{
    Matrix4x4f projection;
    projection.SetOrtho(-63.99f, 63.99f, -63.99f, 63.99f, -100.0f, 100.0f);
    Plane planes[6];
    ExtractProjectionPlanes(projection, planes);
    renderer.UpdateChunks(planes, frame);
    std::vector<uint64_t> keys;
    for (const auto& entry : renderer.GetChunkCache())
        keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    signature.push_back(float(keys.size()));
    for (uint64_t key : keys)
    {
        TilemapChunkData* data = renderer.GetChunkCache().find(key)->second.m_Data;
        QUELT_FUZZ_CHECK(data != nullptr, "a cached chunk without data");
        SyncChunkData(*data);
        signature.push_back(float(data->m_Meshes.size()));
        for (const TilemapChunkMesh& mesh : data->m_Meshes)
        {
            const SharedMeshGeometry& geometry = *mesh.m_Geometry;
            const uint32_t vertices = geometry.m_VertexData.GetVertexCount();
            const size_t indexCount = geometry.m_IndexBuffer.size() / 2;
            QUELT_FUZZ_CHECK(geometry.m_IndexBuffer.size() % 2 == 0, "an odd index buffer");
            QUELT_FUZZ_CHECK(vertices <= kTilemapMaxBatchVertices, "a chunk mesh past the vertex limit");
            QUELT_FUZZ_CHECK(indexCount <= kTilemapMaxBatchIndices, "a chunk mesh past the index limit");
            for (size_t i = 0; i < indexCount; ++i)
            {
                uint16_t index = 0;
                std::memcpy(&index, geometry.m_IndexBuffer.data() + 2 * i, 2);
                QUELT_FUZZ_CHECK(index < vertices, "an index past its mesh's vertices");
                signature.push_back(float(index));
            }
            signature.push_back(float(vertices));
            signature.push_back(float(mesh.m_TextureID));
            const uint8_t* bytes = geometry.m_VertexData.GetDataPtr();
            for (size_t b = 0; b + 4 <= geometry.m_VertexData.GetDataSize(); b += 4)
            {
                uint32_t word = 0;
                std::memcpy(&word, bytes + b, 4);
                // The vertex words as exact values: compared bit for bit below.
                signature.push_back(float(word >> 16));
                signature.push_back(float(word & 0xFFFF));
            }
        }
    }
}

uint32_t ReadLength(const uint8_t*& data, size_t& size)
{
    uint32_t length = 0;
    if (size >= 4)
    {
        std::memcpy(&length, data, 4);
        data += 4;
        size -= 4;
    }
    if (length > size || length > kCollideMaxRecord)
        length = uint32_t(size < kCollideMaxRecord ? size : kCollideMaxRecord);
    return length;
}

Matrix4x4f EditMatrix(uint8_t value)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    if (value == 255)
        matrix.Get(0, 3) = std::nanf("");
    else if (value == 254)
        matrix.Get(1, 3) = 1e30f;
    else
    {
        matrix.Get(0, 3) = float(int(value & 15) - 8) * 0.25f;
        matrix.Get(0, 0) = (value & 16) != 0 ? -1.0f : 1.0f;
        matrix.Get(1, 1) = (value & 32) != 0 ? 0.5f : 1.0f;
    }
    return matrix;
}

void ApplyEdits(Tilemap& tilemap, const CollideTileScriptHost& host, const uint8_t* edits, size_t size)
{
    uint8_t edit[4] = {};
    for (int i = 0; i < kCollideEdits; ++i)
    {
        for (int b = 0; b < 4; ++b)
            edit[b] = size > 0 ? edits[(size_t(i) * 4 + size_t(b)) % size] : uint8_t(i * 4 + b);
        const Vector3Int cell(int8_t(edit[1]) / 8, int8_t(edit[2]) / 8, 0);
        switch (edit[0] & 3)
        {
        case 0:
            tilemap.SetTileAsset(cell, edit[3] % 6 == 5 ? 0 : host.assets[edit[3] % 6 % kCollideTileAssets]);
            break;
        case 1:
            tilemap.SetColliderType(cell, int8_t(edit[3]) / 32);
            break;
        case 2:
            tilemap.SetTransformMatrix(cell, EditMatrix(edit[3]));
            break;
        default:
            if ((edit[3] & 0x80) != 0 && !host.sprites.empty())
                tilemap.SetAnimatedSprite(cell, host.sprites[edit[3] % host.sprites.size()]);
            else
                tilemap.SetTileFlags(cell, edit[3]);
            break;
        }
    }
}

// One collider mode in a fresh world; the shapes' signature of each step goes to `signature`.
struct CollideRecords
{
    bool typeChecked = false;
    const uint8_t* tilemap = nullptr;
    size_t tilemapSize = 0;
    const uint8_t* collider = nullptr;
    size_t colliderSize = 0;
    const uint8_t* renderer = nullptr;
    size_t rendererSize = 0;
    const uint8_t* edits = nullptr;
    size_t editSize = 0;
};

void RunCollideMode(CollideFuzzState& state, bool composite, const CollideRecords& in, std::vector<float>& signature)
{
        Physics2DTestScope scope(&RegisterCollideHandlers);
        MakeCollideSprites(scope, state.host);
        Tilemap* tilemap = ReadFuzzComponent<Tilemap>(*state.tilemapLayout, "Tilemap", in.typeChecked, in.tilemap, in.tilemapSize);
        TilemapCollider2D* collider = ReadFuzzComponent<TilemapCollider2D>(*state.colliderLayout, "TilemapCollider2D",
            in.typeChecked, in.collider, in.colliderSize);
        // The chunks are built once, beside the collider's own shapes.
        TilemapRenderer* renderer = composite ? nullptr
                                              : ReadFuzzComponent<TilemapRenderer>(*state.rendererLayout, "TilemapRenderer",
                                                    in.typeChecked, in.renderer, in.rendererSize);
        if (tilemap == nullptr || collider == nullptr || (!composite && renderer == nullptr))
        {
            for (Object* object : {static_cast<Object*>(tilemap), static_cast<Object*>(collider), static_cast<Object*>(renderer)})
                if (object != nullptr)
                    DestroyObjectInstance(object);
            signature.push_back(-1.0f);
            return;
        }
        // The grid on the tilemap's own GameObject lays the cells out.
        GameObject& node = CreateGameObjectWithHideFlags("tilemap", true, 0, {"Transform"});
        AppendFuzzComponent<Grid>(node).SetEnabled(true);
        AppendFuzzComponent<Rigidbody2D>(node).SetBodyType(Rigidbody2D::kStatic, false);
        node.AppendComponent(*tilemap);
        tilemap->UpdateParentGrid();
        tilemap->RefreshAllTiles();
        if (renderer != nullptr)
        {
            node.AppendComponent(*renderer);
            BuildAndSignChunks(*renderer, 1, signature);
        }
        node.AppendComponent(*collider);
        collider->SetUsedByComposite(composite);
        CompositeCollider2D* united = nullptr;
        if (composite)
        {
            united = &AppendFuzzComponent<CompositeCollider2D>(node);
            united->ApplyLoadedState(4);
            QUELT_FUZZ_CHECK(collider->GetShapes().empty(), "a contributor kept fixtures of its own");
            CheckComposite(*united, signature);
        }
        else
        {
            CheckAndSign(*collider, signature);
            CheckRanges(*collider);
        }

        ApplyEdits(*tilemap, state.host, in.edits, in.editSize);
        GetLateUpdateBehaviourManager()->Update();
        if (renderer != nullptr)
            BuildAndSignChunks(*renderer, 2, signature);
        if (composite)
        {
            CheckComposite(*united, signature);
        }
        else
        {
            CheckAndSign(*collider, signature);
            CheckRanges(*collider);
        }
        DestroyGameObject(node);
}

// Both collider modes, each in its own world.
std::vector<float> RunCollide(CollideFuzzState& state, const CollideRecords& in)
{
    std::vector<float> signature;
    for (bool composite : {false, true})
    {
        RunCollideMode(state, composite, in, signature);
        CleanupCollideClasses();
    }
    return signature;
}

void WriteSeeds(CollideFuzzState& state, const std::string& folder)
{
    Physics2DTestScope scope(&RegisterCollideHandlers);
    MakeCollideSprites(scope, state.host);
    GameObject& node = *scope.MakeNode("seed");
    auto* tilemap = scope.Add<Tilemap>(node);
    auto* collider = scope.Add<TilemapCollider2D>(node);
    auto* renderer = scope.Add<TilemapRenderer>(node);
    const std::vector<int32_t>& assets = state.host.assets;
    for (int x = -3; x < 9; ++x)
        tilemap->SetTileAsset(Vector3Int(x, (x * 7) % 3, 0), assets[size_t(x + 3) % assets.size()]);
    tilemap->SetTileAsset(Vector3Int(20, 20, 0), assets[0]);
    tilemap->SetAnimatedSprite(Vector3Int(1, 1, 0), state.host.sprites[1]);
    collider->SetOffset(Vector2f(0.25f, -0.5f));
    const uint8_t edits[] = {0, 8, 0, 5, 0, 16, 0, 1, 1, 24, 8, 64, 2, 0, 0, 255, 2, 8, 0, 17, 3, 16, 0, 0x81, 3, 0, 0, 8};
    for (uint8_t selector : {uint8_t(0), kCollideTypeChecked})
    {
        std::vector<uint8_t> bytes;
        renderer->SetChunkSize(selector == 0 ? Vector3Int(32, 32, 32) : Vector3Int(4, 2, 1));
        renderer->SetSortOrder(selector == 0 ? 0 : 3);
        for (const std::vector<uint8_t>& record : {WriteFuzzRoot(*tilemap, "Tilemap"),
                 WriteFuzzRoot(*collider, "TilemapCollider2D"), WriteFuzzRoot(*renderer, "TilemapRenderer")})
        {
            const uint32_t length = uint32_t(record.size());
            const uint8_t* at = reinterpret_cast<const uint8_t*>(&length);
            bytes.insert(bytes.end(), at, at + 4);
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
        bytes.insert(bytes.end(), std::begin(edits), std::end(edits));
        WriteFuzzSeedFile(folder, selector == 0 ? "row-binary" : "row-type-checked", selector, bytes);
    }
    CleanupCollideClasses();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CollideFuzzState* s_State = new CollideFuzzState;
    CollideFuzzState& state = *s_State;
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(state, folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const bool typeChecked = (data[0] & kCollideTypeChecked) != 0;
    const uint8_t* rest = data + 1;
    size_t left = size - 1;
    const uint32_t tilemapSize = ReadLength(rest, left);
    const uint8_t* tilemapBytes = rest;
    rest += tilemapSize;
    left -= tilemapSize;
    const uint32_t colliderSize = ReadLength(rest, left);
    const uint8_t* colliderBytes = rest;
    rest += colliderSize;
    left -= colliderSize;
    const uint32_t rendererSize = ReadLength(rest, left);
    const uint8_t* rendererBytes = rest;
    rest += rendererSize;
    left -= rendererSize;
    const CollideRecords records{typeChecked, tilemapBytes, tilemapSize, colliderBytes, colliderSize, rendererBytes,
        rendererSize, rest, left};

    std::vector<float> signatures[2];
    const int32_t workers[2] = {0, 3};
    for (int run = 0; run < 2; ++run)
    {
        if (workers[run] > 0)
            CreateJobQueue("Tilemap Fuzz Jobs", "Tilemap Fuzz Worker", workers[run]);
        signatures[run] = RunCollide(state, records);
        if (workers[run] > 0)
            DestroyJobQueue();
        QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemPhysics2D) == state.idlePhysics2D, "2D physics memory outlived a run");
        QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTilemap) == state.idleTilemap, "tilemap memory outlived a run");
        QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemVertexData) == state.idleVertexData, "mesh memory outlived a run");
        QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempJobAlloc) == state.idleTempJob, "job memory outlived a run");
    }
    // Compared bit for bit: NaN never reaches a shape, so equal runs compare equal.
    QUELT_FUZZ_CHECK(signatures[0].size() == signatures[1].size() &&
            std::memcmp(signatures[0].data(), signatures[1].data(), signatures[0].size() * sizeof(float)) == 0,
        "0 and 3 workers gave different meshes or shapes");
    return 0;
}
