#pragma once
// How many of each GameObject's renderers are in the scene, and the renderer hierarchy-change
// interest that the first of them sets on the GameObject's Transform and the last one clears.
// Main thread.
#include <cstdint>

class GameObject;

/// Counts one more renderer of the GameObject (instance ID, 0 without one); true for the first.
bool IncrementRendererInstanceCount(int32_t gameObjectInstanceID);
/// Counts one fewer; true when that was the last (the entry is gone). An absent entry stays absent.
bool DecrementRendererInstanceCount(int32_t gameObjectInstanceID);
/// The count of the GameObject; 0 when absent.
int32_t GetRendererInstanceCountOf(int32_t gameObjectInstanceID);
/// Sets or clears the renderer hierarchy-change system's interest on the GameObject's Transform;
/// nothing without a GameObject, Transform, hierarchy or registered system.
void SetRendererHierarchyInterest(GameObject* gameObject, bool interested);
