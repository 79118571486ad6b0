// Tilemaps (class 1839735485) from untrusted bytes, read by the binary reader, then what a loaded
// tilemap goes through: every tile refreshed through a native tile script host, the bounds
// compressed, and a block of asset IDs taken over the bounds. Checked on every input, after the
// read and after each operation:
// - every stored index is none or inside its array (an asset index is never none);
// - every shared entry counts exactly the records that use it;
// - the block holds one ID per cell of the bounds (or nothing, for a block too large to hold).
// Reads outside an array are the sanitizers' to catch.
//
// Input: byte 0 picks the reader (bit 0: the type-checked read), the rest is the record's bytes. Run with QUELT_FUZZ_WRITE_SEEDS=<folder> to write the seeds from the
// class's own writer: tiles with every flag, shared arrays with free entries, animations looping
// and not. The seeds name the tile assets the state makes first, so the host answers for them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Runtime/2D/Tilemaps/TileScriptHost.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/Objects/GameObject/GameObject.h"

namespace
{
constexpr int kFuzzTileAssets = 4;
// Blocks up to this many cells are taken; larger bounds are legal but slow to walk.
constexpr int64_t kFuzzBlockCells = int64_t(1) << 20;

/// Every known asset shows itself as the sprite and animates over the others; its refresh
/// refreshes its own cell and the one to the right.
class FuzzTileScriptHost final : public TileScriptHost
{
public:
    std::vector<int32_t> assets;

    bool Knows(int32_t asset) const
    {
        for (int32_t known : assets)
            if (known == asset)
                return true;
        return false;
    }
    bool RefreshTile(int32_t asset, const Vector3Int& cell, Tilemap& tilemap) override
    {
        if (!Knows(asset))
            return false;
        tilemap.RefreshTile(cell);
        if (cell.x < INT32_MAX)
            tilemap.RefreshTile(Vector3Int(cell.x + 1, cell.y, cell.z));
        return true;
    }
    bool GetTileData(int32_t asset, const Vector3Int& cell, Tilemap&, TileDataRecord& data) override
    {
        if (!Knows(asset))
            return false;
        data.sprite = asset;
        data.flags = (cell.x & 3) | 8;
        data.colliderType = cell.y & 3;
        data.color = ColorRGBAf(float(cell.x & 1), 1.0f, 1.0f, 1.0f);
        return true;
    }
    bool StartUp(int32_t asset, const Vector3Int&, Tilemap&, int32_t) override { return Knows(asset); }
    bool GetTileAnimationData(int32_t asset, const Vector3Int& cell, Tilemap&, TileAnimationDataRecord& data) override
    {
        if (!Knows(asset) || (cell.x & 1) == 0)
            return false;
        for (int32_t sprite : assets)
            data.sprites.push_back(sprite);
        data.speed = 1.0f;
        return true;
    }
};

struct TilemapFuzzState
{
    FuzzObjectTarget<Tilemap> tilemap{"Tilemap", FuzzObjectReset::kBeforeEachRead};
    FuzzTileScriptHost host;

