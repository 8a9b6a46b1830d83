#pragma once
// Qt keeps settings of its own (the folder chooser's history, QtProject.conf) in the user's config
// folder, which may lie on the disk being recovered. They go where the application's settings go,
// under the same rule: the config folder, or its stand-in in the runtime folder while a device
// read may hold the config folder; nowhere when neither may be written, and nowhere when root acts
// for another user (Qt would write into that user's folder by path, as root).

// Points Qt's user settings there now and again after each device noted as read.
void KeepQtSettingsWithOurs();
