#pragma once

namespace platform {

// What a save does when an object it writes was changed elsewhere since the saving context
// took its snapshot: in the store (its row version moved) or in the parent context (its
// version there moved).
enum class MergePolicy {
    // The save fails with StoreError::mergeConflict listing the objects; nothing is written.
    error,
    // Per object, the attributes the saving context changed win; all others keep the values
    // found in the store or the parent, and the saving context's object takes those values.
    mergeByPropertyObjectTrump,
};

} // namespace platform
