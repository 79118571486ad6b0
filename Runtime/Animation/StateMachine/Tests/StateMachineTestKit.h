/*
 * Builds throwaway inputs for state machine tests: parameter values addressed by id, and a clip
 * set whose clips differ in their stop time. Each fixture allocates its blobs in the constructor
 * and releases them in the destructor through the same allocator, so the allocator has to outlive
 * it. Tests fill parameter values through the setters, which resolve the id in the layout and then
 * write into the array of the matching kind.
 */
#pragma once
// Test support: a parameter layout with its values, and a clip table of muscle clips of given
// lengths, both from the caller's allocator and freed with the kit.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/StateMachine/StateParameters.h"
#include "Runtime/Animation/Values/ValueArray.h"

struct TestParameters
{
    BlobAllocator& allocator;
    ValueArrayConstant* layout = nullptr;
    ValueArray* values = nullptr;

    /// One parameter per (id, type).
    TestParameters(BlobAllocator& blobs, const std::vector<std::pair<uint32_t, uint32_t>>& parameters) : allocator(blobs)
    {
        std::vector<uint32_t> types;
        for (const auto& parameter : parameters)
            types.push_back(parameter.second);
        layout = CreateValueArrayConstantFromTypes(types.data(), static_cast<uint32_t>(types.size()), allocator);
        // The layout is created from types alone, so the ids are stamped in afterwards; the
        // setters depend on them for their lookup.
        for (uint32_t i = 0; i < parameters.size(); ++i)
            layout->m_ValueArray[i].m_ID = parameters[i].first;
        values = CreateValueArray(*layout, allocator);
    }
    ~TestParameters()
    {
        BlobFree(values, allocator);
        DestroyValueArrayConstant(layout, allocator);
    }
    // The destructor frees through raw pointers, so a copy would free the same blobs twice.
    TestParameters(const TestParameters&) = delete;
    TestParameters& operator=(const TestParameters&) = delete;

    void SetFloat(uint32_t id, float value)
    {
        StateParameter parameter;
        // An id that the layout lacks leaves the values unchanged, without an error. The found
        // type is not compared, so the id has to name a float parameter.
        if (FindStateParameter(layout, id, parameter))
            values->m_Floats[parameter.index] = value;
    }
    void SetInt(uint32_t id, int32_t value)
    {
        StateParameter parameter;
        if (FindStateParameter(layout, id, parameter))
            values->m_Ints[parameter.index] = value;
    }
    void SetBool(uint32_t id, bool value)
    {
        StateParameter parameter;
        if (FindStateParameter(layout, id, parameter))
            values->m_Bools[parameter.index] = value ? 1 : 0;
    }
};

struct TestClips
{
    BlobAllocator& allocator;
    AnimationSet* set = nullptr;
    std::vector<ClipMuscleConstant*> muscles;

    /// One clip per length; a length below 0 leaves its entry without a muscle clip.
    TestClips(BlobAllocator& blobs, const std::vector<float>& lengths) : allocator(blobs)
    {
        set = CreateAnimationSet(static_cast<uint32_t>(lengths.size()), allocator);
        for (uint32_t i = 0; i < lengths.size(); ++i)
        {
            if (lengths[i] < 0.0f)
                continue;
            ClipMuscleConstant* muscle = CreateClipMuscleConstant(allocator);
            muscle->m_StartTime = 0.0f;
            muscle->m_StopTime = lengths[i];
            // Skipped lengths add nothing here, so positions in this list can differ from clip
            // indices: lengths {1, -1, 2} put the muscle of clip 2 at muscles[1].
            muscles.push_back(muscle);
            set->m_Clips[i].m_Clip = muscle;
        }
    }
    ~TestClips()
    {
        for (ClipMuscleConstant* muscle : muscles)
            allocator.Deallocate(muscle);
        DestroyAnimationSet(set, allocator);
    }
    TestClips(const TestClips&) = delete;
    TestClips& operator=(const TestClips&) = delete;
};
