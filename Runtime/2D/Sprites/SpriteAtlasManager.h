#pragma once
// Late binding of packed sprites to atlases by tag. Script code registers loaded atlases; a
// sprite without a usable atlas of its own asks for one by its tags and, when none is registered,
// waits while the manager asks managed code ("RequestAtlas" of QueltEngine.U2D.SpriteAtlasManager)
// once per requested tag at its next update; registering an atlas of that tag binds every sprite
// waiting for it. One manager per process, from runtime initialisation to clean-up; its update
// runs in player-loop entry 36. Main thread; managed code it calls may re-enter Register and
// queue requests.
#include <cstdint>
#include <vector>

#include "Runtime/2D/Sprites/SpriteTagMap.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"

class SpriteAtlas;

/// What a managed request for a tag answered.
enum class SpriteAtlasRequestResult
{
    kTaken,
    kNotListened,
    /// A listener threw; the request logged the exception after `exceptionPrefix`.
    kThrew,
};
/// Asks managed code for an atlas of `tag`.
using SpriteAtlasRequestHook = SpriteAtlasRequestResult (*)(const core::string& tag, const char* exceptionPrefix);
/// Installs the request (tests install a fake); null puts the managed call back.
void SetSpriteAtlasRequestHook(SpriteAtlasRequestHook hook);

class SpriteAtlasManager
{
public:
    SpriteAtlasManager();
    virtual ~SpriteAtlasManager();

    /// Registers a live atlas under its tag and binds the sprites waiting for that tag.
    void Register(int32_t atlasID);
    /// The registered atlas with the smallest instance ID among those matching the sprite's tags
    /// (a warning names them all when several do); null after queueing the sprite.
    SpriteAtlas* FindAtlasForSprite(int32_t spriteID);
    /// Queues the sprite under each of its tags; a tag not pending yet is requested.
    void QueueAtlasRequest(int32_t spriteID);
    /// The per-frame step: purge dead registrations, dispatch requested tags.
    void Update();

    void SetRequestsEnabled(bool enabled) { m_RequestsEnabled = enabled; }
    bool AreRequestsEnabled() const { return m_RequestsEnabled; }
    /// What tests and the bindings look at.
    const std::vector<core::string, stl_allocator<core::string, kMemSpriteAtlas>>& GetRequestedTags() const { return m_RequestedTags; }
    bool AreRequestsPending() const { return m_RequestsPending; }
    bool IsPurgeNeeded() const { return m_PurgeNeeded; }
    /// The registered IDs of a tag (empty when none).
    std::vector<int32_t> GetRegisteredAtlases(const core::string& tag);
    /// The waiting sprites of a tag (empty when none).
    std::vector<int32_t> GetPendingSprites(const core::string& tag);

private:
    void Purge();
    void DispatchRequests();

    SpriteTagMap<std::vector<int32_t, stl_allocator<int32_t, kMemSpriteAtlas>>> m_RegisteredAtlases;
    SpriteTagMap<dynamic_array<int32_t>> m_PendingRequests;
    std::vector<core::string, stl_allocator<core::string, kMemSpriteAtlas>> m_RequestedTags;
    bool m_RequestsPending = false;
    bool m_PurgeNeeded = false;
    bool m_RequestsEnabled = true;
};

/// The process's manager; null before runtime initialisation and after clean-up.
SpriteAtlasManager* GetSpriteAtlasManager();
/// Runtime initialisation and clean-up (registered with order 0); the first fills entry 36.
void CreateSpriteAtlasManager();
void DestroySpriteAtlasManager();
