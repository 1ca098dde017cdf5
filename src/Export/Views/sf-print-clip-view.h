#pragma once

#include <QScrollArea>
#include <memory>

class SFPrintDocument;
class SFPrintDocumentWidget;

// The preview of a print document: its pages as white sheets with a soft shadow on the
// document's background colour, growing while they are rendered, centred while they are
// smaller than the visible area. The pages scroll by keyboard (arrows, Page Up and Down,
// Home, End) once the preview has focus; a click gives it focus.
class SFPrintClipView : public QScrollArea
{
    Q_OBJECT
public:
    explicit SFPrintClipView(QWidget *parent = nullptr);
    ~SFPrintClipView() override;

    // Shows the document's view, which starts its rendering; none shows nothing.
    void setDocument(std::shared_ptr<SFPrintDocument> document);
    const std::shared_ptr<SFPrintDocument> &document() const { return m_document; }
    SFPrintDocumentWidget *documentWidget() const { return m_widget; }

private:
    std::shared_ptr<SFPrintDocument> m_document;
    SFPrintDocumentWidget *m_widget = nullptr;
};

// The widget that paints a print document's view at one pixel per point.
class SFPrintDocumentWidget : public QWidget
{
    Q_OBJECT
public:
    SFPrintDocumentWidget(std::shared_ptr<SFPrintDocument> document, SFPrintClipView *clip);

    // Follows the view's frame.
    void refreshSize();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::shared_ptr<SFPrintDocument> m_document;
    SFPrintClipView *m_clip;
};
