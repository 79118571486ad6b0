/*
 * Holds the named cluster inputs in two lists, those loaded with the project and those added at
 * run time, and moves their values in and out. Where devices are read, UpdateInputs pulls each
 * value from the device registry, and WriteFrameData packs the results into a block without names.
 * ReadFrameData fills the same fields from such a block, matching values to inputs purely by
 * position. The list order, project inputs first, is therefore part of the data format.
 */
#include "Runtime/Networking/Cluster/ClusterInputManager.h"

#include <cstring>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Networking/Cluster/ClusterInputDeviceRegistry.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/CacheIO/BlockCacheWriter.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(ClusterInputManager, 236)

const char* GetClusterInputKindName(int32_t kind)
{
    // These names are the prefix of a client key, so changing one changes which registry record an
    // input shares.
    switch (kind)
    {
    case kClusterInputButton: return "button";
    case kClusterInputAxis: return "axis";
    case kClusterInputTracker: return "tracker";
    case kClusterInputCustom: return "custom";
    default: return "";
    }
}

// Only the five settings are stored. The current values and the client key are run-time state and
// are left out.
template<class TransferFunction>
void ClusterInput::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_DeviceName, "m_DeviceName");
    transfer.Transfer(m_ServerUrl, "m_ServerUrl");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_Type, "m_Type");
}

void ClusterInput::Update()
{
    // The key is kept between frames and rebuilt only after the flag is raised. Kind "axis" with
    // device "Wand" gives "axisWand"; the index is not part of it, so inputs on different channels
    // of one device share a record.
    if (keyNeedsBuilding)
    {
        keyNeedsBuilding = false;
        const char* kindName = GetClusterInputKindName(m_Type);
        clientKey = core::string(kindName);
        clientKey.append(m_DeviceName);
    }
    ClusterInputDeviceRegistry& registry = ClusterInputDeviceRegistry::Get();
    // Only the field of the input's own kind is written. With an empty server the read returns the
    // neutral value, which replaces whatever the field held before.
    switch (m_Type)
    {
    case kClusterInputAxis: axisValue = registry.GetAxis(clientKey, m_DeviceName, m_ServerUrl, m_Index); break;
    case kClusterInputTracker:
        // Both reads use the same key and index, so they take the two halves of one pose.
        position = registry.GetTrackerPosition(clientKey, m_DeviceName, m_ServerUrl, m_Index);
        rotation = registry.GetTrackerRotation(clientKey, m_DeviceName, m_ServerUrl, m_Index);
        break;
    case kClusterInputButton: buttonState = registry.GetButton(clientKey, m_DeviceName, m_ServerUrl, m_Index); break;
    // Custom and unknown kinds read no device and keep the values they have.
    default: break;
    }
}

ClusterInputManager::ClusterInputManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

ClusterInputManager::~ClusterInputManager() = default;

// Inputs added at run time are dropped too, so afterwards the frame block is empty.
void ClusterInputManager::Reset()
{
    Super::Reset();
    m_Inputs.clear();
    m_AddedInputs.clear();
}

// The inputs added at run time are not serialized; they last only as long as this object keeps
// them.
template<class TransferFunction>
void ClusterInputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Inputs, "m_Inputs");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(ClusterInputManager)

namespace
{
// A linear search in which the first match wins. The pointer leads into the vector, so it must not
// be kept across an addition or a clear.
ClusterInput* FindClusterInputIn(ClusterInputManager::Inputs& inputs, const core::string& name)
{
    for (ClusterInput& input : inputs)
        if (std::string_view(input.m_Name) == std::string_view(name))
            return &input;
    return nullptr;
}
} // namespace

// Project inputs take precedence over added ones.
ClusterInput* ClusterInputManager::FindInput(const core::string& name)
{
    if (ClusterInput* input = FindClusterInputIn(m_Inputs, name))
        return input;
    return FindClusterInputIn(m_AddedInputs, name);
}

bool ClusterInputManager::AddInput(const core::string& name, const core::string& deviceName, const core::string& serverUrl, int32_t index,
    int32_t kind)
{
    // Both lists are searched, so an added input can never hide behind, or duplicate, a name that
    // is already taken.
    if (FindClusterInputIn(m_Inputs, name) != nullptr)
    {
        PrintConsole("Cluster Input : Cannot add input %s. It existed in serialized Cluster Input. Check Project Settings > Cluster Input.\n",
            name.c_str());
        return false;
    }
    if (FindClusterInputIn(m_AddedInputs, name) != nullptr)
    {
        PrintConsole("Cluster Input : Cannot add input %s. It was added before. Use EditInput if you like to edit added input.\n", name.c_str());
        return false;
    }
    // The new input goes to the end and so takes the last place in the frame block, which grows by
    // 33 bytes. Its key flag starts raised, so the first Update builds the key.
    ClusterInput& input = m_AddedInputs.emplace_back();
    input.m_Name = name;
    input.m_DeviceName = deviceName;
    input.m_ServerUrl = serverUrl;
    input.m_Index = index;
    input.m_Type = kind;
    return true;
}

