#pragma once

class QMenuBar;

// The library window's own items in the main menu: import, new entry, empty trash, paste,
// Undo and Redo, the toolbar toggle, the view modes, and the source list's records and lists
// (new contact, category, tag, archiving the empty ones, recent imports, library settings). Each
// travels the command router to the library's commands and the window. The main menu calls this
// once per library window.
void vqAddLibraryMenuItems(QMenuBar *menuBar);
