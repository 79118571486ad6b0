#pragma once
// A custom event: a name and typed parameters, written under "custom_params" in the order they were
// added. Each parameter counts its name's length and its value's size towards the event's total
// size, which the analytics limits check; a name given twice keeps its first value.
//
//     {"ts":1500000000000,"name":"quelt.sceneLoad","custom_params":{"level_name":"Main","level_num":0}}
#include <cstdint>
#include <map>

#include "Runtime/Cloud/Config/CloudNameOrder.h"
#include "Runtime/Cloud/Events/CloudServiceEvent.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"

enum CustomEventParamKind : int32_t
{
    kCustomEventInt32 = 0,
    kCustomEventUInt32 = 1,
    kCustomEventUInt64 = 2,
    kCustomEventDouble = 3,
    kCustomEventBool = 4,
    kCustomEventString = 5,
};

struct CustomEventParam
{
    CustomEventParamKind m_Kind = kCustomEventInt32;
    union
    {
        int32_t m_Int32;
        uint32_t m_UInt32;
        uint64_t m_UInt64;
        double m_Double;
        bool m_Bool;
    };
    core::string m_Text;

    CustomEventParam() : m_UInt64(0) {}
};

class CustomEvent final : public CloudServiceEvent
{
public:
    explicit CustomEvent(const char* name);

    // False, and nothing changed, when a parameter of that name exists.
    bool AddInt32(const char* name, int32_t value);
    bool AddUInt32(const char* name, uint32_t value);
    /// A value taken from a negative signed number is sent as its two's complement.
    bool AddUInt64(const char* name, uint64_t value);
    bool AddDouble(const char* name, double value);
    bool AddBool(const char* name, bool value);
    bool AddString(const char* name, const core::string& value);
    bool AddString(const char* name, const char* value);

    bool HasParam(const char* name) const;
    const core::string& GetEventName() const { return m_EventName; }
    uint64_t GetItemCount() const { return m_ItemCount; }
    uint64_t GetTotalSize() const { return m_TotalSize; }
    /// A parameter is NaN or infinite: JSON has no form for it.
    bool HasNonFiniteNumber() const { return m_HasNonFiniteNumber; }

    void ToJson(CloudEventWriter& writer) override;

private:
    using Params = std::map<core::string, CustomEventParam, CloudNameOrder,
        stl_allocator<std::pair<const core::string, CustomEventParam>, kMemCloudService>>;
    using Order = std::map<int32_t, core::string, std::less<int32_t>, stl_allocator<std::pair<const int32_t, core::string>, kMemCloudService>>;

    bool Add(const char* name, CustomEventParam& param, uint64_t valueSize);

    core::string m_EventName;
    Params m_Params;
    Order m_Order;
    uint64_t m_ItemCount = 0;
    uint64_t m_TotalSize = 0;
    bool m_HasNonFiniteNumber = false;
};
