/*
 * Decides from an Input alone whether each list command is enabled, checked or hidden. Enabling
 * comes from a table of command groups with one test each, searched from the top; the sort
 * commands are handled after it and carry a check state as well. Hiding is a separate question
 * with its own conditions, so a command can be enabled and hidden at once. Most tests ask whether
 * at least one selected document qualifies, so an enabled command may still meet documents in the
 * selection that it does not fit.
 */
#include "Lists/document-list-menu-rules.h"

#include "Database/Schema/document-schema.h"
#include "Database/Schema/settings-schema.h"
#include "Library/qk-folvara-library.h"
#include "Lists/document-file-actions.h"
#include "Lists/document-sort-fields.h"

#include <algorithm>
#include <functional>

namespace {

using Documents = QKDocumentListMenuRules::Documents;
using Input = QKDocumentListMenuRules::Input;
using DocumentTest = std::function<bool(const DocumentSchema &)>;

// An empty selection gives false, so the rules built on this need no check of their own for it.
// Null entries count as not matching.
bool any(const Documents &documents, const DocumentTest &test)
{
    return std::any_of(documents.begin(), documents.end(),
                       [&](const std::shared_ptr<DocumentSchema> &d) { return d && test(*d); });
}

// Null without a library. Callers treat null settings as the feature being off: payment commands
// are then hidden, while merging is not.
std::shared_ptr<SettingsSchema> settingsOf(const Input &input)
{
    return input.library ? input.library->settingsShare() : nullptr;
}

bool showsPayment(const Input &input)
{
    const auto settings = settingsOf(input);
    return settings && settings->sShowPayment();
}

bool revisionSafetyHidesMerge(const Input &input)
{
    const auto settings = settingsOf(input);
    return settings && settings->sRevisionSafetyMode() == 1;
}

bool unpaidReceipt(const DocumentSchema &document)
{
    return !document.paymentDate() && document.vqReadIsReceipt();
}

bool isArchived(const DocumentSchema &document)
{
    return document.vqIsArchived();
}

// One rule for a group of commands, in the order the rules are asked.
struct Rule
{
    QStringList commands;
    std::function<bool(const Input &)> enabled;
};

// The table is built once and shared by every list. Its tests capture nothing and read all they
// need from the Input, so a new rule must do the same.
const std::vector<Rule> &rules()
{
    static const std::vector<Rule> table {
        {{"copy:", "doDuplicateEntry:", "doFlag:"},
         [](const Input &in) { return !in.selection.empty(); }},
        {{"doMenuOpenFiles:"},
         [](const Input &in) {
             return any(in.selection, [](const DocumentSchema &d) {
                 return !d.vqAsset().value_or(QString()).isEmpty();
             });
         }},
        {{"doMenuOpenOriginalFiles:"},
         [](const Input &in) {
             return any(in.selection, [](const DocumentSchema &d) {
                 return QKDocumentFileActions::hasOriginalFile(d);
             });
         }},
        {{"doMenuOpenOriginalSourceFiles:"},
         [](const Input &in) {
             return any(in.selection, [](const DocumentSchema &d) {
                 return QKDocumentFileActions::openableSource(d).has_value();
             });
         }},
        {{"doMenuShowOriginalSourceFiles:"},
         [](const Input &in) {
             // Narrower than the rule for opening sources: a selection with only web addresses
             // enables opening but not showing.
             return any(in.selection, [](const DocumentSchema &d) {
                 const auto url = QKDocumentFileActions::openableSource(d);
                 return url && url->isLocalFile();
             });
         }},
        {{"doConfirm:"},
         [](const Input &in) {
             return any(in.selection, [](const DocumentSchema &d) { return !d.confirmed(); });
         }},
        {{"doConfirmAndPaid:"},
         [](const Input &in) {
             return showsPayment(in) && any(in.selection, [](const DocumentSchema &d) {
                        return !d.confirmed() && d.vqReadIsReceipt();
                    });
         }},
        {{"doUnconfirm:"},
         [](const Input &in) {
             // Both conditions must hold for the same document. A confirmed, locked one next to an
             // unconfirmed, unlocked one leaves the command disabled.
             return any(in.selection,
                        [](const DocumentSchema &d) { return d.confirmed() && !d.vqIsLocked(); });
         }},
        {{"doMenuPaid:", "doMenuPaidToday:"},
         [](const Input &in) { return any(in.selection, unpaidReceipt); }},
        {{"doMenuCredit:", "doMenuDebit:", "doMenuDocument:", "doTrash:"},
         [](const Input &in) {
             // One unlocked document is enough: with two locked and one unlocked selected, these
             // commands are enabled.
             return any(in.selection, [](const DocumentSchema &d) { return !d.vqIsLocked(); });
         }},
        {{"doMergeDocuments:"},
         [](const Input &in) { return QKDocumentListMenuRules::canMerge(in); }},
        {{"doTrashRestore:", "doTrashDeletePermanently:", "doExport:", "doReport:", "doPrint:",
          "doPrintDocuments:", "doPrintFormatted:", "doPrintDuplex:", "doPrintDocumentsDuplex:",
          "doPrintFormattedDuplex:", "doShare:", "doMoveUp:", "doMoveDown:", "doShowSupportForm:"},
         [](const Input &) { return true; }},
        {{"doNewEntry:"}, [](const Input &in) { return in.canAdd; }},
    };
    return table;
}

const QStringList &sortCommands()
{
    static const QStringList all {QKDocumentSortFields::ascendingCommand,
                                  QKDocumentSortFields::descendingCommand,
                                  "doSortByDate:",
                                  "doSortByPaymentDate:",
                                  "doSortByGross:",
                                  "doSortByCurrency:",
                                  "doSortByProvider:",
                                  "doSortByCategory:",
                                  "doSortByUpdated:"};
    return all;
}

} // namespace

