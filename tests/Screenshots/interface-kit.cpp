// The interface kit's gallery: a split view open and collapsed, a table with its header
// menu, flat buttons in their states and an IBAN field refusing an invalid IBAN.

#include "Libs/UI/Views/flat-button.h"
#include "Libs/UI/Views/qk-iban-text-field.h"
#include "Libs/UI/Views/qk-label.h"
#include "Libs/UI/Views/qk-split-view-collapsable.h"
#include "Libs/UI/Views/qk-table-view.h"
#include "Libs/UI/Views/vq-view.h"
#include "screenshot-registry.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// Builds one window of sample controls and registers it twice, with the split view open and with
// it collapsed, each at two sizes. `gallery` puts it together: the table goes to the left pane,
// and the menu in the right pane is made from that same table, so the table has to exist first.
// Below the split come the toggle, three flat buttons that share the star drawn here, and the IBAN
// row. Colours are mostly taken from the application palette, so the pictures follow its light or
// dark scheme. Nothing is kept between calls; each picture gets fresh widgets.
QImage starIcon()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new `QImage` holds uninitialised pixels, so it is cleared before the star is drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    const QPolygonF star(
        {{8, 1}, {10, 6}, {15, 6}, {11, 9}, {13, 15}, {8, 11}, {3, 15}, {5, 9}, {1, 6}, {6, 6}});
    painter.drawPolygon(star);
    return image;
}

QKTableView *documentTable(QWidget *parent)
{
    // The model gets a parent because `setModel` does not take ownership of it.
    auto *model = new QStandardItemModel(0, 4, parent);
    model->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Title"),
                                      QStringLiteral("Category"), QStringLiteral("Amount")});
    const QList<QStringList> rows {
        {QStringLiteral("03.04.2026"), QStringLiteral("Office supplies"), QStringLiteral("Office"),
         QStringLiteral("1,234.50")},
        {QStringLiteral("28.03.2026"), QStringLiteral("Train ticket"), QStringLiteral("Travel"),
         QStringLiteral("89.00")},
        {QStringLiteral("15.03.2026"), QStringLiteral("Hosting"), QStringLiteral("IT"),
         QStringLiteral("11.11")},
        {QStringLiteral("01.03.2026"), QStringLiteral("Rent March"), QStringLiteral("Rent"),
         QStringLiteral("980.00")},
    };
    for (const QStringList &row : rows) {
        QList<QStandardItem *> items;
        for (const QString &text : row)
            items << new QStandardItem(text);
        items.last()->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // `appendRow` hands the items to the model, which deletes them.
        model->appendRow(items);
    }
    auto *table = new QKTableView(parent);
    table->setModel(model);
    // The model labels this column "Amount", while the column info names it "Gross amount".
    table->setColumnInfo(3, QKTableColumn {QStringLiteral("Gross amount"), QString()});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    // Hiding a column or selecting a row has no effect while the table has no model, so both come
    // after `setModel`. Column 2 is "Category".
    table->setColumnHidden(2, true); // switched off through the header menu
    table->selectRow(0);
    return table;
}

// The header menu as it opens, drawn inside the window (menus are windows of their own).
QMenu *headerMenuPreview(QKTableView *table, QWidget *parent)
{
    QMenu *menu = table->makeHeaderMenu();
    // The menu is filled from the table's present state, so the table must be fully set up, hidden
    // column included, before this runs.
    table->updateHeaderMenu(menu);
    // The `Qt::Widget` flag drops the popup window type, so a layout can place the menu like any
    // other child.
    menu->setParent(parent, Qt::Widget);
    // Mouse events pass through the preview, so its entries cannot be triggered in the gallery.
    menu->setAttribute(Qt::WA_TransparentForMouseEvents);
    return menu;
}

FlatButton *flatButton(const QString &title, bool on, bool enabled, QWidget *parent)
{
    auto *button = new FlatButton(parent);
    button->setText(title);
    button->setImage(starIcon());
    button->setAlternateImage(starIcon());
    // With no animation time, `setOn` below cannot leave the button halfway between its colours
    // when the picture is taken.
    button->setOnAnimationDuration(0);
    button->setOffAnimationDuration(0);
    button->setMinimumSize(140, 32);
    const QPalette palette = QApplication::palette();
    // Each role is given a colour twice, for off (false) and for on (true). A role set for one
    // state only would leave the other to the button's own default.
    button->setColor(FlatButton::ColorRole::button, false, palette.color(QPalette::Button));
    button->setColor(FlatButton::ColorRole::button, true, palette.color(QPalette::Highlight));
    button->setColor(FlatButton::ColorRole::border, false, palette.color(QPalette::Mid));
    button->setColor(FlatButton::ColorRole::border, true, palette.color(QPalette::Highlight));
    button->setColor(FlatButton::ColorRole::text, false, palette.color(QPalette::ButtonText));
    button->setColor(FlatButton::ColorRole::text, true, palette.color(QPalette::HighlightedText));
    button->setColor(FlatButton::ColorRole::icon, false, palette.color(QPalette::ButtonText));
    button->setColor(FlatButton::ColorRole::icon, true, palette.color(QPalette::HighlightedText));
    button->setGlowRadius(3);
    button->setGlowOpacity(0.6f);
    button->setMomentary(false);
    // The state is applied last, once colours, durations and the non-momentary mode are in place.
    button->setOn(on);
    button->setEnabled(enabled);
    return button;
}

