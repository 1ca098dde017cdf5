#pragma once

namespace platform {

// While one lives on a thread, the PDF work of that thread runs on an engine context of the
// thread alone. The threads' usual contexts share one engine with its locks: every allocation,
// reference count and glyph measure of any thread takes the same few mutexes, and threads that
// read PDFs side by side mostly wait for each other there. Work done isolated waits for none.
//
// The rule that makes it safe: every PDF document used under it is opened under it, on this
// thread, and released before it ends; no document opened elsewhere is touched under it, and
// none opened under it leaves it. Read bytes in, plain values out. Nests.
class PDFEngineIsolation
{
public:
    PDFEngineIsolation();
    ~PDFEngineIsolation();
    PDFEngineIsolation(const PDFEngineIsolation &) = delete;
    PDFEngineIsolation &operator=(const PDFEngineIsolation &) = delete;
};

} // namespace platform
