#pragma once
// The intermediate renderers drawn for one camera alone, by camera instance ID: each camera's
// list is made on first use and kept, emptied after the camera renders and when the render
// manager ends a frame of cameras, and erased when the camera is destroyed. The map exists between runtime initialisation and clean-up
// (made on first use by a process that never initialised its runtime). Main thread.
#include <cstddef>
#include <cstdint>

class IntermediateRenderers;

class IntermediateRendererCameraMap
{
public:
    IntermediateRendererCameraMap();
    /// Destroys every list with its renderers.
    ~IntermediateRendererCameraMap();
    IntermediateRendererCameraMap(const IntermediateRendererCameraMap&) = delete;
    IntermediateRendererCameraMap& operator=(const IntermediateRendererCameraMap&) = delete;

    /// The camera's list, made empty on first use.
    IntermediateRenderers& GetOrCreate(int32_t cameraInstanceID);
    /// The camera's list, or null when it never had one.
    IntermediateRenderers* Find(int32_t cameraInstanceID) const;
    /// Resizes the camera's list to `count` (destroying the renderers dropped); nothing for a
    /// camera without a list.
    void Clear(int32_t cameraInstanceID, size_t count);
    /// Empties every list; the lists stay for their cameras.
    void ClearAll();
    /// Destroys the camera's list with its renderers and forgets the camera; nothing for a camera
    /// without a list.
    void Erase(int32_t cameraInstanceID);
    size_t GetListCount() const;

private:
    struct Table;
    Table* m_Table;
    uint32_t m_FreeListIndex;
};

/// The process-wide map.
IntermediateRendererCameraMap& GetIntermediateRendererCameraMap();
/// The map when it exists, else null; never makes one. Paths that only empty lists use it, so
/// that one running after the runtime's clean-up does not bring the map back.
IntermediateRendererCameraMap* FindIntermediateRendererCameraMap();
/// After camera `cameraInstanceID` had its turn (rendered or not): the draws queued for it alone
/// go, its own list emptied (when the map exists) and the frame's instanced and indirect draws meant
/// for it deleted.
void ClearCameraIntermediateDraws(int32_t cameraInstanceID);
/// The runtime clean-up of the map: every list destroyed with its renderers, then the map.
void DestroyIntermediateRendererCameraMap();
