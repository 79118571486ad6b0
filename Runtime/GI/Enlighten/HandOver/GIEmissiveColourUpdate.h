#pragma once
// The fast path for a renderer whose emission a script sets to a plain colour: nothing is
// rendered; the kit makes the renderer's material dynamic in the system's material workspace, takes
// the colour in linear space and rebuilds the system's emissive buffer from the emission image it
// already holds. The caller then queues the system for the hand-over to the solver. Main thread.
#include "Runtime/GI/Kit/GeoGuid.h"

struct RadiosityData;
struct ColorRGBAf;

/// `colour` is in gamma space as scripts give it (alpha is not used by the kit). False when the
/// system's data or buffers are missing, the kit does not know the material, refuses the colour
/// (not finite, negative) or cannot rebuild the buffer; the buffer is then as it was.
bool FastUpdateEmissiveColour(const Geo::GeoGuid& material, RadiosityData* data, const ColorRGBAf& colour);
