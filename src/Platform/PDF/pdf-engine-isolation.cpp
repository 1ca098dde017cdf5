/*
 * Pairs beginIsolation() with endIsolation() through an object's lifetime, so leaving the scope by
 * an exception ends it too.
 */
#include "Platform/PDF/pdf-engine-isolation.h"

#include "Platform/PDF/mupdf-context.h"

namespace platform {

PDFEngineIsolation::PDFEngineIsolation()
{
    mupdf::beginIsolation();
}

PDFEngineIsolation::~PDFEngineIsolation()
{
    mupdf::endIsolation();
}

} // namespace platform
