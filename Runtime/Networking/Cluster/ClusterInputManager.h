#pragma once
// The named inputs every node of a rendering cluster shares (class 236, global manager slot 17):
// those of the project settings ("m_Inputs") and those scripts add at run time. The master
// refreshes them from the device registry each frame and writes their values into the cluster
// frame state; the slaves read them back in the same order, so every node must hold the same
// inputs in the same order. Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class BlockCacheReader;
class BlockCacheWriter;

enum ClusterInputKind : int32_t
{
    kClusterInputButton = 0,
    kClusterInputAxis = 1,
    kClusterInputTracker = 2,
    kClusterInputCustom = 3,
};

/// "button", "axis", "tracker", "custom", or "" for any other kind.
const char* GetClusterInputKindName(int32_t kind);

/// One named input. Every input carries all four values whatever its kind.
struct ClusterInput
{
    /// Bytes of one input in the frame block: button, axis, position, rotation.
    static constexpr size_t kFrameDataSize = 33;

    ClusterInput() = default;

    core::string m_Name;
    core::string m_DeviceName;
    core::string m_ServerUrl;
    bool buttonState = false;
    float axisValue = 0.0f;
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation;
    int32_t m_Type = 0;
    int32_t m_Index = 0;
    core::string clientKey;
    bool keyNeedsBuilding = true;

    static const char* GetTypeString() { return "ClusterInput"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    /// Three empty strings and the two ints.
    static constexpr size_t kTransferMinimumBytes = 3 * 4 + 2 * 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    /// Refreshes the value of its own kind from the device client store, when there is one.
    void Update();
};

class ClusterInputManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(ClusterInputManager, GlobalGameManager)

public:
    using Inputs = std::vector<ClusterInput, stl_allocator<ClusterInput, kMemClusterInput>>;

    ClusterInputManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ClusterInputManager() override;

    void Reset() override;
    QUELT_DECLARE_OBJECT_TRANSFERS

    ClusterInput* FindInput(const core::string& name);
    bool AddInput(const core::string& name, const core::string& deviceName, const core::string& serverUrl, int32_t index, int32_t kind);
    bool EditInput(const core::string& name, const core::string& deviceName, const core::string& serverUrl, int32_t index, int32_t kind);
    bool CheckConnectionToServer(const core::string& name);
    /// ClusterInput::Update on every input, the project's first.
    void UpdateInputs();

    /// The frame block: 33 bytes per input, project inputs first, little-endian, no padding.
    void WriteFrameData(BlockCacheWriter& writer) const;
    /// Overwrites every input's four values. A block that breaks off is refused whole (false) and
    /// changes nothing; a longer block leaves the rest to the caller.
    bool ReadFrameData(BlockCacheReader& reader);
    size_t GetFrameDataSize() const { return (m_Inputs.size() + m_AddedInputs.size()) * ClusterInput::kFrameDataSize; }

    Inputs& GetInputs() { return m_Inputs; }
    const Inputs& GetAddedInputs() const { return m_AddedInputs; }

private:
    Inputs m_Inputs;
    Inputs m_AddedInputs;
};

/// The manager of slot 17, or null.
ClusterInputManager* GetClusterInputManager();