bool ClusterInputManager::EditInput(const core::string& name, const core::string& deviceName, const core::string& serverUrl, int32_t index,
    int32_t kind)
{
    // Project inputs cannot be changed from here; only the run-time list is open to edits.
    if (FindClusterInputIn(m_Inputs, name) != nullptr)
    {
        PrintConsole("Cluster Input : Cannot Edit input %s. It existed in serialized Cluster Input. Edit at Project Settings > Cluster Input.\n",
            name.c_str());
        return false;
    }
    ClusterInput* input = FindClusterInputIn(m_AddedInputs, name);
    if (input == nullptr)
    {
        PrintConsole("Cluster Input : Cannot find input %s. Use AddInput if you like to add a new input entry.\n", name.c_str());
        return false;
    }
    // The input keeps its name and its place in the list, so the frame block's layout does not
    // change. Its values stay as they were until the next Update or ReadFrameData.
    input->m_DeviceName = deviceName;
    input->m_ServerUrl = serverUrl;
    input->m_Index = index;
    input->m_Type = kind;
    // The key depends on kind and device, both of which may just have changed.
    input->keyNeedsBuilding = true;
    return true;
}

bool ClusterInputManager::CheckConnectionToServer(const core::string& name)
{
    ClusterInput* input = FindInput(name);
    // An input that has not been updated since it was added or edited has no current key and
    // counts as not connected. The query itself never makes a record.
    return input != nullptr && !input->keyNeedsBuilding && ClusterInputDeviceRegistry::Get().IsConnected(input->clientKey);
}

void ClusterInputManager::UpdateInputs()
{
    for (ClusterInput& input : m_Inputs)
        input.Update();
    for (ClusterInput& input : m_AddedInputs)
        input.Update();
}

namespace
{
void WriteClusterInputValues(BlockCacheWriter& writer, const ClusterInput& input)
{
    writer.Write(static_cast<uint8_t>(input.buttonState ? 1 : 0));
    // Eight floats of 4 bytes after the button byte make the 33 bytes of kFrameDataSize. A value
    // added here needs the same change in that constant and in ReadFrameData.
    const float values[8] = {input.axisValue, input.position.x, input.position.y, input.position.z, input.rotation.x, input.rotation.y,
        input.rotation.z, input.rotation.w};
    writer.WriteBytes(values, sizeof(values));
}

} // namespace

void ClusterInputManager::WriteFrameData(BlockCacheWriter& writer) const
{
    for (const ClusterInput& input : m_Inputs)
        WriteClusterInputValues(writer, input);
    for (const ClusterInput& input : m_AddedInputs)
        WriteClusterInputValues(writer, input);
}

bool ClusterInputManager::ReadFrameData(BlockCacheReader& reader)
{
    const size_t count = m_Inputs.size() + m_AddedInputs.size();
    // With two project inputs and one added, count is 3 and 99 bytes are needed: from position 10
    // the range must reach at least 109. Checking before the first read is what keeps a short
    // block from changing some inputs and not others.
    if (reader.IsOutOfRange() || reader.GetPosition() + count * ClusterInput::kFrameDataSize > reader.GetRangeEnd())
        return false;
    // The whole block is in range, checked above: each input is read straight into place.
    auto read = [&](ClusterInput& input) {
        // The fields are taken in the order WriteClusterInputValues puts them.
        uint8_t button = 0;
        reader.Read(button);
        float values[8];
        reader.ReadBytes(values, sizeof(values));
        input.buttonState = button != 0;
        input.axisValue = values[0];
        input.position = Vector3f(values[1], values[2], values[3]);
        input.rotation.x = values[4];
        input.rotation.y = values[5];
        input.rotation.z = values[6];
        input.rotation.w = values[7];
    };
    // The lists must be walked in the same order as in WriteFrameData, since nothing in the block
    // identifies an input.
    for (ClusterInput& input : m_Inputs)
        read(input);
    for (ClusterInput& input : m_AddedInputs)
        read(input);
    return true;
}

ClusterInputManager* GetClusterInputManager()
{
    // The cast is unchecked and relies on this slot holding a ClusterInputManager.
    return static_cast<ClusterInputManager*>(GetGlobalManagerByIndex(kGlobalManagerClusterInputManager));
}
