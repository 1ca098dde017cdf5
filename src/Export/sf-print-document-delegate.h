#pragma once

#include <QList>
#include <memory>

class PrintKitBusyWindow;
class SFPrintDocument;
class SFPrintDocumentSection;
class SFPrintPageView;

// What a print document tells its owner; every callback is optional.
class SFPrintDocumentDelegate
{
public:
    virtual ~SFPrintDocumentDelegate() = default;

    // Main thread, after the last page.
    virtual void didFinishRenderingPages(SFPrintDocument &,
                                         const QList<std::shared_ptr<SFPrintPageView>> &)
    { }
    // On the render queue, when the section's rows are used up.
    virtual void didAddSection(SFPrintDocument &, SFPrintDocumentSection &) { }
    // Main thread. True: the delegate showed (hid) the busy window itself.
    virtual bool presentProgressWindow(SFPrintDocument &, PrintKitBusyWindow &) { return false; }
    virtual bool dismissProgressWindow(SFPrintDocument &, PrintKitBusyWindow &) { return false; }
};
