#pragma once
// Per renderer type (0 to 10), the callbacks that build a renderer's camera-dependent data before
// it is drawn (line, trail and particle-system renderers register one). The shadow-caster and
// culling code runs them for whole arrays; RendererInterface::InvokeRendererTypeCallbacks for one
// renderer. Registration and invocation: main thread.
#include <cstdint>

class Matrix4x4f;
class RendererInterface;
struct CullingParameters;

/// (user data, renderers, count, culling parameters, world-to-camera matrix). The culling
/// parameters are null while no camera is rendering.
using RendererTypePreparationCallback = void (*)(void* userData, RendererInterface* const* renderers, int32_t count,
    const CullingParameters* parameters, const Matrix4x4f& worldToCamera);

/// Entries one type's list holds.
constexpr int32_t kRendererTypePreparationCapacity = 8;

/// Appends to the type's list; false (reported) when the type is past 10 or its list is full.
bool RegisterRendererTypePreparation(uint32_t type, RendererTypePreparationCallback callback, void* userData);
/// Removes the first entry with this callback and user data; false when there is none.
bool UnregisterRendererTypePreparation(uint32_t type, RendererTypePreparationCallback callback, void* userData);
/// Runs the list of the renderer's type, in order, for the renderer alone: with the current
/// camera's parameters and world-to-camera matrix, or without a camera null and the identity.
void InvokeRendererTypePreparation(RendererInterface& renderer);
