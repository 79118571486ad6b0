#pragma once
// Seam: what asynchronous asset loads need of the texture subsystem's upload manager, which sits
// above the player and installs these functions: whether a texture just read still has an upload
// in flight (its request and fence), and whether such an upload has finished. Nothing installed
// (or a null member) means no object ever has an upload in flight.
//
// Services shape: the installer keeps the struct alive while it is installed.
#include <cstdint>

class Object;

/// One upload in flight: the upload manager's request and its fence.
struct TextureUploadTicket
{
    void* request = nullptr;
    uint64_t fence = 0;
};

struct TextureUploadServices
{
    /// True, with the ticket, when `object` is a texture whose upload is still pending; false for
    /// every other object. Loading thread.
    bool (*m_GetPendingUpload)(Object& object, TextureUploadTicket& ticket) = nullptr;
    /// True once the ticket's upload has finished. Main thread.
    bool (*m_IsUploadFinished)(const TextureUploadTicket& ticket) = nullptr;
};

/// Installs the services (null puts the default back). Main thread, start-up and shut-down.
void SetTextureUploadServices(const TextureUploadServices* services);
/// The installed services, or null when none are. Any thread.
const TextureUploadServices* GetTextureUploadServices();
