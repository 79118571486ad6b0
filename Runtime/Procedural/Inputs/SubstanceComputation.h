#pragma once
// One computation of a material's data on the processing thread: the cached outputs first, then
// the changed inputs and the outputs they alter pushed to the kit handle of the data's holder, the
// kit run, each finished output fetched into the current outputs, and the computed outputs
// offered to the output cache. Errors are posted for the main thread to log, never logged here.
// Processing thread only.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Procedural/Cache/SubstanceOutputCache.h"
#include "Runtime/Procedural/Material/SubstanceOutputRecord.h"

class ProceduralMaterialData;
class SubstanceBudget;

/// An error of the processing thread, logged later on the main thread as
/// "%s Material(%s) Error Code (%u)".
struct SubstancePostedError
{
    const char* message = "";
    int32_t materialID = 0;
    uint32_t code = 0;
};

class SubstanceComputation
{
public:
    /// `cache` may be null: nothing is read from or written to disk.
    SubstanceComputation(SubstanceBudget& budget, const SubstanceOutputCache* cache);

    /// Computes what the data's changes need into `currentOutputs` (by texture instance ID; the
    /// caller owns their buffers). True when the request is settled, false when nothing needed
    /// computing.
    bool StartComputation(ProceduralMaterialData& data, dynamic_array<SubstanceCachedTexture>& currentOutputs);

    /// The kit's output-completed callback: fetches one finished output.
    void OnOutputCompleted(KitHandle* handle, uint32_t outputIndex);
    /// The context callback that forwards to the computation given as the context's user data.
    static void OutputCompletedCallback(KitHandle* handle, uint32_t outputIndex, void* userData);

    /// Between computations only.
    void SetCache(const SubstanceOutputCache* cache) { m_Cache = cache; }
    const SubstanceOutputCache* GetCache() const { return m_Cache; }

    const dynamic_array<SubstancePostedError>& GetPostedErrors() const { return m_Posted; }
    void ClearPostedErrors() { m_Posted.clear(); }
    /// Gives the storage of the last computation's lists back, so an idle system holds nothing
    /// under "Substance" that a computation made.
    void ReleaseScratch()
    {
        m_Posted.clear();
        m_Posted.shrink_to_fit();
        m_OutputTextures.clear();
        m_OutputTextures.shrink_to_fit();
        m_CurrentData = nullptr;
        m_CurrentOutputs = nullptr;
    }

    /// What the cache knows of the data's outputs: their files' numbers and the size and format
    /// the data asks for.
    static dynamic_array<SubstanceCachedOutput> DescribeOutputs(const ProceduralMaterialData& data);

private:
    void Post(const char* message, uint32_t code);
    void ApplyInputs(ProceduralMaterialData& data, bool& changed, int pass, dynamic_array<uint32_t>& altered);
    void ApplyOutputs(ProceduralMaterialData& data, bool& changed, int pass, dynamic_array<uint32_t>& altered,
        const dynamic_array<uint32_t>& fromCache);

    SubstanceBudget& m_Budget;
    const SubstanceOutputCache* m_Cache;
    ProceduralMaterialData* m_CurrentData = nullptr;
    dynamic_array<SubstanceCachedTexture>* m_CurrentOutputs = nullptr;
    /// The outputs of the computation being run, by linked UID.
    dynamic_array<SubstanceOutputRecord> m_OutputTextures{kMemSubstance};
    dynamic_array<SubstancePostedError> m_Posted{kMemSubstance};
};
