/*
 * Seeds the registry from the data folder's package list. FindDataDir locates the folder, and
 * ParseDataPackageList turns the list file into keys. SeedDataRegistry then writes, for each key,
 * its package paths (as values of a "Res" subkey, or as numbered values with "ResCount"), its
 * "ResFilter", its "ResVersion" and its program, library and text values. A package set is
 * rewritten only when the version or the stored set differs, so an unchanged folder writes
 * nothing. A failure does not stop the run: the report keeps the last failure and whether anything
 * was written.
 */
#include "framework/core/data_seed.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <cstdlib>

#include "framework/core/package_loader.h"
#include "platform/system/files.h"
#include "platform/system/registry.h"
#include "platform/system/text.h"

namespace {

// Strips spaces, tabs and carriage returns at both ends, so lists with CRLF line ends parse; a
// line holding only those becomes empty.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string ParentDir(const std::string& path) {
  size_t slash = path.rfind('/');
  // "/a/b" gives "/a", "/a" gives "/" (the root is kept), and a name without any slash gives ".".
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string AbsolutePath(const std::string& path) {
  char buf[PATH_MAX];
  // Falls back to the path as given when realpath fails, for example for a folder that does not
  // exist.
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

bool HasList(const std::string& dir) { return plat::FileExists(plat::JoinPath(dir, kDataListFile)); }

// True when "Res" holds exactly the wanted values, in order.
bool ResMatches(const plat::RegistryKey& res, const std::vector<std::pair<std::string, std::u16string>>& want) {
  // Order matters: the same values in another order do not match, which makes the caller rewrite
  // the set. Names compare without case, data exactly.
  std::vector<std::u16string> names = res.ValueNames();
  if (names.size() != want.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    if (plat::WideCmpNoCase(names[i].c_str(), plat::Utf8ToUtf16(want[i].first).c_str()) != 0) return false;
    std::u16string data;
    if (!res.ReadString(names[i], data) || data != want[i].second) return false;
  }
  return true;
}

// True when the key's numbered values and "ResCount" hold exactly the wanted
// packages.
bool NumberedMatches(const plat::RegistryKey& key, const std::vector<std::pair<std::string, std::u16string>>& want) {
  uint32_t count = 0;
  // Only values "1" to ResCount are checked; numbered values beyond the stored count are not
  // looked at.
  if (!key.ReadDword("ResCount", count) || count != want.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    std::u16string data;
    if (!key.ReadString(plat::Utf8ToUtf16(std::to_string(i + 1)), data) || data != want[i].second) return false;
  }
  return true;
}

// Replaces the numbered values of the key by the wanted packages.
bool WriteNumbered(plat::RegistryKey& key, const std::vector<std::pair<std::string, std::u16string>>& want) {
  uint32_t old = 0;
  key.ReadDword("ResCount", old);
  bool ok = true;
  // Deletes the old values 1..ResCount, at most kMaxNumberedPackages of them, so a huge stored
  // count cannot run a long loop; failed deletions are ignored.
  for (uint32_t i = 1; i <= std::min(old, kMaxNumberedPackages); ++i) key.DeleteValue(plat::Utf8ToUtf16(std::to_string(i)));
  // The "&& ok" comes last so every value is still written after an earlier failure.
  for (size_t i = 0; i < want.size(); ++i) ok = key.SetString(plat::Utf8ToUtf16(std::to_string(i + 1)), want[i].second) && ok;
  return key.SetDword("ResCount", static_cast<uint32_t>(want.size())) && ok;
}

// Where the programs of a data folder are: "programs" beside it in a build
// tree, "bin" of the prefix in an installed suite (<prefix>/share/zephyrholms);
// its shared libraries: beside the programs in a build tree,
// "lib/zephyrholms" of the prefix when installed.
std::string InstalledDirFor(const std::string& dataDir, DataProgramEntry::Kind kind) {
  // Example: data folder /src/data gives /src/programs when that folder exists;
  // /usr/share/zephyrholms otherwise gives prefix /usr, hence /usr/bin or /usr/lib/zephyrholms.
  const std::string build = plat::JoinPath(ParentDir(dataDir), "programs");
  if (plat::IsDirectory(build)) return build;
  const std::string prefix = ParentDir(ParentDir(dataDir));
  return kind == DataProgramEntry::Kind::kLibrary ? plat::JoinPath(prefix, "lib/zephyrholms")
                                                  : plat::JoinPath(prefix, "bin");
}

// The program, library and text values of a key (see the header).
void SeedPrograms(const DataKeyEntry& k, const std::string& dataDir, DataSeedReport& report) {
  for (const DataProgramEntry& p : k.programs) {
    std::string keyPath = k.key, name = p.value;
    const size_t slash = name.rfind('\\');
    // A value named "Tools\Run" under key K is written to subkey K\Tools as value "Run".
    if (slash != std::string::npos) {
      keyPath += "\\" + name.substr(0, slash);
      name = name.substr(slash + 1);
    }
    const bool text = p.kind == DataProgramEntry::Kind::kText;
    // Text values store the file field itself; programs and libraries store a full path in their
    // install folder.
    const std::u16string path =
        plat::Utf8ToUtf16(text ? p.file : plat::JoinPath(InstalledDirFor(dataDir, p.kind), p.file));
    std::unique_ptr<plat::RegistryKey> key = plat::CreateRegistryKey(keyPath);
    if (!key) {
      report.result = ZE_FAIL;
      report.message = keyPath + ": registry key cannot be opened";
      // Only this entry is skipped; later entries still run, and a later failure overwrites this
      // message.
      continue;
    }
    std::u16string old;
    const bool present = key->ReadString(name, old);
    // A text value is written only when absent; a program path is kept while it names an existing
    // file, and nothing is written when it already equals the wanted path.
    if (text && present) continue;
    if (present && !old.empty() && plat::FileExists(plat::Utf16ToUtf8(old))) continue;
    if (old == path) continue;
    if (!key->SetString(name, path)) {
      report.result = ZE_FAIL;
      report.message = keyPath + ": registry values cannot be written";
    }
    report.changed = true;
  }
}

}  // namespace

bool ParseDataPackageList(const std::string& text, const std::string& fileName, DataPackageList& out,
                      std::string* error) {
  out = DataPackageList{};
  bool haveVersion = false;
  size_t start = 0;
  int lineNo = 0;
  // The "<=" lets a last line without a newline be read; after a final newline, one extra empty
  // line is read and skipped. Lines are numbered from 1 for messages.
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string line = Trim(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    start = nl == std::string::npos ? text.size() + 1 : nl + 1;
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    // Every error returns at once as "file:line: message"; out keeps whatever was parsed before
    // it.
    auto fail = [&](const std::string& m) {
      if (error) *error = fileName + ":" + std::to_string(lineNo) + ": " + m;
      return false;
    };
    size_t sp = line.find_first_of(" \t");
    std::string word = line.substr(0, sp);
    std::string rest = sp == std::string::npos ? "" : Trim(line.substr(sp));
    if (word == "version") {
      char* end = nullptr;
      unsigned long v = std::strtoul(rest.c_str(), &end, 10);
      // Rejects an empty number, trailing characters and values that do not fit in 32 bits.
      if (rest.empty() || *end != 0 || v > 0xFFFFFFFFul) return fail("bad version");
      out.version = static_cast<uint32_t>(v);
      haveVersion = true;
    } else if (word == "key") {
      if (rest.empty()) return fail("key without a path");
      out.keys.push_back(DataKeyEntry{rest, "1.0", {}, {}});
    } else if (word == "numbered") {
      // The numbered, filter, package and value statements all apply to the most recent key.
      if (out.keys.empty()) return fail("numbered before the first key");
      out.keys.back().numbered = true;
    } else if (word == "filter") {
      if (out.keys.empty()) return fail("filter before the first key");
      if (rest.empty()) return fail("empty filter");
      out.keys.back().filter = rest;
    } else if (word == "package") {
      if (out.keys.empty()) return fail("package before the first key");
      size_t s2 = rest.find_first_of(" \t");
      if (s2 == std::string::npos) return fail("expected \"package <name> <file>\"");
      DataPackageEntry p{rest.substr(0, s2), Trim(rest.substr(s2))};
      // Package names must be unique within one key, compared without case.
      for (const DataPackageEntry& q : out.keys.back().packages)
        if (plat::WideCmpNoCase(plat::Utf8ToUtf16(q.name).c_str(), plat::Utf8ToUtf16(p.name).c_str()) == 0)
          return fail("package name \"" + p.name + "\" used twice");
      out.keys.back().packages.push_back(std::move(p));
    } else if (word == "program" || word == "library" || word == "text") {
      if (out.keys.empty()) return fail(word + " before the first key");
      size_t s2 = rest.find_first_of(" \t");
      if (s2 == std::string::npos)
        return fail("expected \"" + word + " <value> " + (word == "text" ? "<text>" : "<file>") + "\"");
      const DataProgramEntry::Kind kind = word == "program"   ? DataProgramEntry::Kind::kProgram
                                          : word == "library" ? DataProgramEntry::Kind::kLibrary
                                                              : DataProgramEntry::Kind::kText;
      // The value name is the first word; the file or text is the rest of the line, so it may hold
      // spaces.
      out.keys.back().programs.push_back(DataProgramEntry{rest.substr(0, s2), Trim(rest.substr(s2)), kind});
    } else {
      return fail("unknown statement \"" + word + "\"");
    }
  }
  // A list without any version statement fails even when every line parsed.
  if (!haveVersion) {
    if (error) *error = fileName + ": no version";
    return false;
  }
  return true;
}

std::string FindDataDir() {
  const char* env = std::getenv("ZEPH_DATA_DIR");
  // A non-empty ZEPH_DATA_DIR wins without checking that it holds the list file.
  if (env && *env) return env;
  std::string exe = plat::OwnExecutablePath();
  if (exe.empty()) return "";
  std::string dir = ParentDir(exe);
  // Tried in this order from the executable's folder; the first one holding the list file is
  // returned as an absolute path, else the result is empty.
  for (const char* rel : {"../data", "data", "../share/zephyrholms"}) {
    std::string d = plat::JoinPath(dir, rel);
    if (HasList(d)) return AbsolutePath(d);
  }
  return "";
}

DataSeedReport SeedDataRegistry(const std::string& dataDirArg) {
  DataSeedReport report;
  std::string dataDir = dataDirArg.empty() ? FindDataDir() : dataDirArg;
  std::string listPath = plat::JoinPath(dataDir, kDataListFile);
  std::vector<uint8_t> bytes;
  // One line per package: a few hundred bytes.
  constexpr uint64_t kMaxListBytes = 1 << 20;
  // No folder found, or a list that cannot be read, is reported as ZE_NOFILE before any registry
  // write.
  if (dataDir.empty() || !plat::ReadWholeFile(listPath, bytes, kMaxListBytes)) {
    report.result = ZE_NOFILE;
    report.message = dataDir.empty() ? "no data folder found" : listPath + ": cannot be read";
    return report;
  }
  DataPackageList list;
  std::string error;
  if (!ParseDataPackageList(std::string(bytes.begin(), bytes.end()), listPath, list, &error)) {
    report.result = ZE_FAIL;
    report.message = error;
    return report;
  }
  // Made absolute only after reading, so the paths written to the registry do not depend on the
  // working folder.
  dataDir = AbsolutePath(dataDir);
  for (const DataKeyEntry& k : list.keys) {
    std::vector<std::pair<std::string, std::u16string>> want;
    bool missing = false;
    // A single missing package file skips the whole key, including its program values.
    for (const DataPackageEntry& p : k.packages) {
      std::string path = plat::JoinPath(dataDir, p.file);
      if (!plat::FileExists(path)) {
        report.result = ZE_FAIL;
        report.message = path + ": package missing";
        missing = true;
        break;
      }
      want.emplace_back(p.name, plat::Utf8ToUtf16(path));
    }
    if (missing) continue;
    // Program values are seeded even for a key that lists no packages.
    SeedPrograms(k, dataDir, report);
    if (k.packages.empty()) continue;
    std::unique_ptr<plat::RegistryKey> key = plat::CreateRegistryKey(k.key);
    // Numbered keys keep their packages in the key itself, so no "Res" subkey is opened for them.
    std::unique_ptr<plat::RegistryKey> res = k.numbered ? nullptr : plat::CreateRegistryKey(k.key + "\\Res");
    if (!key || (!res && !k.numbered)) {
      report.result = ZE_FAIL;
      report.message = k.key + ": registry key cannot be opened";
      continue;
    }
    std::u16string filter;
    // An existing ResFilter is kept; the list's filter is written only when none is stored.
    bool ok = key->ReadString("ResFilter", filter) ||
              key->SetString("ResFilter", plat::Utf8ToUtf16(k.filter));
    uint32_t version = 0;
    // A missing or different ResVersion forces the set to be rewritten, even when the stored
    // values match.
    bool versionOk = key->ReadDword("ResVersion", version) && version == list.version;
    if (k.numbered && (!versionOk || !NumberedMatches(*key, want))) {
      ok = WriteNumbered(*key, want) && ok;
      ok = key->SetDword("ResVersion", list.version) && ok;
      report.changed = true;
    } else if (!k.numbered && (!versionOk || !ResMatches(*res, want))) {
      // Every value of "Res" is deleted first, so packages dropped from the list disappear.
      for (const std::u16string& name : res->ValueNames()) ok = res->DeleteValue(name) && ok;
      for (const auto& w : want) ok = res->SetString(w.first, w.second) && ok;
      ok = key->SetDword("ResVersion", list.version) && ok;
      report.changed = true;
    }
    // Result and message always describe the last failure; earlier messages are overwritten.
    if (!ok) {
      report.result = ZE_FAIL;
      report.message = k.key + ": registry values cannot be written";
    }
  }
  return report;
}
