#include "framework/core/registry_key.h"

#include <string>

CRegistryKey::CRegistryKey(RegRoot /*root: only the local-machine root exists*/,
                           const WCHAR* subKey, bool create, bool flushOnClose)
    : m_bFlushOnClose(flushOnClose) {
  std::u16string_view path = subKey ? std::u16string_view(subKey) : std::u16string_view();
  if (create) {
    bool createdNew = false;
    m_hKey = plat::CreateRegistryKey(path, &createdNew);
    if (m_hKey)
      m_dwDisposition =
          createdNew ? REG_DISPOSITION_CREATED_NEW_KEY : REG_DISPOSITION_OPENED_EXISTING_KEY;
  } else {
    m_hKey = plat::OpenRegistryKey(path);
  }
}

CRegistryKey::CRegistryKey(const CRegistryKey& parent, const WCHAR* name, bool flushOnClose)
    : m_bFlushOnClose(flushOnClose) {
  if (parent.m_hKey && name) m_hKey = parent.m_hKey->OpenSubkey(name);
  if (m_hKey) m_dwDisposition = REG_DISPOSITION_OPENED_EXISTING_KEY;
}

// Every write is its own committed transaction: a flush at close has
// nothing left to do.
CRegistryKey::~CRegistryKey() = default;

void CRegistryKey::GetString(CWideString& result, const WCHAR* name, const WCHAR* def) {
  if (IsReadableText(name) && IsReadableText(def)) {
    // Copy first: def may be result's own text.
    const CWideString copy(def);
    ReadString(name, copy.c_str(), result);
    return;
  }
  plat::RegValue value;
  if (IsReadableText(name) && m_hKey && m_hKey->Query(name, value))
    result = value.AsString().c_str();
  else
    result.Empty();
}

RegRead CRegistryKey::ReadString(const WCHAR* name, const WCHAR* def, CWideString& result) {
  const CWideString fallback(IsReadableText(def) ? def : u"");
  result = fallback;
  if (!IsReadableText(name) || !IsReadableText(def) || !m_hKey) return RegRead::kFailed;
  plat::RegValue value;
  if (m_hKey->Query(name, value)) {
    result = value.AsString().c_str();
    return RegRead::kFound;
  }
  // Absent, or the read failed: the read again and the default's write are
  // one transaction, so a read that fails fails the write with it, and a
  // value another program writes meanwhile is read, never written over.
  bool found = false;
  const bool read = m_hKey->registry().AllOrNone([&] {
    found = m_hKey->Query(name, value);
    return found || SetString(name, fallback.c_str());
  });
  if (!read) return RegRead::kFailed;
  if (!found) return RegRead::kAbsent;
  result = value.AsString().c_str();
  return RegRead::kFound;
}

bool CRegistryKey::SetString(const WCHAR* name, const WCHAR* text) {
  if (!IsReadableText(name) || !IsReadableText(text)) return false;
  m_bModified = true;
  return m_hKey && m_hKey->SetString(name, text);
}

uint32_t CRegistryKey::GetDWord(const WCHAR* name, uint32_t def) {
  uint32_t value = def;
  if (def != REG_DWORD_NO_DEFAULT) {
    ReadDWord(name, def, value);
    return value;
  }
  if (IsReadableText(name) && m_hKey && m_hKey->ReadDword(name, value)) return value;
  return def;
}

RegRead CRegistryKey::ReadDWord(const WCHAR* name, uint32_t def, uint32_t& value) {
  if (!IsReadableText(name) || !m_hKey) return RegRead::kFailed;
  plat::RegValue stored;
  if (m_hKey->Query(name, stored) && stored.data.size() <= 4) {
    value = stored.AsDword();
    return RegRead::kFound;
  }
  // Absent, too long, or the read failed: the registry's one atomic
  // read-modify-write tells them apart. Adding 0 stores the default only
  // where no number is stored (a value written meanwhile is kept and
  // read), and fails with nothing written where the registry cannot be
  // read. The default is written without counting as a change of the key.
  uint32_t now = def;
  if (!m_hKey->AddDword(name, 0, def, &now)) return RegRead::kFailed;
  value = now;
  return RegRead::kAbsent;
}

bool CRegistryKey::SetDWord(const WCHAR* name, uint32_t value) {
  if (!IsReadableText(name)) return false;
  m_bModified = true;
  return m_hKey && m_hKey->SetDword(name, value);
}

bool CRegistryKey::GetAllStrings(std::vector<std::pair<CWideString, CWideString>>& values) {
  values.clear();
  std::vector<std::pair<std::u16string, plat::RegValue>> read;
  if (!m_hKey || !m_hKey->Values(read)) return false;
  for (const auto& [name, value] : read)
    values.emplace_back(CWideString(name.c_str()), CWideString(value.AsString().c_str()));
  return true;
}

bool CRegistryKey::ValueNameAt(int index, CWideString& result) {
  std::u16string name;
  if (!m_hKey || !m_hKey->ValueNameAt(index, name)) return false;
  result = name.c_str();
  return true;
}

bool CRegistryKey::GetFirstValueName(CWideString& result) {
  m_nEnumIndex = 0;
  return ValueNameAt(m_nEnumIndex, result);
}

bool CRegistryKey::GetNextValueName(CWideString& result) {
  ++m_nEnumIndex;
  return ValueNameAt(m_nEnumIndex, result);
}

bool CRegistryKey::SubKeyNameAt(int index, CWideString& result) {
  std::u16string name;
  if (!m_hKey || !m_hKey->SubkeyNameAt(index, name)) {
    result.Empty();
    return false;
  }
  result = name.c_str();
  return true;
}

bool CRegistryKey::GetFirstSubKeyName(CWideString& result) {
  m_nEnumIndex = 0;
  return SubKeyNameAt(m_nEnumIndex, result);
}

bool CRegistryKey::GetNextSubKeyName(CWideString& result) {
  ++m_nEnumIndex;
  return SubKeyNameAt(m_nEnumIndex, result);
}

std::string RegistryFailureReason() {
  std::string why;
  const std::shared_ptr<plat::Registry> registry = plat::Registry::Home(&why);
  if (!registry) return why;
  why = plat::RegistryLastFailure();
  if (!why.empty()) return "the settings database " + registry->file() + ": " + why;
  return "the settings database " + registry->file() +
         " opens, but the operation failed in it (busy for too long, an I/O error or a refused write)";
}

CRegistryCommit::CRegistryCommit()
    : limit_(plat::RegistryWaitLimit::OfThisThread(), nullptr, plat::RegistryWaitLimit::Counts::kTogether) {
  if (std::shared_ptr<plat::Registry> registry = plat::Registry::Home())
    batch_ = std::make_unique<plat::RegistryBatch>(std::move(registry));
}

CRegistryCommit::~CRegistryCommit() = default;

bool CRegistryCommit::Commit() { return !batch_ || batch_->Commit(); }

bool DeleteKeyTree(CRegistryKey& parent, const WCHAR* name) {
  if (!name || !parent.GetHandle()) return false;
  return parent.GetHandle()->DeleteSubkey(name);
}

bool IsReadableText(const WCHAR* text, int /*maxLen*/) { return text != nullptr; }
