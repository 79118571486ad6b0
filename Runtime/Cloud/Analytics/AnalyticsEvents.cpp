/*
 * Defines what each analytics event sends. A constructor hands the base class the event's type
 * name and its batching flags and copies the values in; ToJson runs later, lets the base write its
 * part first, then adds the event's own members. Optional members are left out when empty or zero,
 * so a reader must treat absence as "not given".
 */
#include "Runtime/Cloud/Analytics/AnalyticsEvents.h"

#include "Runtime/Cloud/Events/CloudEventWriter.h"

TransactionEvent::TransactionEvent(const core::string& productId, const core::string& currency, const core::string& receiptData,
    const core::string& signature, uint64_t transactionId, double amount, bool storeTransaction)
    : CloudServiceEvent("transaction", kCloudEventFlushBatch)
    , m_ProductId(productId)
    , m_Amount(amount)
    , m_Currency(currency)
    , m_TransactionId(transactionId)
    , m_StoreTransaction(storeTransaction)
    , m_ReceiptData(receiptData)
    , m_Signature(signature)
{
}

void TransactionEvent::ToJson(CloudEventWriter& writer)
{
    CloudServiceEvent::ToJson(writer);
    writer.Write("productid", m_ProductId);
    writer.Write("amount", m_Amount);
    writer.Write("currency", m_Currency);
    writer.Write("transactionid", m_TransactionId);
    writer.Write("iap_service", m_StoreTransaction);
    // With both texts empty the "receipt" object is never opened. With data "abc" and no signature
    // the event ends in "receipt":{"data":"abc"}.
    if (m_ReceiptData.empty() && m_Signature.empty())
        return;
    writer.BeginObject("receipt");
    if (!m_ReceiptData.empty())
        writer.Write("data", m_ReceiptData);
    if (!m_Signature.empty())
        writer.Write("signature", m_Signature);
    writer.EndObject();
}

UserInfoEvent::UserInfoEvent()
    : CloudServiceEvent("userInfo", kCloudEventArchiveBatch)
{
}

void UserInfoEvent::ToJson(CloudEventWriter& writer)
{
    CloudServiceEvent::ToJson(writer);
    // Empty and 0 mean "not set" here, so an event that carries only a gender writes neither an id
    // nor a year.
    if (!m_CustomUserId.empty())
        writer.Write("custom_userid", m_CustomUserId);
    if (!m_Sex.empty())
        writer.Write("sex", m_Sex);
    if (m_BirthYear != 0)
        writer.Write("birth_year", static_cast<uint32_t>(m_BirthYear));
}

CustomLimitReachedEvent::CustomLimitReachedEvent(int32_t limit, uint64_t elapsedMs, uint64_t remainingMs)
    : CloudServiceEvent("customLimitReached", 0)
    , m_Limit(limit)
    , m_ElapsedMs(elapsedMs)
    , m_RemainingMs(remainingMs)
{
}

void CustomLimitReachedEvent::ToJson(CloudEventWriter& writer)
{
    CloudServiceEvent::ToJson(writer);
    // The quota passes its unsigned limit through int32_t; casting back restores it. A limit of
    // 3000000000 is held as -1294967296 and written as 3000000000 again.
    writer.Write("limit", static_cast<uint32_t>(m_Limit));
    writer.Write("time_remaining_in_msec", m_ElapsedMs);
    writer.Write("limit_reached_in_msec", m_RemainingMs);
}

CustomLimitResumedEvent::CustomLimitResumedEvent(int32_t droppedEvents)
    : CloudServiceEvent("customLimitResumed", 0)
    , m_DroppedEvents(droppedEvents)
{
}

void CustomLimitResumedEvent::ToJson(CloudEventWriter& writer)
{
    CloudServiceEvent::ToJson(writer);
    // The same round trip as the limit above: the drop count is unsigned at its source.
    writer.Write("dropped_events", static_cast<uint32_t>(m_DroppedEvents));
}
