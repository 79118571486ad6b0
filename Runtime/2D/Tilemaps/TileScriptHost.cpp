/*
 * Keeps one borrowed pointer to the installed host and falls back to a static one that answers
 * false, so callers need no null test.
 */
#include "Runtime/2D/Tilemaps/TileScriptHost.h"

namespace
{
class NoTileScriptHost final : public TileScriptHost
{
public:
    bool RefreshTile(int32_t, const Vector3Int&, Tilemap&) override { return false; }
    bool GetTileData(int32_t, const Vector3Int&, Tilemap&, TileDataRecord&) override { return false; }
    bool StartUp(int32_t, const Vector3Int&, Tilemap&, int32_t) override { return false; }
    bool GetTileAnimationData(int32_t, const Vector3Int&, Tilemap&, TileAnimationDataRecord&) override { return false; }
};

NoTileScriptHost s_NoTileScriptHost;
TileScriptHost* s_TileScriptHost = nullptr;
} // namespace

TileScriptHost& GetTileScriptHost()
{
    return s_TileScriptHost != nullptr ? *s_TileScriptHost : s_NoTileScriptHost;
}

void SetTileScriptHost(TileScriptHost* host)
{
    // The previous host is not deleted; the installer must uninstall a host before destroying it.
    s_TileScriptHost = host;
}
