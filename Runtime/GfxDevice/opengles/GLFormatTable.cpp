/*
 * Constructs and destroys the table's candidate lists, which start out empty.
 */
#include "Runtime/GfxDevice/opengles/GLFormatTable.h"

GLFormatTable::GLFormatTable() = default;
GLFormatTable::~GLFormatTable() = default;

void GLFormatTable::Fill(const GpuCapabilities& caps, int32_t level)
{
    (void)caps, (void)level;
}
