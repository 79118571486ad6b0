#pragma once
// Per-evaluation scratch of a controller (one workspace and output per state machine, the
// consumed-trigger bytes, a motion-set scratch array) and its request record (one goto request
// per layer).
#include <cstdint>

class BlobAllocator;
struct ControllerConstant;
struct GotoStateRequest;
struct StateMachineOutput;
struct StateMachineWorkspace;

struct ControllerWorkspace
{
    StateMachineWorkspace** m_StateMachineWorkspaces = nullptr;
    StateMachineOutput** m_StateMachineOutputs = nullptr;
    uint32_t m_StateMachineCount = 0;
    /// One byte per bool or trigger parameter, by its value index.
    uint8_t* m_ConsumedTriggers = nullptr;
    int32_t* m_MotionSetScratch = nullptr;
};
static_assert(sizeof(ControllerWorkspace) == 40, "the controller workspace is 40 bytes");

struct ControllerRequests
{
    float m_Speed = 1.0f;
    void* m_Reserved0 = nullptr;
    void* m_Reserved1 = nullptr;
    /// One per layer; null without layers.
    GotoStateRequest* m_GotoRequests = nullptr;
};
static_assert(sizeof(ControllerRequests) == 32, "the request record is 32 bytes");

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, BlobAllocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, BlobAllocator& allocator);
ControllerRequests* CreateControllerRequests(const ControllerConstant& constant, BlobAllocator& allocator);
void DestroyControllerRequests(ControllerRequests* requests, BlobAllocator& allocator);
