#pragma once

// The export's interface as widgets (window-modal dialogs over the library's window): the
// export sheet, the save panel and the default printer's paper. The application installs it
// at start-up.
void installExportUserInterface();
