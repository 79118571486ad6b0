// The stored forms of the settings and loading managers that "globalgamemanagers" and its assets
// bring, from untrusted bytes: build settings, player settings, quality settings, the methods run
// on load, the resource index and preload data. Each is read by the binary read, or type-checked
// under its current layout. Checked on every input:
// - no read runs past its bytes or leaves a field open (the readers' own promises);
// - an accepted record written back reads again, by the same read, to the same bytes (build
//   settings only when the stored version passed the compatibility check, since an incompatible
//   record is read no further than its version).
//
// Input: byte 0 picks the class (bits 0-2, modulo the count) and the read (bit 3: type-checked);
// the rest is the object's bytes.
#include <cstdint>

#include "Fuzz/FuzzObjectTarget.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Settings/RuntimeInitializeOnLoadManager.h"

namespace
{
// Whether a read record is one the round trip must keep.
template<class T>
bool KeepsItsRoundTrip(const T&)
{
    return true;
}

bool KeepsItsRoundTrip(const BuildSettings& settings)
{
    return !settings.IsIncompatible();
}

template<class T>
struct SettingsTarget : FuzzObjectTarget<T>
{
    explicit SettingsTarget(const char* name) : FuzzObjectTarget<T>(name, FuzzObjectReset::kBeforeEachRead) {}

    void Run(bool typeChecked, const uint8_t* data, size_t size)
    {
        this->RoundTrip(typeChecked, data, size, [](const T& record) { return KeepsItsRoundTrip(record); });
    }
};

struct FuzzState
{
    SettingsTarget<BuildSettings> build{"BuildSettings"};
    SettingsTarget<PlayerSettings> player{"PlayerSettings"};
    SettingsTarget<QualitySettings> quality{"QualitySettings"};
    SettingsTarget<RuntimeInitializeOnLoadManager> onLoad{"RuntimeInitializeOnLoadManager"};
    SettingsTarget<ResourceManager> resources{"ResourceManager"};
    SettingsTarget<PreloadData> preload{"PreloadData"};
};

constexpr uint8_t kSettingsClassCount = 6;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzState& state = FuzzObjectState<FuzzState>();
    if (size == 0)
        return 0;
    const uint8_t target = static_cast<uint8_t>((data[0] & 7) % kSettingsClassCount);
    const bool typeChecked = (data[0] & 8) != 0;
    const uint8_t* bytes = data + 1;
    const size_t byteCount = size - 1;
    switch (target)
    {
        case 0: state.build.Run(typeChecked, bytes, byteCount); break;
        case 1: state.player.Run(typeChecked, bytes, byteCount); break;
        case 2: state.quality.Run(typeChecked, bytes, byteCount); break;
        case 3: state.onLoad.Run(typeChecked, bytes, byteCount); break;
        case 4: state.resources.Run(typeChecked, bytes, byteCount); break;
        default: state.preload.Run(typeChecked, bytes, byteCount); break;
    }
    return 0;
}
