#pragma once

#include <QString>

// How strong a password of a new encrypted library looks: a number from 0 to 1 from its length
// and the kinds of characters in it. It only informs the user; a weak password is never
// refused.

// 0 for an empty password; else the length share (characters as the user sees them, divided
// by 20, at most 0.3) plus 0.15 for an ASCII lower-case letter, 0.15 for an ASCII upper-case
// letter, 0.2 for a digit and 0.2 for any other character (blanks, punctuation, letters with
// diacritics or of other scripts), each counted once, at most 1.
double vqPasswordStrength(const QString &password);

// The four levels; each boundary belongs to the upper one.
enum class PasswordStrengthLevel { weak, fair, good, strong };

// weak below 0.25, fair below 0.5, good below 0.75, strong from there.
PasswordStrengthLevel passwordStrengthLevel(double strength);

// The localisation key of the level ("s.passwordStrengthWeak" …).
QString passwordStrengthLabelKey(PasswordStrengthLevel level);

// The localised label of the strength's level.
QString passwordStrengthLabel(double strength);
