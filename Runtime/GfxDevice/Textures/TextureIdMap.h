#pragma once
// The process-wide table from a texture's id (the value of its TextureID) to the device's own
// object for that texture. It is created with the device (CreateGfxDevice) and destroyed at device
// shutdown; the base device's native-texture registration and the OpenGL and Vulkan devices'
// texture lookups are its users.
//
// Any thread: the main thread, render jobs and the graphics worker share it. One ReadWriteSpinLock
// guards it: lookups share it as readers, every change holds it alone (the word at -15).
#include <cstdint>

/// Creates the empty table; a table that exists already is kept. Main thread, before the device.
void CreateTextureIdMap();
/// Frees the table's buckets and the table and forgets it; lookups then answer null. Main thread,
/// after the device is gone.
void DestroyTextureIdMap();

namespace TextureIdMap
{
/// The object registered for the id; null when none is or there is no table.
void* Find(uint32_t id);
/// Registers the object for the id, replacing an object registered before. False (and nothing
/// stored) when there is no table or the id is one of the table's two reserved values, 0xFFFFFFFF
/// and 0xFFFFFFFE, which no texture id reaches.
bool Insert(uint32_t id, void* object);
/// Forgets the id; an id that is not registered is ignored.
void Erase(uint32_t id);
} // namespace TextureIdMap
