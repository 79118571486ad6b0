#include "Runtime/Networking/Transport/Config/QosTable.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
constexpr QosRow kQosRows[kQosTypeCount] = {
    {0, 3},  // unreliable
    {2, 6},  // unreliable fragmented
    {8, 4},  // unreliable sequenced
    {1, 5},  // reliable
    {3, 8},  // reliable fragmented
    {9, 6},  // reliable sequenced
    {4, 4},  // state update
    {5, 6},  // reliable state update
    {17, 5}, // all-cost
    {10, 6}, // unreliable fragmented sequenced
    {11, 8}, // reliable fragmented sequenced
};
}

const QosRow& GetQosRow(uint8_t type)
{
    if (type >= kQosTypeCount)
    {
        ReportError(FormatString("Error: wrong qos type: {%d} Unreliable will use instead", type).c_str());
        return kQosRows[0];
    }
    return kQosRows[type];
}

bool IsReliableQosType(uint8_t type)
{
    return type < kQosTypeCount && (kQosRows[type].kind & kQosReliable) != 0;
}

uint32_t GetAckWindowSize(uint32_t acksType)
{
    return acksType >= 1 && acksType <= 4 ? acksType * 32 : 0;
}
