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
struct ImageView;
struct SubstanceTextureInputRecord;
class SubstanceBudget;

/// An error of the processing thread, logged later on the main thread as
/// "%s Material(%s) Error Code (%u)".
struct SubstancePostedError
{
    const char* message = "";
    int32_t materialID = 0;
    uint32_t code = 0;
};

/// A material whose input images were fetched for a kit handle.
struct SubstanceHandleUser
{
    KitHandle* handle = nullptr;
    int32_t materialID = 0;
};

/// Fills `image` with the pixels of texture `textureID` for material `materialID`; returns when it
/// is filled (the processing system asks the main thread and waits).
using SubstanceTextureRequestFunction = void (*)(void* user, int32_t materialID, int32_t textureID, ImageView* image);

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

    /// The kit's image-input callback (the context's user data is the computation): fetches the
    /// input's texture into its record for the request.
    static void ImageInputCallback(KitHandle* handle, uint32_t inputIndex, const KitImageRequest* request, void* userData);
    void ApplyTextureInput(ProceduralMaterialData& data, uint32_t internalIndex, const KitImageRequest& request);
    /// Who copies a texture's pixels for an image input. Before any computation.
    void SetTextureRequester(SubstanceTextureRequestFunction request, void* user)
    {
        m_RequestTexture = request;
        m_RequestUser = user;
    }
    /// The handles whose image inputs the computations since the last clear fetched.
    const dynamic_array<SubstanceHandleUser>& GetHandleUsers() const { return m_HandleUsers; }
    void ClearHandleUsers() { m_HandleUsers.clear(); }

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
        m_HandleUsers.clear();
        m_HandleUsers.shrink_to_fit();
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
    void ConvertTextureInput(SubstanceTextureInputRecord& record, bool grey, bool sixteenBit, uint32_t bytesPerPixel);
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
    dynamic_array<SubstanceHandleUser> m_HandleUsers{kMemSubstance};
    SubstanceTextureRequestFunction m_RequestTexture = nullptr;
    void* m_RequestUser = nullptr;
};
