#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

// The name of every record, device, client and hand-over folder: the 16 bytes of a new random
// (version 4) UUID in base 32, 26 lower-case characters. The last character carries 3 bits
// followed by two zero bits, so it is one of 0 4 8 c g m r w. Safe on any thread.
QString vqUUID();

// The 16 bytes of a UUID in the order of its textual form (time-low first).
QByteArray vqUUIDData(const QUuid &uuid);

// Base 32 with the alphabet "0123456789abcdefghjkmnpqrtuvwxyz" (no i, l, o, s), most
// significant bit first; the last group is padded with zero bits. ceil(8n / 5) characters and
// no fill characters; an empty input gives an empty text.
QString vqBase32Encode(const QByteArray &bytes);

// Whether the text has the shape of a uid: 26 characters of that alphabet. Outside text that
// is to name a record (a path of the local web server) is checked with it first.
bool vqIsUid(QStringView text);
