#pragma once

#include <QSettings>
#include <QVariant>
#include <optional>

namespace platform {

// The format of the application's settings file: one JSON object from key to value, written
// with sorted keys and indented so that a person can read and edit it. It keeps the types that
// user defaults hold: Booleans, 64-bit integers, floating-point numbers, texts, arrays and
// dictionaries as themselves, bytes as {"$data": "<base64>"} and dates as
// {"$date": "<ISO 8601, UTC, milliseconds>"}. (A dictionary of exactly that one-key shape reads
// back as bytes or a date.) A file that is not such an object reads as empty.
QSettings::Format userDefaultsFileFormat();

// The value as the settings file gives it back: integers widened to 64 bits, string lists as
// arrays, hashes as dictionaries, dates in UTC to the millisecond. None for a value the file
// cannot hold (another type, a non-finite number, or a container holding one).
std::optional<QVariant> storableUserDefaultsValue(const QVariant &value);

} // namespace platform
