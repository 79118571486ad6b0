#pragma once
// A cross-compiled GLSL variant holds all its stages in one text: "#ifdef VERTEX", "#ifdef
// FRAGMENT", "#ifdef GEOMETRY", "#ifdef DOMAIN" and "#ifdef HULL" sections around text common to
// all of them. Program creation cuts it into one text per stage, each with the common text in
// front and trimmed of spaces, newlines and tabs at both ends; an empty text is an absent stage.
// The text comes from data files: any bytes are taken, and nothing is read outside them.
// Pure functions: any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

/// The five stage texts of one variant.
struct GLSLProgramStageTexts
{
    core::string vertex;
    core::string fragment;
    core::string geometry;
    /// Tessellation control ("HULL") and evaluation ("DOMAIN").
    core::string hull;
    core::string domain;
};

/// Cuts `size` bytes of `source` into the stage texts. The vertex and fragment texts always get
/// the common text in front; the geometry and tessellation texts only when their section is
/// longer than 2 characters, so a stray blank section stays an absent stage.
void SplitGLSLProgramStages(const char* source, size_t size, GLSLProgramStageTexts& stages);

/// Removes spaces, newlines and tabs at both ends.
void TrimGLSLStageText(core::string& text);

/// The clip distances a vertex text writes: the OR of the numbers that follow each
/// "HLSLcc_ClipDistances_" (no digits read as 0). Texts of 20 characters or less give 0.
uint32_t ScanGLSLClipDistanceMask(const core::string& vertex);
