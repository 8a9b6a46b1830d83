#pragma once
// libjpeg's errors as a jump back to the caller, its warnings and messages silent.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace NSImageExpansion {

struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

inline void JpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
inline void JpegQuiet(j_common_ptr, int) {}
inline void JpegNoOutput(j_common_ptr) {}

inline void InstallJpegErrors(JpegError& error, jpeg_error_mgr*& slot) {
  slot = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  error.manager.emit_message = JpegQuiet;
  error.manager.output_message = JpegNoOutput;
}

}  // namespace NSImageExpansion
