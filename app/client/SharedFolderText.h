#pragma once
// One copy of each folder text many found files name (a carved file's "/All Files/<extension>",
// the volume root a record without a folder falls back to), shared while any file holds it.

#include <memory>
#include <string>

std::shared_ptr<const std::string> SharedFolderText(std::string text);
