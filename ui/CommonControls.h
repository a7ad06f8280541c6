// Loads the common controls before the first dialog, so that the dialogs
// find their control classes under the Common Controls 6 manifest.
#ifndef TVUN_UI_COMMONCONTROLS_H
#define TVUN_UI_COMMONCONTROLS_H

// On XP and later the manifest sends the dialogs' controls to Common
// Controls 6, and dialog creation fails there unless that library is
// loaded and initialised first.
void LoadCommonControls();

#endif
