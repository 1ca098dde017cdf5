#pragma once

// Installs what the lower layers call through interfaces: the exchange-rate updater, the
// display formats and file-name templates of documents, the main contexts' undo manager and
// the reader of the user's compression presets. The program calls it once at start-up, before
// any library opens; the tests' main does the same, so that they see the program's behaviour.
void installAppServices();
