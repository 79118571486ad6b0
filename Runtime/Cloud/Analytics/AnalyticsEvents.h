#pragma once
// The analytics service's fixed events beside the custom one: a transaction (sent at once), the
// user's information (taken apart by the dispatcher), and the hourly quota's reached and resumed
// reports. Members after "ts" are written only where the event holds them:
//
//     {"ts":0,"productid":"gem","amount":0.99,"currency":"EUR","transactionid":7,"iap_service":false}
//     {"ts":0,"sex":"U"}
//     {"ts":0,"limit":100,"time_remaining_in_msec":1000,"limit_reached_in_msec":2599000}
//
// The quota event's names and values pair as receivers read them: "time_remaining_in_msec" carries
// the time since the window opened, "limit_reached_in_msec" the time left until it closes.
#include <cstdint>

#include "Runtime/Cloud/Events/CloudServiceEvent.h"
#include "Runtime/Memory/Containers/String.h"

class TransactionEvent final : public CloudServiceEvent
{
public:
    TransactionEvent(const core::string& productId, const core::string& currency, const core::string& receiptData,
        const core::string& signature, uint64_t transactionId, double amount, bool storeTransaction);

    void ToJson(CloudEventWriter& writer) override;

    core::string m_ProductId;
    double m_Amount;
    core::string m_Currency;
    uint64_t m_TransactionId;
    bool m_StoreTransaction;
    core::string m_ReceiptData;
    core::string m_Signature;
};

class UserInfoEvent final : public CloudServiceEvent
{
public:
    /// Every field empty or 0: the caller sets the one it sends.
    UserInfoEvent();

    void ToJson(CloudEventWriter& writer) override;

    core::string m_CustomUserId;
    core::string m_Sex;
    int32_t m_BirthYear = 0;
};

class CustomLimitReachedEvent final : public CloudServiceEvent
{
public:
    CustomLimitReachedEvent(int32_t limit, uint64_t elapsedMs, uint64_t remainingMs);

    void ToJson(CloudEventWriter& writer) override;

    int32_t m_Limit;
    uint64_t m_ElapsedMs;
    uint64_t m_RemainingMs;
};

class CustomLimitResumedEvent final : public CloudServiceEvent
{
public:
    explicit CustomLimitResumedEvent(int32_t droppedEvents);

    void ToJson(CloudEventWriter& writer) override;

    int32_t m_DroppedEvents;
};
