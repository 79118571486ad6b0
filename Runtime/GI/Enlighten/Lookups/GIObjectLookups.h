#pragma once
// The look-ups the GI makes while it updates: by instance ID without ever loading anything (an
// object only in a file is not there), accepting one exact class (subclasses refused), and the
// search for a material's Meta pass. Main thread (the instance-ID map is read without the
// registry lock).
#include <cstdint>

class Object;
class MeshRenderer;
class Light;
class Material;
class SubShader;

/// The registered object of the ID, or null; never loads, never creates.
Object* FindGIObjectByInstanceID(int32_t instanceID);
/// The object of the ID when it is exactly a MeshRenderer (a SkinnedMeshRenderer is refused).
MeshRenderer* FindMeshRendererByInstanceID(int32_t instanceID);
/// The object of the ID when it is exactly a Light.
Light* FindLightByInstanceID(int32_t instanceID);
/// The object of the ID when it is exactly a Terrain; null while the terrain module has not
/// registered its class. The terrain sits above the GI, which knows the class by its ID alone.
Object* FindTerrainByInstanceID(int32_t instanceID);
/// The Meta pass of the sub-shader: the last pass of type Meta, -1 when there is none.
int32_t GetSubShaderMetaPassIndex(const SubShader& subShader);
/// The Meta pass of the material's shader's active sub-shader; -1 without a shader or a Meta pass.
int32_t GetMetaPassIndex(const Material* material);
