#pragma once
// One transfer attempt's answer: its status code and headers. A request keeps one per hop of a
// redirect chain; the last is the current one. Filled by the transfer thread during the attempt,
// read by the pipeline after it and by scripts once the request is done.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Web/Headers/WebRequestHeaders.h"

class WebResponse
{
public:
    WebResponse() : m_Text(kMemWebRequest) {}

    int64_t GetResponseCode() const { return m_ResponseCode.load(std::memory_order_relaxed); }
    void SetResponseCode(int64_t code) { m_ResponseCode.store(code, std::memory_order_relaxed); }
    bool IsError() const { return GetResponseCode() >= 400; }
    /// 300 to 308 but for 304 and 306.
    bool IsRedirect() const { return IsRedirectCode(GetResponseCode()); }
    /// No redirect, and not an interim 100 or 101.
    bool IsFinal() const;

    WebRequestHeaders& GetHeaders() { return m_Headers; }
    const WebRequestHeaders& GetHeaders() const { return m_Headers; }

    static bool IsRedirectCode(int64_t code) { return code >= 300 && code <= 308 && code != 304 && code != 306; }

private:
    std::atomic<int64_t> m_ResponseCode{0};
    WebRequestHeaders m_Headers;
    core::string m_Text;
};

inline bool WebResponse::IsFinal() const
{
    const int64_t code = GetResponseCode();
    if (IsRedirectCode(code))
        return false;
    return code != 100 && code != 101;
}
