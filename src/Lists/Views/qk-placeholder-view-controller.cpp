/*
 * Shows a centred headline, a line under it and a help link, with the texts chosen by whether a
 * filter description is set. loadView() builds the widgets once, and showTexts() fills them from
 * m_filter, both at the end of loadView() and after each setFilterDescription(). The description
 * can therefore be set before or after the view exists.
 */
#include "Lists/Views/qk-placeholder-view-controller.h"

#include "Libs/Extensions/help-link.h"
#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/url-open.h"

#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>

QKPlaceholderViewController::QKPlaceholderViewController(std::shared_ptr<QKFolvaraLibrary> library,
                                                         QObject *parent)
    : VqViewController(std::move(library), parent)
{
    didFinishInit();
}

QUrl QKPlaceholderViewController::helpPageUrl()
{
    // Query and fragment are set through QUrl, which places them in the right order and replaces
    // any that the address already had.
    QUrl url(vqProductPageAddress(u"/help"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("ref"), QStringLiteral("folvara-space"));
    url.setQuery(query);
    url.setFragment(QStringLiteral("import"));
    return url;
}

void QKPlaceholderViewController::doOpenHelpPage()
{
    const QUrl url = helpPageUrl();
    // An address that does not parse opens nothing.
    if (url.isValid())
        vqOpenURLString(url.toString());
}

QWidget *QKPlaceholderViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("placeholder"));
    // A plain QWidget does not fill its background by itself; with this it paints the palette's
    // Base colour, the one used behind lists and text fields.
    view->setAutoFillBackground(true);
    view->setBackgroundRole(QPalette::Base);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(24, 24, 24, 24);
    // Together with the equal stretch at the end, this keeps the block vertically centred at any
    // height.
    layout->addStretch(1);

    m_textField = new QLabel(view);
    m_textField->setObjectName(QStringLiteral("placeholderHeadline"));
    QFont headline = m_textField->font();
    // Scaled from the label's own font, so the headline follows the user's font size: 10 points
    // become 16.
    headline.setPointSizeF(headline.pointSizeF() * 1.6);
    headline.setWeight(QFont::DemiBold);
    m_textField->setFont(headline);
    m_textField->setAlignment(Qt::AlignCenter);
    m_textField->setWordWrap(true);
    // The raised look of the original cells: the text stands on the window's background.
    m_textField->setForegroundRole(QPalette::Text);

    m_sublineTextField = new QLabel(view);
    m_sublineTextField->setObjectName(QStringLiteral("placeholderSubline"));
    m_sublineTextField->setAlignment(Qt::AlignCenter);
    m_sublineTextField->setWordWrap(true);
    m_sublineTextField->setForegroundRole(QPalette::PlaceholderText);

    auto *help = new QPushButton(
        vqLocalized(QStringLiteral("placeholder.help"), QStringLiteral("How to import…")), view);
    m_help = help;
    help->setObjectName(QStringLiteral("placeholderHelp"));
    help->setFlat(true);
    help->setCursor(Qt::PointingHandCursor);
    // A link, not a button: it opens a web page.
    help->setStyleSheet(QStringLiteral("color: palette(link);"));
    connect(help, &QPushButton::clicked, this, &QKPlaceholderViewController::doOpenHelpPage);

    layout->addWidget(m_textField);
    layout->addSpacing(6);
    layout->addWidget(m_sublineTextField);
    layout->addSpacing(12);
    layout->addWidget(help, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    view->installEventFilter(this);
    // Has to follow the creation of all three widgets, since showTexts() uses them together. It
    // also brings in a description that was set before the view was loaded.
    showTexts();
    return view;
}

void QKPlaceholderViewController::setFilterDescription(const std::optional<QString> &description)
{
    // Stored first, so the value is kept even when there is no view yet to show it.
    m_filter = description;
    showTexts();
}

void QKPlaceholderViewController::showTexts()
{
    // One test covers all three widgets, because they are made together and belong to the same
    // view.
    if (!m_textField)
        return;
    // Tests whether a description is present, not whether it has text: an empty string still
    // selects the filtered wording and hides the help link.
    if (m_filter) {
        m_textField->setText(
            vqLocalizedFormat(QStringLiteral("placeholder.filteredHeadline"), {*m_filter}));
        m_sublineTextField->setText(vqLocalized(QStringLiteral("placeholder.filteredSubline")));
    } else {
        m_textField->setText(vqLocalized(QStringLiteral("placeholder.headline"),
                                         QStringLiteral("No documents yet")));
        m_sublineTextField->setText(
            vqLocalized(QStringLiteral("placeholder.subline"),
                        QStringLiteral("Drop PDF files, images or e-mails here, or use Import.")));
    }
    // Importing is not what a filter that hides documents calls for.
    m_help->setVisible(!m_filter);
}