// The IBAN field after the user typed an invalid IBAN and tried to leave it.
QWidget *ibanRow(QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *field = new QKIBANTextField(row);
    field->setPlaceholderText(QStringLiteral("IBAN"));
    // A valid IBAN leaves remainder 1 when divided by 97 in the standard check. Here the account
    // ends in 01 instead of 00, which makes the remainder 28, so the entry is refused.
    field->setText(QStringLiteral("DE89 3704 0044 0532 0130 01"));
    auto *reason = new QKLabel(row);
    reason->setWordWrap(true);
    QPalette warning = reason->palette();
    // Lightness runs from 0 to 255. A white window (255) gets the dark red, a window at 40 the
    // lighter one, so the text stays readable on both.
    const bool dark = warning.color(QPalette::Window).lightness() < 128;
    warning.setColor(QPalette::WindowText,
                     dark ? QColor(0xff, 0x6b, 0x6b) : QColor(0xd0, 0x02, 0x1b));
    reason->setPalette(warning);
    // Connected before the event below, because the refusal is signalled while that event is
    // handled; a later connection would leave the label empty.
    QObject::connect(field, &QKIBANTextField::invalidEntry, reason, &QLabel::setText);
    layout->addWidget(field);
    layout->addWidget(reason);
    // Stands in for pressing Tab to leave the field. `sendEvent` delivers at once and does not
    // take ownership, so the event can live on the stack.
    QFocusEvent leaving(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(field, &leaving);
    return row;
}

std::unique_ptr<QWidget> gallery(bool collapsed)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Interface kit"));
    // Equal to the smaller of `gallerySizes`, so that picture shows the window at its least size.
    window->setMinimumSize(640, 400);
    auto *outer = new QVBoxLayout(window.get());

    auto *split = new QKSplitViewCollapsable(Qt::Horizontal);
    split->setHandleWidth(1);
    auto *left = new VqView;
    left->setValueForKey(QStringLiteral("bgcolor"), QApplication::palette().color(QPalette::Base));
    auto *leftLayout = new QVBoxLayout(left);
    QKTableView *table = documentTable(left);
    leftLayout->addWidget(table, 1);
    auto *right = new VqView;
    auto *rightLayout = new QVBoxLayout(right);
    auto *menuTitle = new QLabel(QStringLiteral("Header menu"), right);
    rightLayout->addWidget(menuTitle);
    rightLayout->addWidget(headerMenuPreview(table, right));
    rightLayout->addStretch(1);
    split->addWidget(left);
    split->addWidget(right);
    // The two minimums and the handle need 320 + 200 + 1 = 521 pixels, which still fits a window
    // 640 wide.
    split->setMinLeft(320);
    split->setMinRight(200);
    split->setFixRight(true);
    outer->addWidget(split, 1);

    auto *controls = new QHBoxLayout;
    auto *toggle = new QPushButton(QStringLiteral("Details"));
    split->setToggleButton(toggle);
    controls->addWidget(toggle);
    // The flags are on, then enabled: one button off, one on, one off and disabled.
    controls->addWidget(flatButton(QStringLiteral("Confirm"), false, true, window.get()));
    controls->addWidget(flatButton(QStringLiteral("Starred"), true, true, window.get()));
    controls->addWidget(flatButton(QStringLiteral("Locked"), false, false, window.get()));
    controls->addStretch(1);
    outer->addLayout(controls);
    outer->addWidget(ibanRow(window.get()));

    // The queued call runs once control is back in the event loop, after this function has
    // returned. `split` is also the context object, so the call is dropped if the window is
    // deleted before then.
    if (collapsed) {
        // Collapse once laid out, as a click on the toggle would.
        QMetaObject::invokeMethod(
            split, [split] { split->toggleCollapse(); }, Qt::QueuedConnection);
    }
    return window;
}

// Defined above the registrations that copy it, because globals in one source file are initialised
// from top to bottom.
const QList<QSize> gallerySizes {QSize(1280, 800), QSize(640, 400)};

const screenshots::Registration splitOpen {
    {QStringLiteral("kit-gallery-split-open"), [] { return gallery(false); }, gallerySizes}};
const screenshots::Registration splitCollapsed {
    {QStringLiteral("kit-gallery-split-collapsed"), [] { return gallery(true); }, gallerySizes}};

} // namespace
