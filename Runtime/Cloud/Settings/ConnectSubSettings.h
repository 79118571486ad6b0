#pragma once
// The base of the connect settings' per-service records: it knows only its owner, set when the
// owner registers the record. Nothing in the player reads the owner back.
class QueltConnectSettings;

class ConnectSubSettings
{
public:
    ConnectSubSettings() = default;
    virtual ~ConnectSubSettings() = default;
    ConnectSubSettings(const ConnectSubSettings&) = delete;
    ConnectSubSettings& operator=(const ConnectSubSettings&) = delete;

    virtual void SetOwner(QueltConnectSettings* owner) { m_Owner = owner; }
    virtual void Reset() {}
    virtual void OnOwnerDestroyed() {}

    QueltConnectSettings* GetOwner() const { return m_Owner; }

private:
    QueltConnectSettings* m_Owner = nullptr;
};
