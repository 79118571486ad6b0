#pragma once
// The one shape of every seam through which a lower layer asks a higher one: an atomic pointer
// with a default. The higher layer installs its hook (a function pointer) or its services (a
// pointer to a struct or interface it keeps alive) with Set; Set(nullptr) puts the default back.
// The lower layer reads with Get, which never answers null unless the default itself is null
// ("nothing installed, skip the feature"). Every seam is listed in Runtime/Core/Services/README.md.
//
// A slot is constant-initialised (declare it `constinit`), so installations made by other files'
// static initialisers, and reads from code that runs before main, always see a valid slot.
// Set publishes with release and Get reads with acquire: whatever the installer wrote before
// installing is visible to the thread that reads the pointer. Any thread.
#include <atomic>
#include <type_traits>

/// An atomic seam pointer (`Pointer` is a function or object pointer type) with its default.
template <typename Pointer>
class SeamSlot
{
    static_assert(std::is_pointer_v<Pointer>, "A seam slot holds a function or object pointer.");

public:
    /// A slot holding `defaultValue` (null: nothing installed means the feature is skipped).
    constexpr explicit SeamSlot(Pointer defaultValue = nullptr) noexcept : m_Default(defaultValue), m_Current(defaultValue) {}
    SeamSlot(const SeamSlot&) = delete;
    SeamSlot& operator=(const SeamSlot&) = delete;

    /// Installs `value`; null restores the default.
    void Set(Pointer value) noexcept { m_Current.store(value != nullptr ? value : m_Default, std::memory_order_release); }
    /// The installed pointer, or the default while none is installed.
    Pointer Get() const noexcept { return m_Current.load(std::memory_order_acquire); }
    /// The default this slot falls back to.
    constexpr Pointer GetDefault() const noexcept { return m_Default; }
    /// True while nothing is installed.
    bool IsDefault() const noexcept { return Get() == m_Default; }
    /// Restores the default only when `expected` is installed (an uninstaller that must not remove
    /// a successor's pointer); true when it did.
    bool ResetIf(Pointer expected) noexcept
    {
        return expected != m_Default &&
            m_Current.compare_exchange_strong(expected, m_Default, std::memory_order_acq_rel, std::memory_order_acquire);
    }

private:
    const Pointer m_Default;
    std::atomic<Pointer> m_Current;
};