    TilemapFuzzState()
    {
        for (int i = 0; i < kFuzzTileAssets; ++i)
            host.assets.push_back(CreateObjectOfType(GameObject::GetClassTypeRecord())->GetInstanceID());
        SetTileScriptHost(&host);
    }
};

template<class Array>
void CheckCounts(const Array& array, const std::vector<uint32_t>& counts, const char* what)
{
    QUELT_FUZZ_CHECK(array.size() == counts.size(), what);
    for (size_t i = 0; i < counts.size(); ++i)
        QUELT_FUZZ_CHECK(array[i].m_RefCount == counts[i], what);
}

void CheckIndex(uint32_t index, std::vector<uint32_t>& counts, const char* what)
{
    if (index == kNoTilemapEntry)
        return;
    QUELT_FUZZ_CHECK(index < counts.size(), what);
    ++counts[index];
}

void CheckTilemap(const Tilemap& tilemap)
{
    std::vector<uint32_t> assets(tilemap.GetTileAssetArray().size());
    std::vector<uint32_t> sprites(tilemap.GetTileSpriteArray().size());
    std::vector<uint32_t> matrices(tilemap.GetTileMatrixArray().size());
    std::vector<uint32_t> colors(tilemap.GetTileColorArray().size());
    for (const auto& [cell, tile] : tilemap.GetTiles())
    {
        QUELT_FUZZ_CHECK(tile.m_TileIndex < assets.size(), "a tile without a valid asset index");
        CheckIndex(tile.m_TileIndex, assets, "an asset index outside the array");
        CheckIndex(tile.m_TileSpriteIndex, sprites, "a sprite index outside the array");
        CheckIndex(tile.m_TileMatrixIndex, matrices, "a matrix index outside the array");
        CheckIndex(tile.m_TileColorIndex, colors, "a colour index outside the array");
        if ((tile.m_TileFlags & kTileFlagShowsAnimationFrame) != 0 && tile.m_AnimatedSpriteIndex != kNoTilemapEntry)
            QUELT_FUZZ_CHECK(tilemap.GetAnimatedSpriteArray().IsValidIndex(tile.m_AnimatedSpriteIndex),
                "a shown frame outside the animated sprites");
    }
    CheckCounts(tilemap.GetTileAssetArray(), assets, "an asset count that is not its tiles'");
    CheckCounts(tilemap.GetTileSpriteArray(), sprites, "a sprite count that is not its tiles'");
    CheckCounts(tilemap.GetTileMatrixArray(), matrices, "a matrix count that is not its tiles'");
    CheckCounts(tilemap.GetTileColorArray(), colors, "a colour count that is not its tiles'");
}

void WriteSeeds(TilemapFuzzState& state, const std::string& folder)
{
    Tilemap& tilemap = *state.tilemap.read;
    tilemap.Reset();
    tilemap.PostReset();
    const std::vector<int32_t>& assets = state.host.assets;
    for (int x = 0; x < 6; ++x)
        tilemap.SetTileAsset(Vector3Int(x, x % 3, x / 4), assets[size_t(x) % assets.size()]);
    for (int32_t flags : {1, 2, 3})
        tilemap.SetTileFlags(Vector3Int(flags, flags % 3, 0), flags | 0x40);
    tilemap.SetTileAsset(Vector3Int(2, 2, 0), 0);  // a free asset entry
    tilemap.SetTileColor(Vector3Int(0, 0, 0), ColorRGBAf(0.5f, 0, 0, 1));
    tilemap.SetAnimatedSprite(Vector3Int(1, 1, 0), assets[0]);
    // Stored data alone can make an animation stop at its end.
    for (auto& [cell, animation] : const_cast<Tilemap::AnimationMap&>(tilemap.GetAnimatedTiles()))
        animation.m_IsLooping = cell.x % 3 != 0;
    WriteFuzzSeedFile(folder, "tiles-binary", 0, WriteFuzzRoot(tilemap, "Tilemap"));
    WriteFuzzSeedFile(folder, "tiles-type-checked", 1, WriteFuzzRoot(tilemap, "Tilemap"));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TilemapFuzzState& state = FuzzObjectState<TilemapFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(state, folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    Tilemap& tilemap = *state.tilemap.read;
    if (!state.tilemap.Read(tilemap, (data[0] & 1) != 0, data + 1, size - 1))
        return 0;
    CheckTilemap(tilemap);
    tilemap.RefreshAllTiles();
    CheckTilemap(tilemap);
    tilemap.CompressBounds();
    CheckTilemap(tilemap);
    const Vector3Int origin = tilemap.GetOrigin();
    const Vector3Int extent = tilemap.GetSize();
    const bool positive = extent.x > 0 && extent.y > 0 && extent.z > 0;
    const int64_t rows = positive ? int64_t(extent.x) * extent.y : 0;
    const int64_t cells = positive && rows <= kFuzzBlockCells ? rows * extent.z : kFuzzBlockCells + 1;
    if (positive && cells <= kFuzzBlockCells)
    {
        const dynamic_array<int32_t> block = tilemap.GetTileAssetsBlock(origin, extent);
        QUELT_FUZZ_CHECK(int64_t(block.size()) == cells, "a block of another size than its cells");
    }
    tilemap.ClearAllTiles();
    return 0;
}
