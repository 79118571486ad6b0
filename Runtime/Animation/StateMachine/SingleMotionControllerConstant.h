#pragma once
// A temporary controller around one motion, so that an Animator can sample a clip that its own
// controller does not hold: one layer over the whole body, one state machine, one looping state
// playing clip 0, and the parameter layout and defaults of the controller the Animator plays, so
// that the same values are driven. Its destroyer frees exactly that shape and nothing else.
class BlobAllocator;
class Object;
struct ControllerConstant;

/// The state's name, path and full path ids are the CRC-32 of the motion's name.
ControllerConstant* CreateSingleMotionControllerConstant(const Object& motion, const ControllerConstant& source,
    BlobAllocator& allocator);
/// Frees what CreateSingleMotionControllerConstant built; null does nothing.
void DestroySingleMotionControllerConstant(ControllerConstant* constant, BlobAllocator& allocator);
