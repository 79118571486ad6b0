#pragma once
// Render queue names of the "QUEUE" tag: "Background" 1000, "Geometry" 2000, "AlphaTest" 2450,
// "Transparent" 3000 and "Overlay" 4000, matched without regard to ASCII case, each optionally
// followed by a signed offset read the way strtol reads it ("Transparent+1" 3001, "Overlay 5"
// 4005). A bare number or a name with nothing readable after it ("Transparent+") is no queue. Pure.
#include <cstdint>

/// True and the queue in `outQueue` when `text` names a queue; false leaves `outQueue` unchanged.
bool ParseRenderQueueName(const char* text, int32_t& outQueue);
