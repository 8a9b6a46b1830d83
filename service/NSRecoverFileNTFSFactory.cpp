/*
 * Makes a new NTFS recovery object per call, owned by the caller.
 */
#include "NSRecoverFileNTFSFactory.h"

#include "NSRecoverFileNTFS.h"

std::unique_ptr<NSRecoverFileWriter> CreateRecoverFileNTFS() { return std::make_unique<NSRecoverFileNTFS>(); }
