#pragma once

// The commands "New Library" (a package) and "New Library Folder": the creation dialog in its
// "create" mode, without title, prompt or proposed name, whose completion writes the library
// (vqCreateNewLibrary) and has it opened. A panel still open from an earlier request closes.
// Main thread.
void vqLibraryCreateNewDocument(bool isFolder);
