#pragma once
// Where NSFileRecovery gets its NTFS writer; the NTFS engine defines it.
#include <memory>

class NSRecoverFileWriter;

// Null when this build has no NTFS writer: NTFS saves then end with "[恢复失败] 找不到恢复相关信息".
std::unique_ptr<NSRecoverFileWriter> CreateRecoverFileNTFS();
