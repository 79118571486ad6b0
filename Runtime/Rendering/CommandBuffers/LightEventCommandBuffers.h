#pragma once
// The command buffers of a light's shadow rendering, held by its shared light data. Passes of one
// shadow map are named by mask bits: bits 0 to 5 the cube faces of a point light, bits 6 to 9 the
// cascades of a directional light, bit 10 the single pass of a spot light. The shadow map's events
// (0, 1) run with the mask of all its passes, each pass's events (4, 5) with that pass's bit and
// the screen-space shadow mask's events (2, 3) with every bit. Main thread.
#include <cstdint>

class GlobalShaderState;
class RenderNodeQueue;
class RenderingCommandBuffer;
struct SharedLightData;

enum LightEventCommandBufferLightType : int32_t
{
    kLightEventSpotLight = 0,
    kLightEventDirectionalLight = 1,
    kLightEventPointLight = 2,
};

constexpr int32_t kShadowPassMaskPointFaces = 63;
constexpr int32_t kShadowPassMaskDirectionalCascades = 960;
constexpr int32_t kShadowPassMaskSpot = 1024;

/// The bit of shadow pass `pass` (cube face, cascade, or 0 for a spot light) of a light of
/// `lightType`; 0 for a pass the light type has not.
int32_t GetShadowPassMask(int32_t lightType, int32_t pass);
/// The bits of the first `passCount` passes of a light of `lightType` (a spot light has one).
int32_t GetAllShadowPassesMask(int32_t lightType, int32_t passCount);

/// Makes `data` a record of its own when another holder shares it: a new record with the same
/// settings, whose lists take the shared record's buffers (the other holders keep copies), and the
/// old record loses this holder's reference. Does nothing when `data` is held once.
void MakeSharedLightDataUnique(SharedLightData*& data);

/// The light's add: a null buffer reports "null CommandBuffer passed to Light.AddCommandBuffer";
/// otherwise the data is made its own and the buffer appended with `mask`. False when nothing was
/// added (null buffer, event out of range).
bool AddLightCommandBuffer(SharedLightData*& data, int32_t event, RenderingCommandBuffer* buffer, int32_t mask);
/// The data made its own, then every entry of `buffer` at `event` removed.
bool RemoveLightCommandBuffer(SharedLightData*& data, int32_t event, RenderingCommandBuffer* buffer);
/// The data made its own, then every entry of `event` removed.
bool RemoveLightCommandBuffers(SharedLightData*& data, int32_t event);
/// The data made its own, then every entry of every event removed.
void RemoveAllLightCommandBuffers(SharedLightData*& data);

/// The entries of `event` whose mask shares a bit with `mask`, executed in order.
void ExecuteLightEventCommandBuffers(SharedLightData& data, int32_t event, int32_t mask, GlobalShaderState& context,
    RenderNodeQueue& queue);
