#pragma once
// The fixed table of quality-of-service types: what a channel of each type does and how many
// header bytes each of its messages carries in a user packet. Any thread.
#include <cstdint>

/// Behaviour bits of a quality-of-service kind.
enum QosKindFlags : uint8_t
{
    kQosReliable = 1,
    kQosFragmented = 2,
    kQosStateUpdate = 4,
    kQosSequenced = 8,
    kQosAllCost = 16,
};

/// The quality-of-service types a channel is configured with.
enum QosType : uint8_t
{
    kQosTypeUnreliable = 0,
    kQosTypeUnreliableFragmented = 1,
    kQosTypeUnreliableSequenced = 2,
    kQosTypeReliable = 3,
    kQosTypeReliableFragmented = 4,
    kQosTypeReliableSequenced = 5,
    kQosTypeStateUpdate = 6,
    kQosTypeReliableStateUpdate = 7,
    kQosTypeAllCostDelivery = 8,
    kQosTypeUnreliableFragmentedSequenced = 9,
    kQosTypeReliableFragmentedSequenced = 10,
};

constexpr int kQosTypeCount = 11;

/// One row: the kind bits and the per-message header bytes (also the size estimate the current
/// packet builder adds for each message).
struct QosRow
{
    uint8_t kind;
    uint64_t overhead;
};

/// The row of a type; a type above 10 is reported and reads as unreliable.
const QosRow& GetQosRow(uint8_t type);

/// Whether the type's kind has the reliable bit; out-of-range types count as unreliable, quietly.
bool IsReliableQosType(uint8_t type);

/// Packets an acknowledgement window of the acks type covers: 1 to 4 give 32 to 128, every other
/// value 0.
uint32_t GetAckWindowSize(uint32_t acksType);
