#pragma once

#include "SuperRecTypes.h"

#include <cstdint>
#include <memory>

class CDiskMappingPointer;
class CSignStartTable;

// What a handler learned while recognising a candidate and needs again when it sizes it.
class CCandidateState {
 public:
  virtual ~CCandidateState() = default;
  // Recognised by what its bytes look like (text), not by a signature: such a candidate that
  // starts inside a file already reported is that file's content, not a file of its own.
  virtual bool RecognisedByContent() const { return false; }
};

// Base of every file-type handler of the deep scan.
class CFileSupport {
 public:
  virtual ~CFileSupport() = default;

  virtual bool HasFileSizeAtOnce() = 0;
  virtual bool HasFileSign() = 0;
  virtual bool GetFileSign(SUPERREC_SIMPLETYPE* sign);
  // The reader stands at the candidate's first byte.
  virtual bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) = 0;
  // bytes: kScanProbeBytes bytes at the step.
  virtual uint64_t GetFileSizeAtOnce(unsigned char* bytes) = 0;
  virtual void GetSupportFormat(char* out) = 0;
  virtual bool GetThumbnailData(CDiskMappingPointer& reader, long long size, unsigned char** buffer,
                                unsigned int* length) = 0;
  // bytes: kScanProbeBytes bytes at the step.
  virtual bool GetComplexFileType(const unsigned char* bytes);
  // Adds the first bytes of every file GetComplexFileType may accept to `starts` and answers
  // true; false (the default) when the handler cannot tell, and is then asked at every position.
  virtual bool GetComplexFileStarts(CSignStartTable& starts);
  virtual bool GetPreviewData(void* data, long long size, unsigned char** buffer, unsigned int* length);

  // Called right after a hit of this handler; the engine keeps the state with the candidate.
  virtual std::unique_ptr<CCandidateState> TakeCandidateState();
  // Sizes a candidate with the state taken when it was found (null when the handler keeps none).
  virtual bool GetCandidateFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info, CCandidateState* state);

  // The deep scan's window; some handlers bound their work by it. 0: the reader's window.
  void SetScanWindow(int64_t window) { m_ScanWindow = window; }
  int64_t ScanWindow() const { return m_ScanWindow; }

  // Extension of the file being previewed; the preview caller fills it for handlers whose
  // preview depends on it.
  char szSuffix[21] = {};

 protected:
  // Writes a type identifier NUL-padded into the 21-byte out field.
  static void WriteTypeId(char* out, const char* typeId);
  // Writes a signature record from bytes.
  static bool WriteSign(SUPERREC_SIMPLETYPE* sign, const void* bytes, int32_t length);
  // Fills size, extension and valid flag of an accepted file.
  static void Accept(SUPERREC_FILEINFO* info, uint64_t size, const char* ext);
  static void SetExt(SUPERREC_FILEINFO* info, const char* ext);

 private:
  int64_t m_ScanWindow = 0;
};
