/*
 * Matches sprites to registered atlases through their tags and keeps the unmatched ones waiting.
 * FindAtlasForSprite searches m_RegisteredAtlases and on a miss passes the sprite to
 * QueueAtlasRequest, which files it in m_PendingRequests and lists newly pending tags in
 * m_RequestedTags. The next Update sends those tags through the request hook, and Register, which
 * a listener may call in answer, binds the waiting sprites and drops their list. Lookups only flag
 * dead IDs; Update removes them before it dispatches.
 */
#include "Runtime/2D/Sprites/SpriteAtlasManager.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <xxhash.h>

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteAtlas.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/Text/PositionalPlaceholders.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"

namespace
{
constexpr uint32_t kSpriteAtlasTagSeed = 0x8F37154Bu;
constexpr int32_t kSpriteAtlasManagerLoopEntry = 36;
// The log places of the manager's two warnings.
constexpr int32_t kMultipleAtlasesWarningLine = 118;
constexpr int32_t kUnansweredRequestWarningLine = 216;

SpriteAtlasManager* g_SpriteAtlasManager = nullptr;

// An unbound runtime or a missing method counts as nobody listening, the same as a managed call
// that returns false. Only an exception gives kThrew, and it takes precedence over the returned
// value.
SpriteAtlasRequestResult RequestAtlasFromManagedCode(const core::string& tag, const char* exceptionPrefix)
{
    if (!IsManagedRuntimeBound())
        return SpriteAtlasRequestResult::kNotListened;
    ScriptingMethodPtr method = GetCoreScriptingClasses().Method(kCoreRowRequestAtlas);
    if (method == nullptr)
        return SpriteAtlasRequestResult::kNotListened;
    ManagedMethodCall call;
    call.InitForMethod(method);
    call.AddString(tag.c_str());
    // The call's own exception logging is off because the exception is logged below with the
    // caller's prefix.
    call.SetLogExceptions(false);
    ScriptingObjectPtr exception = nullptr;
    const bool taken = call.InvokeAsBool(&exception);
    if (exception != nullptr)
    {
        LogManagedException(exception, 0, exceptionPrefix, true);
        return SpriteAtlasRequestResult::kThrew;
    }
    return taken ? SpriteAtlasRequestResult::kTaken : SpriteAtlasRequestResult::kNotListened;
}

// The hook is never null, so DispatchRequests calls it without a check. It is loaded anew for each
// tag, so a replacement takes effect from the next tag on.
std::atomic<SpriteAtlasRequestHook> g_SpriteAtlasRequestHook{&RequestAtlasFromManagedCode};

// The empty text and "~" are the tables' own marks in the stored layout; they never match.
bool IsMatchableTag(const core::string& tag)
{
    return !tag.empty() && !(tag.size() == 1 && tag[0] == '~');
}

bool IsLiveID(int32_t id)
{
    return id != 0 && IsInstanceIDAvailable(id);
}

// The type check must come before the cast, since an instance ID can belong to an object of
// another class. ID 0, an unresolved ID and a wrong type all give null.
template<class T>
T* ResolveAs(int32_t id)
{
    Object* object = id != 0 ? DereferencePPtr(id) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(*T::GetClassTypeRecord()))
        return nullptr;
    return static_cast<T*>(object);
}

void ReportPositionalWarning(const char* templateText, const core::string* arguments, int32_t count, int32_t line)
{
    // Only pointers and lengths are stored here, so the argument strings must stay alive through
    // both expansions.
    PositionalArguments positional;
    for (int32_t i = 0; i < count; ++i)
    {
        positional.m_Texts[i] = arguments[i].c_str();
        positional.m_Lengths[i] = arguments[i].size();
    }
    positional.m_Count = count;
    // The first pass has no output buffer and only measures; the second writes into the resized
    // message. The measured length includes the terminator, which the last resize drops: a
    // 10-character text measures 11 and ends with size 10.
    ExpandPositionalPlaceholders(templateText, positional, nullptr);
    core::string message;
    message.resize(size_t(positional.m_ExpandedLength));
    ExpandPositionalPlaceholders(templateText, positional, message.data());
    message.resize(size_t(positional.m_ExpandedLength) - 1);
    ReportFixedPlace(message.c_str(), kLogModeWarning, "", line);
}

// The sprite module's once-per-frame step: buffer sets whose last holder was a job worker are
// freed here on the main thread, then the atlas manager runs.
void UpdateSpriteAtlasManager()
{
    FreeDetachedMeshBuffers();
    if (g_SpriteAtlasManager != nullptr)
        g_SpriteAtlasManager->Update();
}

void CreateSpriteAtlasManagerCallback(void*) { CreateSpriteAtlasManager(); }
void DestroySpriteAtlasManagerCallback(void*) { DestroySpriteAtlasManager(); }
RegisterRuntimeInitializeAndCleanup s_SpriteAtlasManagerInit(&CreateSpriteAtlasManagerCallback,
    &DestroySpriteAtlasManagerCallback, 0);
} // namespace

