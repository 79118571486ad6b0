#pragma once
// One queued download of a cloud service: its own request, whose response body goes into
// "<file>.tmp" while it arrives. Only a complete 2xx answer of at most kMaxBytes replaces the
// destination file; a failed, cut-off, oversized or 304 answer leaves the file as it was, so the
// last good configuration survives an error page or a dropped connection.
#include <cstdint>

#include "Runtime/Cloud/Transport/CloudDownloadSink.h"
#include "Runtime/Cloud/Transport/CloudWebRequest.h"
#include "Runtime/Memory/Containers/String.h"

class CloudFileDownload final : public CloudFileSink
{
public:
    /// The most a downloaded file may hold.
    static constexpr uint64_t kMaxBytes = 1024 * 1024;

    /// A new download (label "CloudService") of the URL into the path; null when the temporary
    /// file cannot be prepared.
    static CloudFileDownload* Create(const core::string& fileName, const core::string& path, const core::string& url);
    /// Destroys and frees the download (its request first, so nothing more reaches it).
    static void Destroy(CloudFileDownload* download);

    /// Bytes past kMaxBytes are not kept, and mark the download as oversized.
    uint64_t Write(const void* data, uint64_t size) override;
    /// Sends the request: POST with the body when there is one, else GET. A send that does not
    /// start ends the download at once as a failed transfer without an answer.
    void Start();
    /// Once done: the answer's "ETag" against the request's "If-None-Match", and the destination
    /// replaced when the answer was a complete 2xx. False when the file was kept.
    bool Conclude();

    CloudWebRequest& GetRequest() { return m_Request; }
    const core::string& GetFileName() const { return m_FileName; }
    const core::string& GetEntityTag() const { return m_EntityTag; }
    bool HasChanged() const { return m_Changed; }
    void SetBody(const core::string& body) { m_Body = body; }

private:
    CloudFileDownload() : CloudFileSink(nullptr) {}
    ~CloudFileDownload() override = default;

    CloudWebRequest m_Request;
    core::string m_EntityTag;
    bool m_Changed = false;
    bool m_Oversized = false;
    core::string m_FileName;
    core::string m_FinalPath;
    core::string m_Body;
};
