#pragma once
// The device program object every compiled shader stage becomes. Devices derive their program
// classes from it (the null device's program is the bare base) and add their operations after
// IsSupported.
#include <cstddef>
#include <cstdint>

class GpuProgramParameters;

class GpuProgram
{
public:
    GpuProgram() = default;
    explicit GpuProgram(bool notSupported) : m_NotSupported(notSupported) {}
    virtual ~GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    virtual bool IsSupported() const { return !m_NotSupported; }

    /// Programs live under the label "GfxDevice": made with new and destroyed with delete by the
    /// device that made them. Out of memory, new gives null (no exception, no constructor run).
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    int32_t GetKind() const { return m_Kind; }
    void SetKind(int32_t kind) { m_Kind = kind; }
    void SetNotSupported(bool notSupported) { m_NotSupported = notSupported; }

    /// The stage the program serves: 0 to 5 in the order of a pass's six stage entries, 6 for
    /// one program that serves two stages; -1 until a device sets it.
    int32_t m_Kind = -1;
    /// Set while the device has not (or could not) build the program.
    bool m_NotSupported = false;
    /// Per vertex input channel 0-7, the texture-coordinate input 0-15 the shader's bindings feed
    /// it to, or -1; copied in from the shader variant when the program is made.
    int32_t m_ChannelRemap[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // Device-private.
    bool m_DeviceFlag = false;
    int32_t m_DeviceValue = 1;
    int32_t m_DeviceSlots[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

/// Kind of the program that serves two stages.
constexpr int32_t kGpuProgramKindLinked = 6;
