#pragma once
// A data-only stand-in of the procedural material and procedural texture records, the state their
// bindings read and change, for as long as no procedural-material engine exists: no graph is ever
// evaluated. A material holds named, typed inputs with their values and flags, its outputs with
// their textures, the frozen and readable flags, the loading behaviour, the optional cache object
// and its pending rebuilds; a "rebuild processed at once" marks every output texture generated and
// keeps the pixels the record was given. The processing thread's shared state (processor usage,
// thread priority, queued materials, stop commands) is one process-wide record.
//
// A record is the native object behind its managed wrapper (the wrapper's first field holds its
// address) and keeps that wrapper through a strong handle once linked, so that references between
// records answer the same managed object. Nothing in the player makes records: only the code that
// owns one (tests, the fuzzer) links it. Main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"

/// Input types, as the managed enumeration numbers them.
enum ProceduralInputType : int32_t
{
    kProceduralInputBoolean = 0,
    kProceduralInputFloat = 1,
    kProceduralInputVector2 = 2,
    kProceduralInputVector3 = 3,
    kProceduralInputVector4 = 4,
    kProceduralInputColor3 = 5,
    kProceduralInputColor4 = 6,
    kProceduralInputEnum = 7,
    kProceduralInputTexture = 8,
    kProceduralInputString = 9,
};

/// Material flag bits the bindings read.
constexpr uint32_t kProceduralFlagGeneratedAtLoad = 1u << 2;
constexpr uint32_t kProceduralFlagReadable = 1u << 12;
constexpr uint32_t kProceduralFlagFrozen = 1u << 18;

/// Loading behaviours, as the managed enumeration numbers them.
constexpr int32_t kProceduralLoadingDoNothing = 0;
constexpr int32_t kProceduralLoadingGenerate = 1;
constexpr int32_t kProceduralLoadingBakeAndKeep = 2;
constexpr int32_t kProceduralLoadingBakeAndDiscard = 3;
constexpr int32_t kProceduralLoadingCache = 4;
constexpr int32_t kProceduralLoadingDoNothingAndCache = 5;

/// A texture's generation state once generated.
constexpr int32_t kProceduralTextureGenerated = 4;

struct ProceduralMaterialRecord;

struct ProceduralEnumOption
{
    float value = 0.0f;
    std::string label;
};

struct ProceduralInputRecord
{
    std::string name;
    std::string label;
    std::string group;
    ProceduralInputType type = kProceduralInputFloat;
    bool hasRange = false;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float step = 0.0f;
    std::vector<ProceduralEnumOption> enumOptions;
    std::vector<std::string> componentLabels;
    /// Booleans, floats and enumerations in x; vectors and colours in as many components.
    Vector4f value{0.0f, 0.0f, 0.0f, 0.0f};
    std::string stringValue;
    /// Of an image input: the texture's instance ID, 0 for none.
    int32_t textureInstanceID = 0;
    bool visible = true;
    bool cached = false;
};

struct ProceduralTextureRecord
{
    int32_t outputType = 0;
    int32_t alphaSource = 0;
    int32_t generationState = 0;
    /// Texture formats, as the managed enumeration numbers them.
    int32_t currentFormat = 0;
    int32_t generatedFormat = 0;
    int32_t width = 0;
    int32_t height = 0;
    /// The generated pixels, row by row; fewer than width x height read as transparent black.
    std::vector<ColorRGBA32> pixels;
    ProceduralMaterialRecord* material = nullptr;
    ScriptingGCHandleRecord wrapper;

    ~ProceduralTextureRecord();
};

struct ProceduralOutputRecord
{
    std::string name;
    ProceduralTextureRecord* texture = nullptr;
};

struct ProceduralMaterialRecord
{
    std::string name;
    uint32_t flags = 0;
    int32_t loadingBehavior = kProceduralLoadingGenerate;
    int32_t animationUpdateRate = 0;
    int32_t pendingRebuilds = 0;
    /// The cache object's size setting; none without a cache object.
    std::optional<int32_t> cacheSize;
    bool cachedDataAvailable = false;
    bool sourceDataReleased = false;
    /// Times the material was queued for processing, and processed.
    int32_t queuedForProcessing = 0;
    int32_t processed = 0;
    std::vector<ProceduralInputRecord> inputs;
    std::vector<ProceduralOutputRecord> outputs;
    ScriptingGCHandleRecord wrapper;

    ~ProceduralMaterialRecord();
};

/// The processing thread's shared state.
struct ProceduralProcessingRecord
{
    int32_t processorUsage = 0;
    int32_t threadPriority = 0;
    int32_t queuedMaterials = 0;
    int32_t stopCommands = 0;
};
ProceduralProcessingRecord& GetProceduralProcessingRecord();

