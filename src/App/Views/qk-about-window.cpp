/*
 * Builds the About window as one centred column and formats the bundle's version in two ways, one
 * for the label and one for the clipboard. The constructor creates the widgets once from its own
 * copy of the bundle information, and a click on the version later reads that same copy.
 * showCentered can be called again and again on the one window, whether it is hidden, covered or
 * new.
 */
#include "App/Views/qk-about-window.h"

#include "Libs/Extensions/localization.h"
#include "Libs/Extensions/url-open.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int side = 400;
constexpr int iconSide = 64;

QString valueOrUnknown(const std::optional<QString> &value)
{
    // A missing value and an empty one are treated alike.
    return value && !value->isEmpty() ? *value : QStringLiteral("Unknown");
}

// The window icon of the application, or the program's mark drawn in its place.
QPixmap applicationIcon(qreal ratio)
{
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        return icon.pixmap(QSize(iconSide, iconSide), ratio);
    // The size is in device pixels: at a ratio of 2 the pixmap is 128 × 128. Setting the ratio on
    // it lets the drawing below keep to 64 × 64 logical units.
    QPixmap pixmap(QSize(iconSide, iconSide) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, which would show around the rounded corners.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2f, 0x6f, 0xb3));
    painter.drawRoundedRect(QRectF(2, 2, iconSide - 4, iconSide - 4), 14, 14);
    QFont font = painter.font();
    font.setPixelSize(40);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, iconSide, iconSide), Qt::AlignCenter, QStringLiteral("F"));
    return pixmap;
}

QPushButton *linkButton(const QString &title, const QString &page, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; "
                                         "text-decoration: underline; padding: 2px; }"));
    // The page is captured by value, as the click comes long after this function has returned.
    QObject::connect(button, &QPushButton::clicked, button, [page] { vqOpenURLString(page); });
    return button;
}

} // namespace

QString QKAboutWindow::versionLabel(const QebBundleInfo &bundle)
{
    return vqLocalizedFormat(QStringLiteral("about.version"),
                             {valueOrUnknown(bundle.shortVersion), valueOrUnknown(bundle.version)});
}

QString QKAboutWindow::versionCopyText(const QebBundleInfo &bundle)
{
    // Unlike the label this text is not localized, so a copied version reads the same in every
    // language. With both values missing it is "Version Unknown+Unknown".
    return QStringLiteral("Version ") + valueOrUnknown(bundle.shortVersion) + u'+'
        + valueOrUnknown(bundle.version);
}

QKAboutWindow::QKAboutWindow(QebBundleInfo bundle, QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::CustomizeWindowHint),
      m_bundle(std::move(bundle))
{
    setWindowTitle(vqLocalized(QStringLiteral("about.title")));
    setObjectName(QStringLiteral("aboutWindow"));
    setFixedSize(side, side);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    // This stretch and the one at the end share the spare height equally, which centres the
    // column.
    layout->addStretch();

    auto *icon = new QLabel(this);
    icon->setPixmap(applicationIcon(devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    auto *name = new QLabel(vqLocalized(QStringLiteral("Folvara")), this);
    QFont large = name->font();
    // Relative to the default font: 10 points become 21.
    large.setPointSizeF(large.pointSizeF() * 2.1);
    large.setBold(true);
    name->setFont(large);
    name->setAlignment(Qt::AlignCenter);
    name->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(name);

    // Reads the member, because the parameter has been moved from by now.
    m_versionButton = new QPushButton(versionLabel(m_bundle), this);
    m_versionButton->setObjectName(QStringLiteral("versionButton"));
    m_versionButton->setFlat(true);
    m_versionButton->setToolTip(vqLocalized(QStringLiteral("about.copyVersion")));
    QFont semibold = m_versionButton->font();
    semibold.setWeight(QFont::DemiBold);
    m_versionButton->setFont(semibold);
    connect(m_versionButton, &QPushButton::clicked, this, &QKAboutWindow::copyVersion);
    layout->addWidget(m_versionButton, 0, Qt::AlignHCenter);

    auto *legal = new QLabel(vqLocalized(QStringLiteral("about.legal")), this);
    legal->setAlignment(Qt::AlignCenter);
    legal->setWordWrap(true);
    legal->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(legal);

    auto *links = new QHBoxLayout;
    links->addStretch();
    links->addWidget(
        linkButton(vqLocalized(QStringLiteral("Privacy Policy")), privacyPolicyPage, this));
    links->addWidget(new QLabel(QStringLiteral(" | "), this));
    links->addWidget(linkButton(vqLocalized(QStringLiteral("Terms of Service")), termsPage, this));
    links->addStretch();
    layout->addLayout(links);
    layout->addStretch();
}

void QKAboutWindow::showCentered()
{
    // On an available area of 1920 × 1040 at the origin the centres are (959, 519) and (199, 199),
    // so the window moves to (760, 320). Without a screen it is shown where it is.
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    // Showing a window that is already visible changes nothing, so raising and activating bring a
    // covered one forward.
    raise();
    activateWindow();
}

void QKAboutWindow::copyVersion()
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(versionCopyText(m_bundle));
}
