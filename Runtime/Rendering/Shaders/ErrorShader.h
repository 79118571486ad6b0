#pragma once
// The built-in shaders ("Internal-ErrorShader.shader", "Internal-Clear.shader" of the built-in
// resources), kept in process-wide caches, and the deferred handling of shaders that fail on the
// running device: a pass whose programs fail queues its shader, and once per frame (the player
// loop's shader end-of-frame slot, and camera rendering) the queued shaders are re-validated or
// switched to the error shader's parsed form.
//
// The error shader's parsed form is owned here; every unsupported shader borrows it. Without the
// built-in resources file it stays null and unsupported shaders have no parsed form at all.
//
// The caches: main thread (loaded at graphics initialisation, before any pass is applied). The
// queues: any thread, under one recursive mutex that ProcessPendingUnsupportedShaders holds for its
// whole run.
#include <cstdint>

class ParsedShader;
class Shader;

/// The error shader, loaded on first use; null without the built-in resource (looked for, and
/// reported missing, once per graphics life).
Shader* GetErrorShader();
/// The same load without a result (graphics initialisation).
void LoadErrorShader();
/// The cached error shader without loading; null before the first load.
Shader* GetCachedErrorShader();
/// The form unsupported shaders borrow; null until the error shader is loaded.
ParsedShader* GetErrorParsedForm();
/// Makes `shader` (parsed already) the cached error shader and its parsed form the error form.
/// The load's last step; tests use it to stand a shader of their own in.
void InstallErrorShader(Shader* shader);
/// Clears the cache when it holds `shader` (the shader's destructor).
void ForgetErrorShader(Shader* shader);
/// Frees the error form (the cached shader lets go of it) and lets the next shader-system life set
/// the global maximum LOD again and look again for missing built-in shaders. Graphics clean-up.
void ReleaseErrorShader();

/// The clear shader, loaded on first use; null without the built-in resource.
Shader* GetClearShader();
/// Clears the cache when it holds `shader`.
void ForgetClearShader(Shader* shader);

/// Queues `shader` (null queues ID 0, skipped later) for re-validation: its pass selection retried.
void QueueShaderForRevalidation(Shader* shader);
/// Queues `shader` for replacement by the error form.
void QueueShaderForReplacement(Shader* shader);
/// Re-validates, then replaces, the queued shaders; materials then bring their shared states up to
/// date. Nothing at all when both queues are empty.
void ProcessPendingUnsupportedShaders();
/// Frees both queues (runtime clean-up).
void ClearPendingShaderLists();
/// The queues' lengths (tests).
int32_t GetPendingRevalidationCount();
int32_t GetPendingReplacementCount();
