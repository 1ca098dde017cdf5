#pragma once

#include "Platform/PDF/pdf-object.h"

#include <QList>
#include <QStringList>
#include <optional>

// Typed reads of PDF dictionary values that the image extraction needs.

// The value under `key` as names: a name gives a list of one, an array its name elements in
// order (others skipped); anything else, or no value, gives none.
std::optional<QStringList> names(const char *key, const platform::PDFObject &dictionary);
// The array under `key` as numbers (see below); none when the key holds no array.
std::optional<QList<double>> numbers(const char *key, const platform::PDFObject &dictionary);
// The elements of an array as numbers in order: reals as they are, integers converted, any
// other element skipped.
QList<double> numbers(const platform::PDFObject &array);
