#pragma once

// Private to src/Platform/PDF: the only header that includes MuPDF. Nothing outside this
// folder may include it, so that no MuPDF type reaches the layer's public headers.

#include "Platform/PDF/pdf-error.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
#include <utility>

namespace platform::mupdf {

// The calling thread's MuPDF context. All threads' contexts are clones of one base context
// made with locks, so they share the resource store, the fonts and the glyph cache; each has
// its own error stack. A thread's clone is made at its first call and dropped when the thread
// ends; the base context lives until the process ends. Under a PDFEngineIsolation it is the
// thread's isolated context instead, made at its first use without locks and dropped when the
// thread ends. Throws PDFError (engineUnavailable).
fz_context *threadContext();

// Counted: between the two, threadContext() answers the thread's isolated context.
void beginIsolation();
void endIsolation();
// Whether threadContext() answers the thread's isolated context now.
bool threadIsolated();

[[noreturn]] void throwCaught(fz_context *ctx, PDFError::Code code, const char *doing);

// Runs `work` inside MuPDF's error handling and turns a MuPDF error into PDFError(code) whose
// message names what was being done and MuPDF's reason. MuPDF unwinds by longjmp, so `work`
// holds MuPDF calls and plain values only: no object with a destructor may live in its frame,
// and it must not throw. Resources it creates go into variables of the caller (see Owned) so
// that they are released whichever way it ends.
template<class Work>
void call(fz_context *ctx, PDFError::Code code, const char *doing, Work &&work)
{
    fz_try(ctx)
    {
        work();
    }
    fz_catch(ctx)
    {
        throwCaught(ctx, code, doing);
    }
}

// Owns one reference to a MuPDF object and drops it with the context it was made with.
template<class T, void (*Drop)(fz_context *, T *)>
class Owned
{
public:
    explicit Owned(fz_context *ctx, T *object = nullptr) : m_ctx(ctx), m_object(object) { }
    ~Owned() { Drop(m_ctx, m_object); }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;

    T *get() const { return m_object; }
    // The slot for `work` of call() to fill.
    T *&slot() { return m_object; }
    T *release() { return std::exchange(m_object, nullptr); }

private:
    fz_context *m_ctx;
    T *m_object;
};

using OwnedBuffer = Owned<fz_buffer, fz_drop_buffer>;
using OwnedDevice = Owned<fz_device, fz_drop_device>;
using OwnedDocument = Owned<pdf_document, pdf_drop_document>;
using OwnedGraftMap = Owned<pdf_graft_map, pdf_drop_graft_map>;
using OwnedObject = Owned<pdf_obj, pdf_drop_obj>;
using OwnedOutput = Owned<fz_output, fz_drop_output>;
using OwnedPage = Owned<fz_page, fz_drop_page>;
using OwnedPixmap = Owned<fz_pixmap, fz_drop_pixmap>;
using OwnedStextPage = Owned<fz_stext_page, fz_drop_stext_page>;
using OwnedStream = Owned<fz_stream, fz_drop_stream>;
using OwnedImage = Owned<fz_image, fz_drop_image>;

} // namespace platform::mupdf