uint32_t HashSpriteAtlasTag(const core::string& tag)
{
    return XXH32(tag.c_str(), tag.size(), kSpriteAtlasTagSeed);
}

void SetSpriteAtlasRequestHook(SpriteAtlasRequestHook hook)
{
    g_SpriteAtlasRequestHook.store(hook != nullptr ? hook : &RequestAtlasFromManagedCode);
}

SpriteAtlasManager::SpriteAtlasManager()
{
    SetPlayerLoopEntry(kSpriteAtlasManagerLoopEntry, &UpdateSpriteAtlasManager);
}

SpriteAtlasManager::~SpriteAtlasManager()
{
    SetPlayerLoopEntry(kSpriteAtlasManagerLoopEntry, nullptr);
}

void SpriteAtlasManager::Register(int32_t atlasID)
{
    if (!IsLiveID(atlasID))
        return;
    SpriteAtlas* atlas = ResolveAs<SpriteAtlas>(atlasID);
    if (atlas == nullptr)
        return;
    // The tag is copied so that every lookup and the final erase use the same key, whatever runs
    // inside SetAtlas.
    const core::string tag = atlas->GetTag();
    if (!IsMatchableTag(tag))
        return;
    auto& ids = m_RegisteredAtlases.FindOrInsert(tag);
    ids.push_back(atlasID);
    // The list stays ascending and free of repeats, so registering an atlas twice has no effect on
    // it: 12 added to 12, 40 sorts to 12, 12, 40 and shrinks to 12, 40. This happens before any
    // binding, so a lookup made during SetAtlas already finds the new atlas.
    std::stable_sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (m_PendingRequests.Find(tag) == nullptr)
        return;
    // Binding may queue new requests and so rebuild the table: the list is looked up again at
    // every step, and sprites appended meanwhile are bound too.
    for (size_t i = 0;; ++i)
    {
        const dynamic_array<int32_t>* waiting = m_PendingRequests.Find(tag);
        if (waiting == nullptr || i >= waiting->size())
            break;
        const int32_t spriteID = (*waiting)[i];
        // A waiting sprite that no longer resolves is skipped; its ID goes away with the list.
        if (Sprite* sprite = ResolveAs<Sprite>(spriteID))
            sprite->SetAtlas(atlasID);
    }
    // With the list gone, the next sprite that misses on this tag counts as the first again and
    // raises a new request.
    m_PendingRequests.Erase(tag);
}

SpriteAtlas* SpriteAtlasManager::FindAtlasForSprite(int32_t spriteID)
{
    Sprite* sprite = ResolveAs<Sprite>(spriteID);
    if (sprite == nullptr)
        return nullptr;
    std::vector<int32_t> candidates;
    for (const core::string& tag : sprite->GetAtlasTags())
    {
        if (m_RegisteredAtlases.GetCount() == 0)
            break;
        if (!IsMatchableTag(tag))
            continue;
        const auto* ids = m_RegisteredAtlases.Find(tag);
        if (ids == nullptr)
            continue;
        for (int32_t id : *ids)
        {
            // A dead ID is only flagged, because erasing it here would change the list being
            // walked. Purge removes it at the next update.
            if (IsLiveID(id))
                candidates.push_back(id);
            else
                m_PurgeNeeded = true;
        }
    }
    // Sorting puts the smallest ID in front, and removing repeats keeps one atlas reached through
    // two equal tags from counting as several. IDs 70, 30, 70 become 30, 70: the warning is given
    // and atlas 30 is returned.
    std::stable_sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    if (candidates.empty())
    {
        QueueAtlasRequest(spriteID);
        return nullptr;
    }
    if (candidates.size() > 1)
    {
        core::string tags;
        for (int32_t id : candidates)
            if (SpriteAtlas* atlas = ResolveAs<SpriteAtlas>(id))
            {
                // Each tag is followed by a comma, the last one too, so atlases tagged ui and fx
                // read as "ui,fx,".
                tags += atlas->GetTag();
                tags += ",";
            }
        const core::string arguments[2] = {core::string(sprite->GetName()), tags};
        ReportPositionalWarning("Sprite {0} matches more than one atlases ({1}). Default to first atlas.", arguments, 2,
            kMultipleAtlasesWarningLine);
    }
    return ResolveAs<SpriteAtlas>(candidates.front());
}

