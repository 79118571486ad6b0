/*
 * Takes a snapshot of the live byte count of each memory label and spells out the signed
 * differences between two snapshots. The logging function takes the later snapshot itself, so a
 * caller keeps only the earlier one.
 */
#include "Tests/GfxScene/GfxSceneLabelBytes.h"

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Memory/Allocation.h"

GfxSceneLabelBytes GfxSceneLabelBytes::Now()
{
    GfxSceneLabelBytes now;
    for (int32_t label = 0; label < kMemLabelCount; ++label)
        now.bytes[size_t(label)] = GetMemoryLabelLiveBytes(MemLabelIdentifier(label));
    return now;
}

std::string GfxSceneLabelBytes::ChangesSince(const GfxSceneLabelBytes& before) const
{
    std::string changes;
    for (int32_t label = 0; label < kMemLabelCount; ++label)
    {
        const int64_t change = bytes[size_t(label)] - before.bytes[size_t(label)];
        if (change == 0)
            continue;
        changes += changes.empty() ? "" : " ";
        // std::to_string brings its own minus sign, so only growth needs a written plus: 128 gives
        // " +128", -64 gives " -64".
        changes += std::string(GetLabelName(MemLabelIdentifier(label))) + (change > 0 ? " +" : " ") + std::to_string(change);
    }
    return changes.empty() ? "none" : changes;
}

void LogGfxSceneLabelChanges(const GfxSceneLabelBytes& before)
{
    PrintConsole("QueltGfxScene: labels changed after the device: %s\n", GfxSceneLabelBytes::Now().ChangesSince(before).c_str());
}
