/*
 * Writes a camera's rect, target texture and display straight into its fields, with nothing
 * checked on the way; tests call the free functions, which forward to the access struct.
 */
#pragma once
// TEMPORARY: setters until the camera's target and viewport setters land.
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
struct CameraTestAccess
{
    static void SetRect(Camera& c, const Rectf& r) { c.m_NormalizedViewPortRect = r; }
    // Stored as an instance ID, with 0 for null.
    static void SetTexture(Camera& c, RenderTexture* t) { c.m_TargetTexture = t != nullptr ? t->GetInstanceID() : 0; }
    static void SetDisplay(Camera& c, int32_t d) { c.m_TargetDisplay = d; }
};
inline void SetTestCameraRect(Camera& c, const Rectf& r) { CameraTestAccess::SetRect(c, r); }
inline void SetTestCameraTexture(Camera& c, RenderTexture* t) { CameraTestAccess::SetTexture(c, t); }
inline void SetTestCameraDisplay(Camera& c, int32_t d) { CameraTestAccess::SetDisplay(c, d); }
