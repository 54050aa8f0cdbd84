/*
 * Steps through a section's numbered script lines. Start sets the range, Next reads the following
 * line and advances only on success, and a pending delay swallows reads one tick at a time.
 */
#include "island/core/anim_script.h"

#include <string>

#include "framework/core/ino_file.h"

ZRESULT CAnimScript::Load(CInoSection* section) {
  if (section == nullptr) return ZE_FAIL;
  m_pSection = section;
  m_nId = section->GetUInt("anim", 0);
  return 0;
}

void CAnimScript::Start(int line, int count) {
  m_nCurrent = line > 0 ? line : 0;
  m_nLineCount = count > 0 ? count : 1024;
  m_nStartLine = m_nCurrent;
  m_nDelay = 0;
}

int CAnimScript::Restart(int (&out)[8]) {
  m_nCurrent = 1;
  return GetLine(out, 1);
}

int CAnimScript::Next(int (&out)[8]) {
  int r = GetLine(out, m_nCurrent + 1);
  if (r == kLineRead) ++m_nCurrent;
  return r;
}

int CAnimScript::Previous() {
  if (m_nCurrent > 0) --m_nCurrent;
  return m_nCurrent;
}

int CAnimScript::GetLine(int (&out)[8], int n) {
  if (m_nDelay > 0) {
    --m_nDelay;
    return kWaiting;
  }
  if (n < m_nLineCount && m_pSection != nullptr && m_pSection->GetEightInts(std::to_string(n).c_str(), out))
    return kLineRead;
  return kEnd;
}
