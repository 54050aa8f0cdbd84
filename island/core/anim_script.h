// CAnimScript: a cursor over the numbered action lines ("1", "2", ... of
// eight ints) of one script section of a building. It keeps the current
// line, the number of lines it may read, a pending delay in ticks, the event
// to queue when it ends and the line a restored game resumes it from.
#pragma once

#include <cstdint>

#include "platform/system/types.h"

class CInoSection;

class CAnimScript {
 public:
  enum : int { kLineRead = 0, kEnd = 1, kWaiting = 2 };

  CAnimScript() = default;
  virtual ~CAnimScript() = default;

  ZRESULT Load(CInoSection* section);
  void Start(int line, int count);
  uint32_t GetId() const { return m_nId; }
  void SetDelay(int ticks) { m_nDelay = ticks; }
  int Restart(int (&out)[8]);
  int Next(int (&out)[8]);
  int Previous();
  int GetLine(int (&out)[8], int n);
  void SetCurrent(int n) { m_nCurrent = n; }
  // n < 0: the current line.
  void SetRestartLine(int n) { m_nStartLine = n < 0 ? m_nCurrent : n; }

  int GetCurrent() const { return m_nCurrent; }
  int GetLineCount() const { return m_nLineCount; }
  int GetStartLine() const { return m_nStartLine; }
  int GetDelay() const { return m_nDelay; }
  int m_nEndEvent = 0;

 private:
  CInoSection* m_pSection = nullptr;
  uint32_t m_nId = 0;
  int m_nCurrent = 1;
  int m_nLineCount = 1024;
  int m_nDelay = 0;
  int m_nStartLine = 1;
};
