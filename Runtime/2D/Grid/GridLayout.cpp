#include "Runtime/2D/Grid/GridLayout.h"

#include "Runtime/Objects/Types/ClassRegistration.h"

// The grid module's registration registers the class (GridModule.cpp).
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(GridLayout, 1742807556)

GridLayout::GridLayout(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

GridLayout::~GridLayout() = default;
