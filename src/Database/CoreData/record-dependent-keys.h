#pragma once

// Declares to the store which stored attributes each computed key of the record classes
// follows, so that observers of a computed key hear of its changes. Runs once; any thread;
// before the first record is made.
void vqRegisterRecordDependentKeys();
