#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What a record combo box offers while the user types: prefix completion over the whole list
// of titles and a drop-down list narrowed to the titles that contain the typed text, both
// ignoring case and diacritics with the store's folding (Platform/Store/text-folding.h), so
// the box and a "[cd]" query agree. The folded titles are made once per list, not per
// keystroke.
class QKComboCompletion
{
public:
    void setTitles(const QStringList &titles);
    const QStringList &titles() const { return m_titles; }

    // What the user has typed so far: the completion prefix and the filter text.
    const std::optional<QString> &partialString() const { return m_partial; }
    void setPartialString(const std::optional<QString> &text) { m_partial = text; }

    // The completion of `typed`: the prefix as the user typed it followed by the rest of the
    // first title that begins with it; nothing when no title does. Extends the partial string
    // by what was typed beyond it (so earlier letters keep their case), else replaces it.
    std::optional<QString> completedString(const QString &typed);

    // The titles offered in the list: those containing the partial string, in list order;
    // all of them without one.
    QList<int> offeredIndexes() const;
    QStringList offeredTitles() const;

    // The first title equal to `text` ignoring case and diacritics; -1 for none.
    int indexOfFoldedEqual(const QString &text) const;

private:
    QStringList m_titles;
    QStringList m_folded;
    std::optional<QString> m_partial;
};
