/*
 * Hashes a fixed list of names with CRC-32 and serves the resulting id and name pairs by position.
 * Both accessors go through one function-local static, so whichever is called first pays for the
 * hashing and later calls only read. The name pointers refer to string literals, so they stay
 * valid for the whole run.
 */
#include "Runtime/Animation/Values/GraphPlugNames.h"

#include <cstring>

#include "Runtime/Memory/Hashing/Crc32.h"

namespace
{
// Position is the key: inserting or reordering a name shifts every later one, and
// kGraphPlugGravityWeight (43) must still land on "GravityWeight". A list shorter than the count
// leaves null pointers, which strlen cannot take.
const char* const kNames[kGraphPlugNameCount] = {"T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W", "Result", "Min",
    "Max", "Value", "MinMin", "MinMax", "MaxMin", "MaxMax", "In", "Out", "RangeA", "RangeB", "RangeC", "RangeD", "RangeE",
    "WeightA", "WeightB", "WeightC", "WeightD", "WeightE", "OutA", "OutB", "OutC", "OutD", "OutE", "Num", "Den", "Rem",
    "DampTime", "DeltaTime", "PreviousValue", "GravityWeight", "SrcRefX", "DstRefX", "SrcPivotX", "DstPivotX", "RefWeight",
    "PivotWeight", "XI", "XO", "Condition", "StateTime", "StateSpeed", "StateExitTime", "DoTransition",
    "NextStateStartTime", "TransitionDuration", "TransitionOffset", "TransitionStartTime", "StateMachineWeight",
    "TransitionTime", "BlendWeight", "StateWeight", "StabilizeFeet", "RootX", "LeftFoot.WeightT", "LeftFoot.WeightR",
    "RightFoot.WeightT", "RightFoot.WeightR", "ComputeSource", "LookAt", "LeftFootX", "RightFootX", "LeftFootSpeedT",
    "LeftFootSpeedQ", "RightFootSpeedT", "RightFootSpeedQ", "LeftFootStableT", "LeftFootStableQ", "RightFootStableT",
    "RightFootStableQ", "RootSpeedT", "RootSpeedQ", "RootStableT", "RootStableQ", "LeftFootProjX", "RightFootProjX",
    "PlantFeet", "LeftFootSafeX", "RightFootSafeX", "PositionX", "PositionY", "PositionZ", "QuaternionX", "QuaternionY",
    "QuaternionZ", "QuaternionW", "ScaleX", "ScaleY", "ScaleZ", "DynamicCurve"};

struct Table
{
    GraphPlugName entries[kGraphPlugNameCount];

    Table()
    {
        for (GraphPlugName& entry : entries)
            entry = GraphPlugName{0, nullptr};
        // strlen leaves out the terminating zero, so an identifier covers the name's characters
        // only.
        for (uint32_t i = 0; i < kGraphPlugNameCount; ++i)
            entries[i] = GraphPlugName{Crc32End(Crc32Update(Crc32Begin(), kNames[i], std::strlen(kNames[i]))), kNames[i]};
    }
};

// A function-local static: built exactly once, by whichever thread comes first, while the others wait.
const Table& GetTable()
{
    static const Table s_Table;
    return s_Table;
}
} // namespace

uint32_t GetGraphPlugId(uint32_t position)
{
    return GetTable().entries[position].id;
}

const GraphPlugName* GetGraphPlugNameTable()
{
    return GetTable().entries;
}
