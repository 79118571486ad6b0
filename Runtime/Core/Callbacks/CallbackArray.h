#pragma once
// A fixed-capacity list of functions that hear one event. Registration and invocation happen on
// the main thread (the log's list is invoked on the reporting thread); the list takes no lock.
#include <cstdint>

/// Reports that a list is full (kept out of line so this header stays lean).
void ReportCallbackArrayFull();

/// Functions taking `Arguments...`, or a user-data pointer followed by them, in registration order.
template<typename... Arguments>
class CallbackArray
{
public:
    using Function = void (*)(Arguments...);
    using FunctionWithUserData = void (*)(const void* userData, Arguments...);
    static constexpr int kMaxCallback = 65;

    /// Appends `function`; a full list is reported and left unchanged (false).
    bool Register(Function function) { return Append(reinterpret_cast<void*>(function), nullptr, false); }
    /// Appends `function`, which is called with `userData` first.
    bool Register(FunctionWithUserData function, const void* userData)
    {
        return Append(reinterpret_cast<void*>(function), userData, true);
    }
    /// Removes the first entry of `function` without user data; later entries move down one place.
    void Unregister(Function function) { Remove(reinterpret_cast<void*>(function), nullptr, false); }
    /// Removes the first entry of `function` registered with `userData`.
    void Unregister(FunctionWithUserData function, const void* userData)
    {
        Remove(reinterpret_cast<void*>(function), userData, true);
    }
    /// Calls every entry in order; the count is read again after each call, so an entry
    /// registered by a callback runs in the same invocation. A callback that unregisters itself
    /// (or an entry before it) moves the later entries down one place: the walk then stays where
    /// it is, so the entry that moved into the place still runs.
    void Invoke(Arguments... arguments)
    {
        for (int i = 0; i < m_Count;)
        {
            const Entry entry = m_Entries[i];
            if (entry.hasUserData)
                reinterpret_cast<FunctionWithUserData>(entry.function)(entry.userData, arguments...);
            else
                reinterpret_cast<Function>(entry.function)(arguments...);
            if (i < m_Count && IsSameEntry(m_Entries[i], entry))
                ++i;
        }
    }
    int GetCount() const { return m_Count; }
    /// True when `function` is registered without user data.
    bool Contains(Function function) const
    {
        for (int i = 0; i < m_Count; ++i)
            if (m_Entries[i].function == reinterpret_cast<void*>(function) && m_Entries[i].hasUserData == 0)
                return true;
        return false;
    }

private:
    struct Entry
    {
        void* function;
        const void* userData;
        uint8_t hasUserData;
    };

    static bool IsSameEntry(const Entry& a, const Entry& b)
    {
        return a.function == b.function && a.userData == b.userData && a.hasUserData == b.hasUserData;
    }
    void Remove(void* function, const void* userData, bool hasUserData)
    {
        for (int i = 0; i < m_Count; ++i)
        {
            const Entry& entry = m_Entries[i];
            if (entry.function == function && (entry.hasUserData != 0) == hasUserData && entry.userData == userData)
            {
                for (int j = i + 1; j < m_Count; ++j)
                    m_Entries[j - 1] = m_Entries[j];
                --m_Count;
                return;
            }
        }
    }
    bool Append(void* function, const void* userData, bool hasUserData)
    {
        if (m_Count >= kMaxCallback)
        {
            ReportCallbackArrayFull();
            return false;
        }
        m_Entries[m_Count++] = Entry {function, userData, static_cast<uint8_t>(hasUserData)};
        return true;
    }

    Entry m_Entries[kMaxCallback] = {};
    int32_t m_Count = 0;
};
