#include "Libs/UI/Views/app-style.h"

#include "Libs/UI/appearance-observer.h"
#include "Libs/UI/folvara-colors.h"
#include "Libs/UI/system-colors.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>
#include <memory>

namespace {

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

bool drawsOutlineFromWindow(const QStyle *style)
{
    return style && style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

// Keeps a text edit's viewport on the window colour while the edit is read-only.
class ReadOnlyBackground : public QObject
{
public:
    explicit ReadOnlyBackground(QTextEdit *edit) : QObject(edit), m_edit(edit) { apply(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_edit && event->type() == QEvent::ReadOnlyChange)
            apply();
        return false;
    }

private:
    void apply()
    {
        m_edit->viewport()->setBackgroundRole(m_edit->isReadOnly() ? QPalette::Window
                                                                   : QPalette::Base);
    }

    QTextEdit *m_edit;
};

} // namespace

AppStyle::AppStyle(QStyle *base) : QProxyStyle(base) { }

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                             QPainter *painter, const QWidget *widget) const
{
    if (element == PE_PanelLineEdit && option && (option->state & State_ReadOnly)
        && option->palette.color(QPalette::Base) == QApplication::palette().color(QPalette::Base)) {
        // A field that cannot be edited stands on the window colour, not on the white (or
        // dark) of a field that takes typing; a field tinted by its owner keeps its tint.
        std::unique_ptr<QStyleOption> copy;
        if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option))
            copy = std::make_unique<QStyleOptionFrame>(*frame);
        else
            copy = std::make_unique<QStyleOption>(*option);
        copy->palette.setColor(QPalette::Base, option->palette.color(QPalette::Window));
        QProxyStyle::drawPrimitive(element, copy.get(), painter, widget);
        return;
    }
    const bool indicator = element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton;
    if (!indicator || !option || !isDark(option->palette) || !drawsOutlineFromWindow(baseStyle())) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Fusion's outline is the window colour darkened by 140 %: a window colour that is that
    // much lighter than the wanted outline gives exactly it, and nothing else of these two
    // elements reads the window colour.
    // The circle's anti-aliased one-pixel line looks fainter than the square's: it asks for
    // more contrast.
    const QColor fill = option->palette.color(QPalette::Base);
    const QColor outline
        = folvaraReadableOn(fill, fill, element == PE_IndicatorRadioButton ? 4.5 : 3.0);
    std::unique_ptr<QStyleOption> copy;
    if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option))
        copy = std::make_unique<QStyleOptionButton>(*button);
    else
        copy = std::make_unique<QStyleOption>(*option);
    copy->palette.setColor(QPalette::Window, outline.lighter(140));
    QProxyStyle::drawPrimitive(element, copy.get(), painter, widget);
}

void AppStyle::install()
{
    // A fresh instance of the current style as the base: the proxy owns its base, and the
    // application deletes the style it replaces.
    QApplication::setStyle(new AppStyle(QStyleFactory::create(QApplication::style()->name())));
    followDesktopAppearance(QCoreApplication::instance());
}

void AppStyle::followDesktopAppearance(QObject *owner)
{
    const QPalette desktop = QGuiApplication::palette();
    const auto apply = [desktop](bool dark) {
        const QPalette wanted = isDark(desktop) == dark ? desktop : vqPaletteForAppearance(dark);
        if (QGuiApplication::palette() != wanted)
            QApplication::setPalette(wanted);
    };
    apply(vqIsDarkAppearance());
    new VqAppearanceObserver([apply](bool dark, const QHash<QString, QString> &) { apply(dark); },
                             owner);
}

void AppStyle::showReadOnlyLikeLineEdits(QTextEdit *edit)
{
    edit->installEventFilter(new ReadOnlyBackground(edit));
}
