#pragma once
// A native component that records every 2D physics message its GameObject receives (the six
// contact and trigger messages and "OnJointBreak2D"), for tests
// (and the fuzz target) that watch contact and trigger reporting without scripts. Each heard
// message keeps what the receiver could see of it at that moment.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/BaseLevels/Component.h"

class Collider2D;
class MessageHandlerTable;
struct Contact2DRecord;

struct HeardPhysics2DMessage
{
    std::string receiver;
    std::string message;
    /// The other collider's GameObject.
    std::string other;
    /// Collision messages: the point sets and points the message's record carries, the relative
    /// velocity the receiver's Collision2D gets, and the points the receiver's contacts hold now.
    int32_t pointSets = 0;
    int32_t points = 0;
    Vector2f firstPoint = Vector2f(0.0f, 0.0f);
    Vector2f relativeVelocity = Vector2f(0.0f, 0.0f);
    int32_t liveContacts = 0;
};

class Physics2DMessageRecorder : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(Physics2DMessageRecorder, Component)

public:
    Physics2DMessageRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    uint32_t GetMessageInterestMask() const override;

    /// Adds the recorder's handlers of the seven messages (for Physics2DTestScope's constructor).
    static void RegisterHandlers(MessageHandlerTable& table);
    static std::vector<HeardPhysics2DMessage>& Heard();
    /// Lines "receiver message other", in order.
    static std::vector<std::string> HeardLines();
    /// Run inside each message after it was recorded (cleared by the tests).
    static std::function<void(Physics2DMessageRecorder& receiver, const HeardPhysics2DMessage& heard)>& OnHeard();
};
