#pragma once

#include "CFormatIndex.h"
#include "CTableFileSupport.h"

#include <array>
#include <span>

// A match accepted by a format module, kept with its candidate until the candidate is sized.
class CModuleMatch : public CCandidateState {
 public:
  explicit CModuleMatch(const file_recovery& match) : m_Match(match) {}
  // A match of the generic text module.
  bool RecognisedByContent() const override;
  file_recovery m_Match;
};

// The bridge between the deep scan and the format-module catalogue. Its index, current match
// and scratch belong to this handler, so every engine has its own.
class CFileOtherSupport : public CTableFileSupport {
 public:
  CFileOtherSupport();
  // A module list other than the catalogue's (the catalogue's when empty).
  explicit CFileOtherSupport(std::span<const file_hint* const> modules);

  bool HasFileSign() override;
  bool GetFileSign(SUPERREC_SIMPLETYPE* sign) override;
  bool GetComplexFileType(const unsigned char* bytes) override;
  // The indexed signatures; false when a module checks positions without one.
  bool GetComplexFileStarts(CSignStartTable& starts) override;
  // Sizes a copy of the current match.
  bool GetRawFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info) override;
  std::unique_ptr<CCandidateState> TakeCandidateState() override;
  bool GetCandidateFileInfo(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info, CCandidateState* state) override;

  // Resets the current match and builds the signature index afresh.
  bool LoadingFile();

  const CFormatIndex& Index() const { return m_Index; }
  const file_recovery& CurrentMatch() const { return m_Current; }

 private:
  bool SizeMatch(CDiskMappingPointer& reader, SUPERREC_FILEINFO* info, file_recovery match);

  std::span<const file_hint* const> m_Modules;
  CFormatIndex m_Index;
  file_recovery m_Current{};
  std::array<uint8_t, kDataCheckBytes> m_View{};
};
