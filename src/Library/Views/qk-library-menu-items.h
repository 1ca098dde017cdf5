#pragma once

class QMenuBar;

// The library window's own items in the main menu: import, new entry, empty trash, paste,
// Undo and Redo, and the toolbar toggle. Each travels the command router to the library's
// commands and the window. The main menu calls this once per library window.
void vqAddLibraryMenuItems(QMenuBar *menuBar);
