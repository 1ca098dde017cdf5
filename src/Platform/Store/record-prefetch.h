#pragma once

#include <cstddef>

namespace platform {

class ManagedObject;

// For readers that go through many records in turn (an export of a whole list): asks the
// memory system for a record's values ahead of their use, so that the record after the one at
// hand is on its way while this one is read, instead of each value waiting for memory when it
// is first touched. Only hints: nothing is read into the program or changed. On the record's
// context queue, like every read of its values.
//
// prefetchRecord asks for the record object, which says where its values are;
// prefetchRecordValues, once that is at hand, for the record's value slots;
// prefetchRecordTexts, once those are, for the characters of the texts they hold and the
// payloads of the values held apart from their slot (decimals).
void prefetchRecord(const ManagedObject &record);
void prefetchRecordValues(const ManagedObject &record);
void prefetchRecordTexts(const ManagedObject &record);

// The usual pipeline over a list: the record object four ahead, the values of the record two
// ahead, the texts of the next.
template<class List>
void prefetchAhead(const List &records, std::size_t at)
{
    if (at + 4 < records.size())
        prefetchRecord(*records[at + 4]);
    if (at + 2 < records.size())
        prefetchRecordValues(*records[at + 2]);
    if (at + 1 < records.size())
        prefetchRecordTexts(*records[at + 1]);
}

} // namespace platform
