#include "NSRecoverFileNTFSFactory.h"

#include "NSRecoverFileWriter.h"

// The NTFS engine replaces this definition with one that answers its writer.
std::unique_ptr<NSRecoverFileWriter> CreateRecoverFileNTFS() { return nullptr; }
