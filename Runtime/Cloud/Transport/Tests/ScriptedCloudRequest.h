#pragma once
// Test helper: a cloud request that answers from a script instead of the network. Each send takes
// the next scripted outcome (the last one repeats): a status, a body, headers, a transport
// failure, or a send that never starts; it records what was sent and tells the sink at once, on
// the sending thread.
//
//     ScriptedCloudRequest request;
//     request.Script({{503}, {200}});          // the first post fails, the retry is delivered
//     dispatcher ... request.GetSends()[1].Header("data_retry_count") == "2"
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Cloud/Transport/CloudDownloadSink.h"
#include "Runtime/Cloud/Transport/CloudRequest.h"

struct ScriptedCloudOutcome
{
    uint32_t status = 200;
    /// The transfer ends with a transport error (after the status, when one is given).
    bool transportError = false;
    /// The send answers "not started" and the sink hears nothing.
    bool neverStarts = false;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct ScriptedCloudSend
{
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string Header(const char* name) const
    {
        for (const auto& [key, value] : headers)
            if (key == name)
                return value;
        return "<none>";
    }
};

class ScriptedCloudRequest final : public CloudRequestBase
{
public:
    void Script(std::vector<ScriptedCloudOutcome> outcomes)
    {
        m_Outcomes = std::move(outcomes);
        m_Next = 0;
    }
    const std::vector<ScriptedCloudSend>& GetSends() const { return m_Sends; }

    void Release() override {}
    bool SendGet() override { return Send("GET"); }
    bool SendPost() override { return Send("POST"); }
    bool IsDone() const override { return m_Done; }
    void Abort() override {}
    uint32_t GetResponseCode() override { return m_Code; }
    const WebRequestHeaders& GetResponseHeaders() override { return m_ResponseHeaders; }

private:
    bool Send(const char* method)
    {
        ScriptedCloudSend sent;
        sent.method = method;
        sent.url.assign(m_Url.c_str(), m_Url.size());
        for (size_t i = 0; i < m_RequestHeaders.GetCount(); ++i)
        {
            const WebRequestHeader& entry = m_RequestHeaders.GetEntry(i);
            sent.headers.emplace_back(std::string(entry.m_Name.c_str()), std::string(entry.m_Value.c_str()));
        }
        if (m_UploadData != nullptr)
            sent.body.assign(static_cast<const char*>(m_UploadData), static_cast<size_t>(m_UploadSize));
        m_Sends.push_back(sent);
        ScriptedCloudOutcome outcome;
        if (!m_Outcomes.empty())
            outcome = m_Outcomes[m_Next < m_Outcomes.size() ? m_Next++ : m_Outcomes.size() - 1];
        m_Done = false;
        m_Code = 0;
        m_ResponseHeaders.Clear();
        if (outcome.neverStarts)
            return true;
        m_Code = outcome.status;
        for (const auto& [name, value] : outcome.headers)
            m_ResponseHeaders.Set(name.c_str(), value.c_str(), true);
        m_Done = true;
        if (m_DownloadSink != nullptr)
        {
            if (!outcome.body.empty())
                m_DownloadSink->Write(outcome.body.data(), outcome.body.size());
            // The web layer ends an HTTP error status as a failed transfer, as a transport error.
            if (outcome.transportError || outcome.status >= 400)
                m_DownloadSink->OnFailed();
            else
                m_DownloadSink->OnComplete();
        }
        return false;
    }

    std::vector<ScriptedCloudOutcome> m_Outcomes;
    size_t m_Next = 0;
    std::vector<ScriptedCloudSend> m_Sends;
    bool m_Done = false;
    uint32_t m_Code = 0;
    WebRequestHeaders m_ResponseHeaders;
};
