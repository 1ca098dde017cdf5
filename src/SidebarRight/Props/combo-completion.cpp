/*
 * Completes typed text to a title that begins with it and lists the titles that contain it,
 * comparing texts folded for case and diacritics. setTitles() keeps a folded copy of each title at
 * the same index, so searches use the copies and results come from the originals.
 * completedString() also records the text in m_partial, by which offeredIndexes() filters; before
 * that, every title is offered.
 */
#include "SidebarRight/Props/combo-completion.h"

#include "Platform/Store/text-folding.h"

namespace {

const platform::TextFoldOptions caseAndDiacritics
    = platform::TextFoldOption::caseInsensitive | platform::TextFoldOption::diacriticInsensitive;

QString folded(QStringView text)
{
    return platform::foldText(text, caseAndDiacritics);
}

} // namespace

void QKComboCompletion::setTitles(const QStringList &titles)
{
    m_titles = titles;
    m_folded.clear();
    m_folded.reserve(titles.size());
    for (const QString &title : titles)
        m_folded.append(folded(title));
}

std::optional<QString> QKComboCompletion::completedString(const QString &typed)
{
    const QString prefix = folded(typed);
    int first = -1;
    for (int i = 0; i < m_folded.size(); ++i) {
        if (m_folded.at(i).startsWith(prefix)) {
            first = i;
            break;
        }
    }
    // When the text has grown, the recorded letters stay and only the new tail is added: "ab"
    // followed by "ABc" gives "abc".
    if (m_partial && m_partial->size() < typed.size())
        m_partial = *m_partial + typed.mid(m_partial->size());
    else
        m_partial = typed;
    if (first < 0)
        return std::nullopt;
    const QString &title = m_titles.at(first);
    // The fold may change lengths ("ß" → "ss"); the rest is cut where the typed text ends in
    // the title only when the title begins with it letter for letter, ignoring case.
    if (title.isEmpty() || !title.toLower().startsWith(m_partial->toLower()))
        return std::nullopt;
    // The typed letters keep their case: "be" with the title "Berlin" gives "be" + "rlin".
    return *m_partial + title.mid(m_partial->size());
}

QList<int> QKComboCompletion::offeredIndexes() const
{
    QList<int> indexes;
    const QString needle = m_partial ? folded(*m_partial) : QString();
    for (int i = 0; i < m_folded.size(); ++i) {
        if (needle.isEmpty() || m_folded.at(i).contains(needle))
            indexes.append(i);
    }
    return indexes;
}

QStringList QKComboCompletion::offeredTitles() const
{
    QStringList offered;
    for (int index : offeredIndexes())
        offered.append(m_titles.at(index));
    return offered;
}

// Returns the first match among equal titles, or -1 if there is none.
int QKComboCompletion::indexOfFoldedEqual(const QString &text) const
{
    const QString needle = folded(text);
    return int(m_folded.indexOf(needle));
}
