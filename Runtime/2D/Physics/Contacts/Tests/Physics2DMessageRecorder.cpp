/*
 * Turns each 2D physics message a GameObject receives into a plain value that tests can compare
 * later. RegisterHandlers ties the messages to three handler functions, which read the message's
 * data while it is still valid, append a HeardPhysics2DMessage to one list shared by all
 * recorders, and then run the optional reaction. Because the list and the reaction are static,
 * messages of different GameObjects keep their overall order, but both must be cleared between
 * tests.
 */
#include "Runtime/2D/Physics/Contacts/Tests/Physics2DMessageRecorder.h"

#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Contacts/Collision2DConversion.h"
#include "Runtime/2D/Physics/Contacts/Contact2DRecord.h"
#include "Runtime/2D/Physics/Contacts/Physics2DContactMap.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_OBJECT_CLASS(Physics2DMessageRecorder, 1740213901, false)

namespace
{
const MessageDescriptor* const kRecorderCollisionMessages[] = {
    &g_OnCollisionEnter2DMessage, &g_OnCollisionStay2DMessage, &g_OnCollisionExit2DMessage};
const MessageDescriptor* const kRecorderTriggerMessages[] = {
    &g_OnTriggerEnter2DMessage, &g_OnTriggerStay2DMessage, &g_OnTriggerExit2DMessage};

// A missing component or one without a GameObject gives an empty name, so a handler can record the
// message anyway.
const char* RecorderNameOf(const Component* component)
{
    const GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->GetName() : "";
}

void RecordCollision2D(Object* receiver, int32_t messageIndex, MessageData* data)
{
    auto& recorder = *static_cast<Physics2DMessageRecorder*>(receiver);
    // The message carries the record's address as a 64-bit integer. The record is only read during
    // the call; what tests need later is copied out.
    auto* record = reinterpret_cast<Contact2DRecord*>(static_cast<uintptr_t>(data->GetValue<uint64_t>()));
    HeardPhysics2DMessage heard;
    heard.receiver = RecorderNameOf(&recorder);
    // One function serves three messages, so the name is found by index. An index that matches
    // none leaves it empty.
    for (const MessageDescriptor* message : kRecorderCollisionMessages)
        if (message->m_Index == messageIndex)
            heard.message = message->m_Name;
    Collider2D* receiving = record->receiver;
    // The record names the collider being addressed; the incoming one is whichever of the pair
    // that is not.
    Collider2D* incoming = receiving == record->colliderA ? record->colliderB : record->colliderA;
    heard.other = RecorderNameOf(incoming);
    heard.pointSets = static_cast<int32_t>(record->points.size());
    for (const Contact2DPointSet& set : record->points)
        heard.points += set.pointCount;
    if (!record->points.empty() && record->points[0].pointCount > 0)
        heard.firstPoint = record->points[0].point[0];
    const Vector2f velocity = record->points.empty() ? Vector2f(0.0f, 0.0f) : record->points[0].relativeVelocity[0];
    // The stored velocity is seen from collider A, so B gets it negated: (3, 0) becomes (-3, 0)
    // for B. A record without point sets, as in an Exit, gives zero.
    heard.relativeVelocity = receiving == record->colliderB ? Vector2f(-velocity.x, -velocity.y) : velocity;
    Physics2DManager* manager = GetPhysics2DManager();
    // Looks at the map's own record at this moment, not at the one in the message. If the pair has
    // no record any more, the count stays 0.
    if (Contact2DRecord* live = manager != nullptr ? manager->GetContacts()->FindRecord(incoming, receiving) : nullptr)
        heard.liveContacts = FillCollisionContacts(*live, incoming, receiving, nullptr, nullptr, true, nullptr, 0);
    // Stored before the reaction runs, so messages the reaction causes are listed after this one.
    // The reaction gets the local copy, since such nested messages can make the vector move its
    // elements.
    Physics2DMessageRecorder::Heard().push_back(heard);
    if (Physics2DMessageRecorder::OnHeard())
        Physics2DMessageRecorder::OnHeard()(recorder, heard);
}

void RecordTrigger2D(Object* receiver, int32_t messageIndex, MessageData* data)
{
    auto& recorder = *static_cast<Physics2DMessageRecorder*>(receiver);
    HeardPhysics2DMessage heard;
    heard.receiver = RecorderNameOf(&recorder);
    for (const MessageDescriptor* message : kRecorderTriggerMessages)
        if (message->m_Index == messageIndex)
            heard.message = message->m_Name;
    // A trigger message carries the other collider itself and no record, so the point and velocity
    // fields keep their zero defaults.
    heard.other = RecorderNameOf(static_cast<Component*>(data->GetValue<Object*>()));
    Physics2DMessageRecorder::Heard().push_back(heard);
    if (Physics2DMessageRecorder::OnHeard())
        Physics2DMessageRecorder::OnHeard()(recorder, heard);
}

// Registered for a single message, so the index is not needed to find the name.
void RecordJointBreak2D(Object* receiver, int32_t, MessageData* data)
{
    auto& recorder = *static_cast<Physics2DMessageRecorder*>(receiver);
    HeardPhysics2DMessage heard;
    heard.receiver = RecorderNameOf(&recorder);
    heard.message = g_OnJointBreak2DMessage.m_Name;
    heard.other = RecorderNameOf(static_cast<Component*>(data->GetValue<Object*>()));
    Physics2DMessageRecorder::Heard().push_back(heard);
    if (Physics2DMessageRecorder::OnHeard())
        Physics2DMessageRecorder::OnHeard()(recorder, heard);
}
} // namespace

uint32_t Physics2DMessageRecorder::GetMessageInterestMask() const
{
    uint32_t mask = 0;
    for (const MessageDescriptor* message : kRecorderCollisionMessages)
        if (message->m_Index < 32)
            mask |= 1u << message->m_Index;
    return mask;
}

void Physics2DMessageRecorder::RegisterHandlers(MessageHandlerTable& table)
{
    for (const MessageDescriptor* message : kRecorderCollisionMessages)
        table.RegisterHandler(*GetClassTypeRecord(), *message, &RecordCollision2D, message->m_ParameterType);
    for (const MessageDescriptor* message : kRecorderTriggerMessages)
        table.RegisterHandler(*GetClassTypeRecord(), *message, &RecordTrigger2D, message->m_ParameterType);
    table.RegisterHandler(
        *GetClassTypeRecord(), g_OnJointBreak2DMessage, &RecordJointBreak2D, g_OnJointBreak2DMessage.m_ParameterType);
}

std::vector<HeardPhysics2DMessage>& Physics2DMessageRecorder::Heard()
{
    static std::vector<HeardPhysics2DMessage> heard;
    return heard;
}

// Builds new strings on each call, so a result stays valid after the list is cleared.
std::vector<std::string> Physics2DMessageRecorder::HeardLines()
{
    std::vector<std::string> lines;
    for (const HeardPhysics2DMessage& heard : Heard())
        lines.push_back(heard.receiver + " " + heard.message + " " + heard.other);
    return lines;
}

// Returned by reference so tests can assign to it; an empty function means no reaction, and the
// handlers check for that before calling.
std::function<void(Physics2DMessageRecorder&, const HeardPhysics2DMessage&)>& Physics2DMessageRecorder::OnHeard()
{
    static std::function<void(Physics2DMessageRecorder&, const HeardPhysics2DMessage&)> onHeard;
    return onHeard;
}
