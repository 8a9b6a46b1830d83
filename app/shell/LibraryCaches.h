#pragma once
// The media backend and the video view's renderers keep caches in the user's cache folder, which
// may lie on the disk being recovered: the registry and the shader cache go to the runtime folder
// (where previews write when the cache folder is on the scanned disk), Qt's shader cache nowhere.
// Called before the application object is made and before the first preview plays.
void KeepLibraryCachesInRuntimeFolder();