/// Points the wrapper at the record and keeps it (strong handle); the wrapper answers for the
/// record from then on. Unlinking empties the wrapper's native pointer and lets it go.
void LinkProceduralMaterialWrapper(ProceduralMaterialRecord& material, ScriptingObjectPtr wrapper);
void LinkProceduralTextureWrapper(ProceduralTextureRecord& texture, ScriptingObjectPtr wrapper);
void UnlinkProceduralWrapper(ScriptingGCHandleRecord& wrapper);

/// InvalidOperationException with the frozen message (material name, `apiName`) when the material
/// is frozen; returns otherwise.
void ProceduralMaterialCheckNotFrozen(const ProceduralMaterialRecord& material, const char* apiName);

/// The input of that name, or null.
const ProceduralInputRecord* FindProceduralInput(const ProceduralMaterialRecord& material, const std::string& name);

/// Readers: a neutral value for an unknown input (and for an input of another kind where given).
bool ProceduralGetInputBoolean(const ProceduralMaterialRecord& material, const std::string& name);
float ProceduralGetInputFloat(const ProceduralMaterialRecord& material, const std::string& name);
Vector4f ProceduralGetInputVector(const ProceduralMaterialRecord& material, const std::string& name);
ColorRGBAf ProceduralGetInputColor(const ProceduralMaterialRecord& material, const std::string& name);
/// The index of the current value among the options; -1 for an unknown input or no match.
int32_t ProceduralGetInputEnum(const ProceduralMaterialRecord& material, const std::string& name);
/// 0 unless the input is an image input holding a texture.
int32_t ProceduralGetInputTexture(const ProceduralMaterialRecord& material, const std::string& name);
std::string ProceduralGetInputString(const ProceduralMaterialRecord& material, const std::string& name);

/// Setters of an input of the matching kind; an unknown input or one of another kind is left as it
/// is. While the world plays, a material that bakes and discards its inputs refuses every change
/// (the enumeration setter warns).
void ProceduralSetInputBoolean(ProceduralMaterialRecord& material, const std::string& name, bool value);
void ProceduralSetInputFloat(ProceduralMaterialRecord& material, const std::string& name, float value);
void ProceduralSetInputVector(ProceduralMaterialRecord& material, const std::string& name, const Vector4f& value);
void ProceduralSetInputColor(ProceduralMaterialRecord& material, const std::string& name, const ColorRGBAf& value);
void ProceduralSetInputEnum(ProceduralMaterialRecord& material, const std::string& name, int32_t optionIndex);
void ProceduralSetInputTexture(ProceduralMaterialRecord& material, const std::string& name, int32_t textureInstanceID);
void ProceduralSetInputString(ProceduralMaterialRecord& material, const std::string& name, const std::string& value);
void ProceduralCacheInput(ProceduralMaterialRecord& material, const std::string& name, bool cached);

/// Checks the frozen flag again (raising as above), clears every input's cached flag and queues
/// the material.
void ProceduralMaterialClearCache(ProceduralMaterialRecord& material);
/// Queues a rebuild, or finishes the one pending.
void ProceduralMaterialRebuildTextures(ProceduralMaterialRecord& material);
/// Queues a rebuild and processes it at once: every output texture is generated.
void ProceduralMaterialRebuildTexturesImmediately(ProceduralMaterialRecord& material);
/// Nothing when frozen; otherwise releases the source data and sets the frozen flag.
void ProceduralMaterialFreezeAndReleaseSourceData(ProceduralMaterialRecord& material);
/// The current values of the numeric inputs (booleans, floats, vectors, colours, enumerations) as
/// "name=x,y,z,w;" for each, in input order; applying such text sets the inputs it names.
std::string ProceduralMaterialGetPresetText(const ProceduralMaterialRecord& material);
void ProceduralMaterialApplyPreset(ProceduralMaterialRecord& material, const std::string& preset);
/// The texture of the output of that name, or null.
ProceduralTextureRecord* ProceduralMaterialGetGeneratedTexture(const ProceduralMaterialRecord& material, const std::string& name);

/// Usage values 2 and 3 run the processing thread at priority 2, others at 0.
void ProceduralSetProcessorUsage(int32_t usage);
/// Clears the queued count and queues a stop command.
void ProceduralStopRebuilds();

/// Copies width x height pixels (each side at least 1, as the caller sized `pixels`) into `pixels`.
void ProceduralTextureReadPixels32(const ProceduralTextureRecord& texture, ColorRGBA32* pixels, int64_t count);