void SpriteAtlasManager::QueueAtlasRequest(int32_t spriteID)
{
    // While requests are disabled the sprite is not remembered, so enabling them later does not
    // bring it back; it has to be queued again.
    if (!m_RequestsEnabled)
        return;
    Sprite* sprite = ResolveAs<Sprite>(spriteID);
    if (sprite == nullptr || sprite->GetAtlasTags().empty())
        return;
    // A copy: queueing never runs managed code, but the sprite's tags stay the reference.
    for (const core::string& tag : sprite->GetAtlasTags())
    {
        if (!IsMatchableTag(tag))
            continue;
        // A list under this tag means the request was already raised, so the sprite just joins it.
        // Repeats are not filtered: a sprite queued twice is bound twice.
        if (dynamic_array<int32_t>* waiting = m_PendingRequests.Find(tag))
        {
            waiting->push_back(spriteID);
            continue;
        }
        m_PendingRequests.FindOrInsert(tag).push_back(spriteID);
        // The tag can still be listed although nobody waits for it, because Register erases the
        // waiting list but leaves m_RequestedTags alone.
        if (std::find(m_RequestedTags.begin(), m_RequestedTags.end(), tag) == m_RequestedTags.end())
            m_RequestedTags.push_back(tag);
        m_RequestsPending = true;
    }
}

void SpriteAtlasManager::Update()
{
    if (m_PurgeNeeded)
    {
        Purge();
        m_PurgeNeeded = false;
    }
    if (m_RequestsPending)
        DispatchRequests();
}

void SpriteAtlasManager::Purge()
{
    // Emptied tags are collected first and erased afterwards, so the table does not lose entries
    // while ForEach walks it. The removal inside each list keeps the remaining IDs in ascending
    // order.
    std::vector<core::string> emptied;
    m_RegisteredAtlases.ForEach([&](const core::string& tag, auto& ids) {
        ids.erase(std::remove_if(ids.begin(), ids.end(), [](int32_t id) { return !IsLiveID(id); }), ids.end());
        if (ids.empty())
            emptied.push_back(tag);
    });
    for (const core::string& tag : emptied)
        m_RegisteredAtlases.Erase(tag);
}

void SpriteAtlasManager::DispatchRequests()
{
    if (m_RequestedTags.empty())
        return;
    // Sorting makes the request order independent of the order of queueing and brings equal tags
    // together for the unique step. Tags added during the walk below follow in the order they were
    // queued.
    std::stable_sort(m_RequestedTags.begin(), m_RequestedTags.end(),
        [](const core::string& a, const core::string& b) { return a.compare(b) < 0; });
    m_RequestedTags.erase(std::unique(m_RequestedTags.begin(), m_RequestedTags.end()), m_RequestedTags.end());
    // Listeners may queue tags while this walks: the end is read again at every step, so those go
    // out in this pass too. Each tag is copied before the call that may grow the list.
    for (size_t i = 0; i < m_RequestedTags.size(); ++i)
    {
        const core::string tag = m_RequestedTags[i];
        const SpriteAtlasRequestResult result = g_SpriteAtlasRequestHook.load()(
            tag, "Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback.");
        // A throw or an unanswered request ends the pass but keeps the whole list. If b fails
        // among a, b and c, c is not asked now, and a later dispatch starts again at a. That
        // dispatch waits until some tag becomes newly pending and sets the flag again.
        if (result == SpriteAtlasRequestResult::kThrew)
        {
            m_RequestsPending = false;
            return;
        }
        if (result == SpriteAtlasRequestResult::kNotListened)
        {
            ReportPositionalWarning("SpriteAtlasManager.atlasRequested wasn't listened to while {0} requested.", &tag, 1,
                kUnansweredRequestWarningLine);
            m_RequestsPending = false;
            return;
        }
    }
    // Reached only when every tag was taken, including those queued during the walk, so clearing
    // both list and flag loses no request.
    m_RequestedTags.clear();
    m_RequestsPending = false;
}

std::vector<int32_t> SpriteAtlasManager::GetRegisteredAtlases(const core::string& tag)
{
    // The result is a copy, so callers may keep it while registrations change.
    const auto* ids = m_RegisteredAtlases.Find(tag);
    return ids != nullptr ? std::vector<int32_t>(ids->begin(), ids->end()) : std::vector<int32_t>();
}

std::vector<int32_t> SpriteAtlasManager::GetPendingSprites(const core::string& tag)
{
    const dynamic_array<int32_t>* ids = m_PendingRequests.Find(tag);
    return ids != nullptr ? std::vector<int32_t>(ids->begin(), ids->end()) : std::vector<int32_t>();
}

SpriteAtlasManager* GetSpriteAtlasManager()
{
    return g_SpriteAtlasManager;
}

void CreateSpriteAtlasManager()
{
    // A second call keeps the existing manager. Memory comes from the labelled allocator with
    // placement new, so the destroy function must run the destructor itself and free with the same
    // label.
    if (g_SpriteAtlasManager == nullptr)
        g_SpriteAtlasManager = new (AllocateMemory(sizeof(SpriteAtlasManager), 16, kMemSpriteAtlas)) SpriteAtlasManager();
}

void DestroySpriteAtlasManager()
{
    if (g_SpriteAtlasManager == nullptr)
        return;
    // The destructor empties the player-loop entry before the memory is freed. Resetting the
    // pointer afterwards allows a later create.
    g_SpriteAtlasManager->~SpriteAtlasManager();
    FreeMemory(g_SpriteAtlasManager, kMemSpriteAtlas);
    g_SpriteAtlasManager = nullptr;
}
