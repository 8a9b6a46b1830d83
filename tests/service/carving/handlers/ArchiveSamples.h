/*
 * Ties each committed sample to a function that creates its handler and to the extension expected
 * from it, and loads a sample's bytes in the form the handler has to see.
 */
#pragma once

#include "CFile7zSupport.h"
#include "CFileCabSupport.h"
#include "CFileCameraSupport.h"
#include "CFileGZipSupport.h"
#include "CFileISOSupport.h"
#include "CFileRarSupport.h"
#include "CFileZipSupport.h"
#include "CarvingTestSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The committed archive, disk-image and camera raw samples and the handler of each.
using HandlerFactory = std::unique_ptr<CFileSupport> (*)();

// Each instantiation is a plain function, so its address fits HandlerFactory; every call returns a
// new handler owned by the caller, and no state passes from one sample to the next.
template <class Handler>
std::unique_ptr<CFileSupport> NewHandler() {
  return std::make_unique<Handler>();
}

struct ArchiveSample {
  const char* file;
  HandlerFactory make;
  const char* ext;
  size_t candidateAt = 0;  // where the signature lies in the file
  uint64_t slack = 0;      // bytes reported beyond the file's end
};

// Rows that omit the last two fields have their signature at byte 0 and no slack. ISO 9660
// descriptors follow sixteen sectors of 2048 bytes, hence 16 * 2048 = 32768.
inline const ArchiveSample kArchiveSamples[] = {
    {"sample.zip", NewHandler<CFileZipSupport>, "zip"},
    {"descriptor.zip", NewHandler<CFileZipSupport>, "zip"},
    {"sample.odt", NewHandler<CFileZipSupport>, "odt"},
    {"sample.docx", NewHandler<CFileZipSupport>, "docx"},
    {"sample.rar", NewHandler<CFileRarSupport>, "rar"},
    {"sample.cab", NewHandler<CFileCabSupport>, "cab"},
    {"sample.tgz", NewHandler<CFileGZipSupport>, "tgz"},
    {"sample.7z", NewHandler<CFile7zSupport>, "7z"},
    {"sample.iso", NewHandler<CFileISOSupport>, "iso", 32768},
    {"sample.tif", NewHandler<CFileCameraSupport>, "tif", 0, 5120},
    {"sample.nef", NewHandler<CFileCameraSupport>, "nef"},
    {"sample.arw", NewHandler<CFileCameraSupport>, "arw"},
    {"sample.sr2", NewHandler<CFileCameraSupport>, "sr2"},
    {"sample.dng", NewHandler<CFileCameraSupport>, "dng"},
    {"sample.pef", NewHandler<CFileCameraSupport>, "pef"},
    {"sample.dcr", NewHandler<CFileCameraSupport>, "dcr"},
};

// The ISO image is committed compressed.
inline std::vector<uint8_t> LoadArchiveSample(const std::string& file) {
  // Offsets such as 32768 count in the unpacked image, so it must be expanded before use.
  return file == "sample.iso" ? ReadGzipSample(file) : ReadSample(file);
}
