#pragma once
// The process-wide owner of the camera lists and of the camera being rendered: the current
// camera record (instance ID and culling context), the projectors ordered by render queue, the
// camera lists and their listeners, and the light halo list it creates and destroys. Camera
// rendering fills the lists and renders through them; until cameras exist the current camera is
// whatever object was made current (none by default). Main thread only.
#include <cstdint>
#include <functional>  // the projector order
#include <map>         // the projector registry
#include <list>        // the camera lists

#include "Runtime/Memory/STLAllocator.h"

class Material;
class Object;
class Projector;
struct CullingContext;

/// A node of the render manager's listener list; it unlinks itself when destroyed.
struct RenderManagerListener
{
    RenderManagerListener* m_Previous = nullptr;
    RenderManagerListener* m_Next = nullptr;

    RenderManagerListener() = default;
    RenderManagerListener(const RenderManagerListener&) = delete;
    RenderManagerListener& operator=(const RenderManagerListener&) = delete;
    ~RenderManagerListener() { Unlink(); }

    bool IsLinked() const { return m_Next != nullptr; }
    /// Takes the node out of its list (nothing when it is in none) and clears its links.
    void Unlink();
};

class RenderManager
{
public:
    /// Ascending render queue; equal queues in insertion order.
    using ProjectorMap = std::multimap<int32_t, Projector*, std::less<int32_t>,
        stl_allocator<std::pair<const int32_t, Projector*>, kMemRenderer>>;
    using CameraList = std::list<Object*, stl_allocator<Object*, kMemRenderer>>;
    static constexpr int32_t kCameraListCount = 4;

    RenderManager();
    ~RenderManager();
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    /// Makes `camera` (null: none) the current camera with the culling context of its render.
    void SetCurrentCamera(Object* camera, const CullingContext* context);
    /// Makes `camera` (null: none) current and keeps the culling context.
    void SetCurrentCameraOnly(Object* camera);
    /// The current camera, loaded when it is persistent and not loaded; null for none.
    Object* GetCurrentCamera() const;
    int32_t GetCurrentCameraID() const { return m_CurrentCameraID; }
    /// Puts back a current camera ID that was saved (RestoreRenderState), context kept.
    void SetCurrentCameraID(int32_t instanceID) { m_CurrentCameraID = instanceID; }
    const CullingContext* GetCurrentCullingContext() const { return m_CurrentCullingContext; }

    /// Inserts `projector` under `renderQueue` (after the projectors already under it).
    void AddProjector(Projector* projector, int32_t renderQueue);
    /// Takes every entry of `projector` out; nothing when it has none.
    void RemoveProjector(Projector* projector);
    const ProjectorMap& GetProjectors() const { return m_Projectors; }

    CameraList& GetCameraList(int32_t index) { return m_CameraLists[index]; }
    /// Links `listener` (taken out of any list first) at the end of the listener list.
    void AddListener(RenderManagerListener& listener);
    const RenderManagerListener& GetListenerList() const { return m_Listeners; }

    /// Removes the start-up hook, destroys the halo list and then the render manager: every
    /// listener unlinked, the projectors and the camera lists emptied; GetRenderManager then
    /// answers null. Nothing when there is no render manager.
    static void Shutdown();

private:
    int32_t m_CurrentCameraID = 0;
    const CullingContext* m_CurrentCullingContext = nullptr;
    ProjectorMap m_Projectors;
    CameraList m_CameraLists[kCameraListCount];
    // Sentinel of a circular list: m_Next is the first listener, m_Previous the last.
    RenderManagerListener m_Listeners;
};

/// The render manager; null before CreateRenderManager and after RenderManager::Shutdown.
RenderManager* GetRenderManager();
/// Makes the render manager and the halo list unless they exist. Main thread, start-up.
void CreateRenderManager();

/// The queue a projector files itself under: its material's render queue, 2501 without a
/// material, and 2501 in place of 2000 (a projector draws after the opaque geometry it falls on).
int32_t GetProjectorRenderQueue(const Material* material);
/// The same rule for a known queue (`hasMaterial` false: the queue is not read).
int32_t GetProjectorRenderQueue(bool hasMaterial, int32_t materialQueue);
