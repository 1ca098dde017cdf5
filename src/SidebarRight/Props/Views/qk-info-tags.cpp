/*
 * Shows a document's tags as chips with a line below for adding one, and writes edits of either
 * back as the whole tag list. Both directions go through titles, which the tagfield functions turn
 * into tags and back. showTags() fills the chips from the document when a watched key changes, and
 * writeTokens() stores them when the user edits them; m_showing keeps the first from setting off
 * the second.
 */
#include "SidebarRight/Props/Views/qk-info-tags.h"

#include "Database/Schema/document-schema.h"
#include "Database/Schema/tag-schema.h"
#include "Libs/UI/Views/app-style.h"
#include "Platform/AppKit/token-field.h"
#include "Platform/QebKit/qeb-localize.h"
#include "SidebarRight/Props/tag-field-rules.h"

#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QStringListModel>
#include <QVBoxLayout>

namespace {

// The row's height: its lines of chips (at least one line's worth), the caption and the entry.
constexpr int minimumTokenHeight = 41;
constexpr int rowExtra = 36;

} // namespace

void QKInfoTags::buildView(QWidget *view, QVBoxLayout *column)
{
    column->setContentsMargins(20, 2, 20, 2);
    column->setSpacing(2);
    column->addWidget(caption(platform::lc(QStringLiteral("Tags"))));

    platform::TokenField::Delegate delegate;
    // A chip carries its title as UTF-8 bytes, the form showTags() gives it, so it is decoded for
    // display.
    delegate.displayString
        = [](const QVariant &token) { return QString::fromUtf8(token.toByteArray()); };
    m_tokens = new platform::TokenField(delegate, view);
    m_tokens->setObjectName(QStringLiteral("tokenField"));
    m_tokens->setFrameShape(QFrame::NoFrame);
    AppStyle::showReadOnlyLikeLineEdits(m_tokens);
    m_tokens->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without chips the field would be a bare white bar: say what belongs there.
    m_tokens->setPlaceholderText(platform::lc(QStringLiteral("No tags")));
    connect(m_tokens, &platform::TokenField::objectValueEdited, this, [this] { writeTokens(); });
    column->addWidget(m_tokens);

    m_entry = new QLineEdit(view);
    m_entry->setObjectName(QStringLiteral("tagEntry"));
    m_entry->setPlaceholderText(platform::lc(QStringLiteral("Add tag")));
    auto *completer = new QCompleter(new QStringListModel(m_entry), m_entry);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // completionsFor() has already done the matching, so the popup shows its list as it is; a
    // second filter by prefix could drop some of those matches.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_entry->setCompleter(completer);
    connect(m_entry, &QLineEdit::textEdited, this, [this, completer](const QString &text) {
        // The list is replaced before complete() opens the popup, which would otherwise show the
        // matches of the previous text.
        if (auto *model = qobject_cast<QStringListModel *>(completer->model()))
            model->setStringList(completionsFor(text));
        if (!text.isEmpty())
            completer->complete();
    });
    connect(m_entry, &QLineEdit::returnPressed, this, [this] {
        // The title is read before the line is emptied. clear() does not emit textEdited, so it
        // asks for no completions.
        const QString title = m_entry->text();
        m_entry->clear();
        addTag(title);
    });
    column->addWidget(m_entry);
}

QStringList QKInfoTags::completionsFor(const QString &substring)
{
    const auto doc = document();
    m_matches = doc ? tagfield::completions(*doc, substring) : QStringList();
    return m_matches;
}

// Appends the trimmed title to those of the present tags and sets the list anew: with tags A and
// B, adding " C " passes A, B, C to tagsForTitles(). A blank title or a locked document changes
// nothing.
void QKInfoTags::addTag(const QString &title)
{
    const auto doc = document();
    if (!doc || doc->vqIsLocked() || title.trimmed().isEmpty())
        return;
    QStringList titles = tagfield::titlesOfTags(doc->vqTags());
    titles.append(title.trimmed());
    doc->setVqTags(tagfield::tagsForTitles(*doc, titles));
    showTags();
}

void QKInfoTags::writeTokens()
{
    const auto doc = document();
    // An edit reported while showTags() fills the field is not the user's and must not be written
    // back.
    if (!doc || m_showing)
        return;
    if (doc->vqIsLocked()) {
        // The field already shows the refused edit, so the stored tags are put back.
        showTags();
        return;
    }
    QStringList titles;
    for (const QVariant &element : m_tokens->objectValue()) {
        // A byte array is a chip and is taken whole, commas included, while the typed text "a, b"
        // gives two titles.
        if (element.typeId() == QMetaType::QByteArray) {
            titles.append(QString::fromUtf8(element.toByteArray()));
            continue;
        }
        // Typed text between chips counts as titles too, split at commas.
        for (const QString &part : element.toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
            titles.append(part.trimmed());
    }
    doc->setVqTags(tagfield::tagsForTitles(*doc, titles));
    updateHeight();
}

void QKInfoTags::showTags()
{
    const auto doc = document();
    if (!doc || !m_tokens)
        return;
    m_showing = true;
    // Plain texts are typed text to the field; a tag is a chip, so its title goes as bytes.
    QVariantList tokens;
    for (const QString &title : tagfield::titlesOfTags(doc->vqTags()))
        tokens.append(QVariant::fromValue(title.toUtf8()));
    m_tokens->setObjectValue(tokens);
    m_tokens->setReadOnly(doc->vqIsLocked());
    m_entry->setEnabled(!doc->vqIsLocked());
    m_showing = false;
    updateHeight();
}

// Sizes the chips' field and the row from one content height. Without chips the content is 0,
// raised to 41, so the field is 41 - 18 = 23 high and the row 41 + 36 = 77. Chips laid out 60 high
// give a content of 62, a field of 44 and a row of 98.
void QKInfoTags::updateHeight()
{
    if (!m_tokens)
        return;
    const bool empty = m_tokens->objectValue().isEmpty();
    const int content = empty ? 0 : int(m_tokens->document()->size().height()) + 2;
    const int height = std::max(content, minimumTokenHeight) + rowExtra;
    m_tokens->setFixedHeight(std::max(content, minimumTokenHeight) - 18);
    setRowHeight(height);
}

void QKInfoTags::addRepresentedObjectObservers()
{
    view();
    const auto doc = document();
    if (!doc)
        return;
    // showTags() also sets whether the chips and the entry can be edited, so it runs on
    // "confirmed" as well as on the tags.
    watchDocumentKeys({QStringLiteral("tagsJson"), QStringLiteral("confirmed")},
                      [this] { showTags(); });
    showTags();
}

void QKInfoTags::removeRepresentedObjectObservers()
{
    stopWatchingDocumentKeys();
}