// Collected from the same table that validate() searches, so a command added to a rule appears
// here too. The sort commands follow it, since they have no rule.
const QStringList &QKDocumentListMenuRules::commands()
{
    static const QStringList all = [] {
        QStringList names;
        for (const Rule &rule : rules())
            names += rule.commands;
        names += sortCommands();
        return names;
    }();
    return all;
}

QKDocumentListMenuRules::ItemState QKDocumentListMenuRules::validate(const QString &command,
                                                                     const Input &input)
{
    // The first group that contains the command decides, so a command listed twice would never
    // reach its second rule. Commands found here get no check state.
    for (const Rule &rule : rules()) {
        if (rule.commands.contains(command))
            return {rule.enabled(input), std::nullopt};
    }
    if (command == QKDocumentSortFields::ascendingCommand)
        return {true, input.sortAscending};
    if (command == QKDocumentSortFields::descendingCommand)
        return {true, !input.sortAscending};
    // Sort commands are always enabled, even for an empty list. The current field is normalized
    // before comparing, so the check mark goes by the normalized field and not by the raw value in
    // the Input.
    if (const auto field = QKDocumentSortFields::fieldForCommand(command))
        return {true, *field == QKDocumentSortFields::normalized(input.sortField)};
    return {};
}

// No value means that this function has no say over the command's visibility, which differs from
// false, meaning shown.
std::optional<bool> QKDocumentListMenuRules::hidden(const QString &command, const Input &input)
{
    if (command == u"doConfirmAndPaid:")
        return !showsPayment(input);
    if (command == u"doMergeDocuments:")
        return revisionSafetyHidesMerge(input);
    if (command == u"doTrash:") {
        // Hidden only when nothing is left to move to the trash. With two archived documents and
        // one not, this command and the two trash commands below all show.
        return input.selection.empty()
            || std::all_of(
                   input.selection.begin(), input.selection.end(),
                   [](const std::shared_ptr<DocumentSchema> &d) { return d && d->vqIsArchived(); });
    }
    // The table enables these two whatever is selected, so this is the only place that depends on
    // the selection. With nothing selected they are hidden.
    if (command == u"doTrashRestore:" || command == u"doTrashDeletePermanently:")
        return !any(input.selection, isArchived);
    return std::nullopt;
}

bool QKDocumentListMenuRules::canMerge(const Input &input)
{
    // Asked here as well as in hidden(), so that the command is disabled and not merely out of
    // sight.
    if (revisionSafetyHidesMerge(input))
        return false;
    const Documents &selection = input.selection;
    if (selection.size() < 2 || !input.clicked || input.clicked->vqIsLocked())
        return false;
    // A target outside the selection would merge documents the user did not pick together.
    if (std::find(selection.begin(), selection.end(), input.clicked) == selection.end())
        return false;
    // At least one document besides the clicked one must be unlocked and have a file. With A
    // clicked, B locked and C unlocked, C's file decides: without it the merge is refused, even if
    // A and B have files.
    return std::any_of(selection.begin(), selection.end(), [&](const auto &document) {
        return document && document != input.clicked && !document->vqIsLocked()
            && !document->vqAsset().value_or(QString()).isEmpty();
    });
}
