#pragma once
// The process-wide owner of the cameras that take part in frame rendering: the enabled cameras in
// an on-screen and an off-screen list ordered by depth (instance IDs, never pointers), the list
// changes that arrive while it renders, the camera and camera stack being rendered, the projectors
// ordered by render queue, the script behaviours that hear "OnRenderObject", its listeners, and
// the light halo list it creates and destroys. Each pass cuts its list into camera stacks and
// renders each camera through the camera render seam.
// Main thread only; the pending lists serve re-entrancy from camera callbacks, not threads.
#include <cstdint>
#include <map>         // the projector registry
#include <vector>      // the cameras handed to a render pipeline

#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"  // the OnRenderObject list head
#include "Runtime/Rendering/Camera/CameraStack.h"

class Camera;
class CameraStackRenderState;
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
    /// GetCurrentCamera when it is a Camera; null otherwise.
    Camera* GetCurrentCameraComponent() const;
    int32_t GetCurrentCameraID() const { return m_CurrentCameraID; }
    /// Puts back a current camera ID that was saved (RestoreRenderState), context kept.
    void SetCurrentCameraID(int32_t instanceID) { m_CurrentCameraID = instanceID; }
    const CullingContext* GetCurrentCullingContext() const { return m_CurrentCullingContext; }

    /// Inserts `projector` under `renderQueue` (after the projectors already under it).
    void AddProjector(Projector* projector, int32_t renderQueue);
    /// Takes every entry of `projector` out; nothing when it has none.
    void RemoveProjector(Projector* projector);
    const ProjectorMap& GetProjectors() const { return m_Projectors; }

    /// Files `camera` (null: instance ID 0) into its list by depth, behind cameras of equal depth;
    /// while a pass runs the addition waits for its end.
    void AddCamera(Camera* camera);
    /// Takes `camera` out of its list (deferred while a pass runs); a current camera removed
    /// outside a pass hands over to the first on-screen camera.
    void RemoveCamera(Camera* camera);
    /// The waiting removals, then the waiting additions.
    void ApplyPendingCameraChanges();
    /// Renders the cameras with a target texture, stack by stack.
    void RenderOffscreenCameras();
    /// Renders the on-screen cameras of `displayIndex`, stack by stack.
    void RenderCameras(int32_t displayIndex);
    /// Whether a scriptable pipeline took the display's cameras.
    bool RenderCamerasWithScriptablePipeline(int32_t displayIndex);
    /// Every listed camera keeps its view-projection matrices as the previous frame's.
    void StorePreviousFrameMatrices();
    /// Whether an enabled listed camera asks for motion vectors.
    bool AnyCameraNeedsMotionVectors() const;
    /// Drops the intermediate renderers queued for particular cameras.
    void ClearCameraIntermediateRenderers();
    /// Refreshes the implicit aspect of every on-screen camera (after a screen size change).
    void UpdateImplicitAspects();
    /// Calls "OnRenderObject" on every behaviour of the list, in list order. A behaviour that
    /// leaves the list (or takes another out) during its call is simply no longer called; one that
    /// joins during the walk is first called in the next walk.
    void InvokeOnRenderObject();
    /// The head of the circular list of script behaviours that hear "OnRenderObject" (the
    /// scripting side links and unlinks their nodes).
    BehaviourListNode& GetRenderObjectBehaviours() { return m_RenderObjectBehaviours; }

    const CameraIDList& GetOnScreenCameras() const { return m_OnScreenCameras; }
    const CameraIDList& GetOffScreenCameras() const { return m_OffScreenCameras; }
    bool IsBusy() const { return m_Busy; }
    CameraStackRenderState* GetCurrentStackState() const { return m_CurrentStackState; }
    void SetCurrentStackState(CameraStackRenderState* state) { m_CurrentStackState = state; }
    /// Links `listener` (taken out of any list first) at the end of the listener list.
    void AddListener(RenderManagerListener& listener);
    const RenderManagerListener& GetListenerList() const { return m_Listeners; }

    /// Removes the start-up hooks, destroys the halo list and then the render manager: every
    /// listener unlinked, the projectors and the camera lists emptied; GetRenderManager then
    /// answers null. Nothing when there is no render manager.
    static void Shutdown();

private:
    int32_t m_CurrentCameraID = 0;
    void RemoveCameraID(int32_t instanceID);
    void RenderStacks(const CameraIDList& list, bool offscreen, int32_t displayIndex);

    const CullingContext* m_CurrentCullingContext = nullptr;
    CameraStackRenderState* m_CurrentStackState = nullptr;
    CameraIDList m_OnScreenCameras;
    CameraIDList m_OffScreenCameras;
    CameraIDList m_PendingAdds;
    CameraIDList m_PendingRemoves;
    bool m_Busy = false;
    ProjectorMap m_Projectors;
    // Sentinel of a circular list: m_Next is the first listener, m_Previous the last.
    RenderManagerListener m_Listeners;
    BehaviourListNode m_RenderObjectBehaviours{nullptr};
};

/// What the render manager does with each camera it renders. Camera rendering installs the full
/// render (cull, then draw); until then the default binds the camera's target and clears it by
/// its clear flags. Main thread.
class CameraRenderSeam
{
public:
    virtual ~CameraRenderSeam() = default;
    /// Renders `camera` into where `state` says it draws.
    virtual void RenderCamera(Camera& camera, CameraStackRenderState& state);
    /// Renders the target eyes of a stereo camera with the standard eye renderer; only called with
    /// an XR device that renders.
    virtual void RenderStereoCamera(Camera& camera, CameraStackRenderState& state);
    /// Whether a scriptable render pipeline takes the on-screen cameras: the graphics settings name
    /// a live pipeline asset while the managed runtime runs.
    virtual bool IsRenderPipelineActive() const;
    /// Hands one display's on-screen cameras to the active pipeline's managed render loop.
    virtual void ExecuteRenderPipeline(const std::vector<Camera*>& cameras);
};
/// Installs `seam` (kept, not copied); null restores the default.
void SetCameraRenderSeam(CameraRenderSeam* seam);
CameraRenderSeam& GetCameraRenderSeam();

/// Brings what culling reads up to date: the renderer types' updates, the bounds of renderers
/// whose transform changed, the lights and the light probe proxy volumes.
void UpdateCullingSceneAndLights();

/// The render manager; null before CreateRenderManager and after RenderManager::Shutdown.
RenderManager* GetRenderManager();
/// The render manager's "OnRenderObject" list for the scripting side; null without a manager.
BehaviourListNode* GetRenderObjectBehaviourList();
/// Makes the render manager and the halo list unless they exist; a new manager listens for screen
/// mode changes and for the end of every scene activation. Main thread, start-up.
void CreateRenderManager();

/// The queue a projector files itself under: its material's render queue, 2501 without a
/// material, and 2501 in place of 2000 (a projector draws after the opaque geometry it falls on).
int32_t GetProjectorRenderQueue(const Material* material);
/// The same rule for a known queue (`hasMaterial` false: the queue is not read).
int32_t GetProjectorRenderQueue(bool hasMaterial, int32_t materialQueue);
