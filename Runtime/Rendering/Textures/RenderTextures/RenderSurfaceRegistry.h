#pragma once
// The process-wide map from a device render surface to the render texture that owns it: Create
// registers a texture's colour and depth surfaces, destroying them unregisters them, and the
// binder and RenderTexture::GetActive ask which texture a bound surface belongs to. Made with the
// graphics device and freed after it.
//
// Any thread: lookups share a reader-writer spin lock, so they run side by side; registration,
// removal, creation and destruction hold it alone. An open-addressing table keyed by the pointer
// value, at least 32 buckets, growing past half full and shrinking below a fifth.
#include <cstddef>

struct RenderSurface;
class RenderTexture;

/// Creates the empty registry (32 buckets); an existing one is kept. Main thread.
void CreateRenderSurfaceRegistry();
/// Frees the registry and its buckets; lookups then answer null. Main thread.
void DestroyRenderSurfaceRegistry();

/// The texture registered for `surface`; null when none is, for null, or without a registry.
RenderTexture* FindRenderTextureForSurface(const RenderSurface* surface);
/// Registers `owner` for `surface`, replacing an earlier owner; a null surface is ignored.
void RegisterRenderSurface(const RenderSurface* surface, RenderTexture* owner);
/// Forgets `surface`; one not registered (or null) is ignored.
void UnregisterRenderSurface(const RenderSurface* surface);

/// Live entries and bucket count of the registry (0 and 0 without one), for tests and statistics.
size_t GetRenderSurfaceRegistrySize();
size_t GetRenderSurfaceRegistryBucketCount();
