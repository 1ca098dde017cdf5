#pragma once

#include <QString>
#include <array>
#include <memory>
#include <optional>

class DocumentSchema;
class SettingsSchema;

// The payment reason ("Verwendungszweck") as banks take it.

// `reason` with every character outside the SEPA character set replaced by one blank (line
// breaks included); nothing when nothing but white space is left or `reason` is nothing.
// Runs of blanks stay as they are.
std::optional<QString> sepaFiltered(const std::optional<QString> &reason);

// The four reason lines of a single payment: of the first 140 characters of `reason` (lines
// collapsed), each line is cut into pieces of 35 characters while at least two non-blank
// characters remain; the pieces fill the four lines in order and later ones are dropped. A
// missing or empty reason gives four empty lines.
std::array<QString, 4> reasonLines(const std::optional<QString> &reason);

// The reason that the library's template "sTemplateBankReason" expands to for the document;
// nothing without settings record or template, or when it expands to nothing.
std::optional<QString> templatePaymentReason(const std::shared_ptr<DocumentSchema> &document,
                                             const std::shared_ptr<SettingsSchema> &settings);
