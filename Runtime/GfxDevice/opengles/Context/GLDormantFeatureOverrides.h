#pragma once
// Two facilities are present in full but left off by the capability query: GPU skinning by
// transform feedback and the program-binary cache. Tests switch them on here to run them on a
// real driver; a player never does. The query reads the overrides at its end, so they are set
// before the device is created and cleared after it is gone. Device thread.
//
//     GLDormantFeatureOverrides overrides;
//     overrides.m_GPUSkinning = true;
//     SetGLDormantFeatureOverrides(&overrides);   ... create the device, test ...
//     SetGLDormantFeatureOverrides(nullptr);
struct GpuCapabilities;

struct GLDormantFeatureOverrides
{
    /// Transform-feedback skinning where the context has transform feedback.
    bool m_GPUSkinning = false;
    /// The program-binary cache with a key per program's texts, where the driver lists at least
    /// one binary format.
    bool m_ProgramBinaryCache = false;
};

/// Kept, not copied (null: none, the shipped state).
void SetGLDormantFeatureOverrides(const GLDormantFeatureOverrides* overrides);
/// The installed overrides; null when none.
const GLDormantFeatureOverrides* GetGLDormantFeatureOverrides();
/// The capability query's last step: switches on what the overrides ask for and the context
/// offers. `binaryFormatCount` is the driver's GL_NUM_PROGRAM_BINARY_FORMATS.
void ApplyGLDormantFeatureOverrides(GpuCapabilities& caps, bool hasTransformFeedback, int32_t binaryFormatCount);
