#pragma once
// Test helper: a crash-report poster that records every post (URL and body) instead of sending
// it, and refuses to start posts while `refuse` is set. Any thread.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime/Cloud/CrashReports/CrashReportPoster.h"

struct RecordedCrashPost
{
    std::string url;
    std::string body;
    nlohmann::ordered_json Json() const { return nlohmann::ordered_json::parse(body); }
};

class RecordingCrashReportPoster final : public CrashReportPoster
{
public:
    bool Post(const core::string& url, const core::string& body) override
    {
        if (refuse.load())
            return false;
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Posts.push_back({std::string(url.c_str(), url.size()), std::string(body.c_str(), body.size())});
        return true;
    }
    std::vector<RecordedCrashPost> Posts() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Posts;
    }
    /// The posts so far, forgotten.
    std::vector<RecordedCrashPost> Take()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        std::vector<RecordedCrashPost> posts;
        posts.swap(m_Posts);
        return posts;
    }

    std::atomic<bool> refuse {false};

private:
    mutable std::mutex m_Lock;
    std::vector<RecordedCrashPost> m_Posts;
};
