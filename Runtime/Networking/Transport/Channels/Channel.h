#pragma once
// One channel of a connection: its quality of service and the receive-side state that decides
// whether a message that arrived is handed on, held for ordering, put together from fragments or
// dropped. Built with the host, reset for each new connection of the slot. The connection's
// worker thread runs the rules; the newest received state is also taken by the receiving thread.
#include <atomic>
#include <cstdint>

#include "Runtime/Networking/Transport/Channels/ChannelDeliverySink.h"

struct NetMessage;
struct QosRow;
class FragmentStore;
class SequencingBuffer;

struct Channel
{
    uint8_t m_ChannelId = 0;
    const QosRow* m_Qos = nullptr;
    /// State-update kinds: the newest received message not yet taken.
    std::atomic<NetMessage*> m_NewestReceivedState{nullptr};
    /// Fragmented kinds.
    FragmentStore* m_Fragments = nullptr;
    /// Reliable sequenced kind (sequenced, not fragmented).
    SequencingBuffer* m_Sequencing = nullptr;
    /// The sequence byte of the last sequenced or state-update item sent; pre-incremented.
    uint8_t m_OutgoingCounter = 0;
    /// Unreliable sequenced and state-update kinds: the newest sequence accepted.
    uint8_t m_LastReceivedSequence = 0;
};

/// Gives channel `channelId` the row of `qosType` and the buffers its kind needs, sized from the
/// acks type's window plus 2 (32 without acknowledgements). False when memory is short.
bool SetUpChannel(Channel& channel, uint8_t channelId, uint8_t qosType, uint32_t acksType);
/// Back to a fresh connection's state; held messages are released.
void ResetChannel(Channel& channel, ChannelDeliverySink& sink);
/// Releases the held messages and frees the buffers.
void ReleaseChannel(Channel& channel, ChannelDeliverySink& sink);

/// The receive rule of the channel's kind for a message whose data starts at its QoS header (the
/// reliable layer has accepted it already). `revision` is the connection's protocol revision.
ChannelDeliverResult DeliverToChannel(Channel& channel, NetMessage* message, uint32_t revision, ChannelDeliverySink& sink);

/// Tries again the complete fragmented messages of a reliable channel that waited for memory.
void RetryChannelAssembly(Channel& channel, ChannelDeliverySink& sink);

/// Takes the newest received state of a state-update channel; null when none waits.
NetMessage* TakeNewestReceivedState(Channel& channel);
