#pragma once

#include <QByteArray>

// The constants of the library encryption (the operations belong to VqStorage, storage.h). A
// password becomes the library key by PBKDF2-HMAC-SHA256 over its UTF-8 bytes with the record's
// salt; the key is tested by opening the record's sealed test value.

inline constexpr qint64 libraryKeyIterations = 100000; // new libraries, and records without a count
// Counts read from an info file outside this range are refused: fewer would make the key easy
// to guess, more would stall the opening for hours.
inline constexpr qint64 libraryKeyMinimumIterations = 10'000;
inline constexpr qint64 libraryKeyMaximumIterations = 10'000'000;
inline constexpr qint64 librarySaltSize = 16;

// The 9 bytes that every library of this program seals as its password test value. Libraries
// made by other programs seal other bytes; any test value that opens with the key proves the
// password.
QByteArray libraryPasswordTestValue();
