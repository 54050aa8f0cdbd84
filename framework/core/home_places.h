// Whose a path is: the one rule every program of the suite asks before it
// reads, writes or deletes a file of its suite home, and the program folders
// it hands out.
//
// A suite home is the folder plat::SuiteHome() names; every suite home holds
// its registry database, "registry.db" (kRegistryFileName), and that is how
// another home is known. What is this home's own, to read, write and delete:
//  - a path that, with every link resolved (its folders' and the file's own),
//    lies below the resolved home;
//  - a path written below the home that leads, through a link in the home,
//    to a place of the player's own (another disk): a place in no other
//    suite home, and not where the same folder of another home this home
//    knows of leads (a copy of a home whose folder was moved behind a link:
//    both homes' folders lead to one place, which is the original's). The
//    homes known are those the paths given to HomePlaces lie in (the
//    registry's, the home it was made in among them: KnowingItsRegistry),
//    and the home a registered path being mapped lies in.
// Another home's files (reached by a link or named by a copied registry)
// and files in no home are only ever read: copied in, never written,
// renamed, deleted or paid. Never read at all is the suite's own work below
// the home: a program folder being copied in (named "<folder>.copy-" and
// six letters and digits, and proved the suite's by the mark it holds from
// the moment it has that name, before anything is copied:
// plat::MakeMarkedFolder, IsMarkedFolder; any folder, file or link so named
// without it is the player's) and a link kept from one copied in
// ("<folder>.other-home", ".other-home.<n>").
//
// Paths, the home's among them, are compared part by part: a trailing
// '/', a doubled '/' or a "." part change nothing ("<home>/", "<home>//"
// and "<home>/./" are the home).
//
// Earnings waiting for the island (its earnings reports) belong to the home
// they lie in: a program folder copied in from another home leaves every
// file whose name begins with "PlugInData" behind, and the island collects
// reports only from the home itself and the program folders that are the
// home's own (WaitingReports).
//
// Locks that every program of the home must see alike, whatever runtime
// folder it has (two logins of one user), are files in the home beside the
// registry (LockFile).
//
// Threads: any; a HomePlaces reads the suite home when it is made, so make
// one where it is used. ProgramFolder and KnowingItsRegistry use the home's
// registry.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/system/registry.h"

class HomePlaces {
 public:
  // The file that makes a folder a suite home: its registry database (the
  // one plat::Registry::Home opens).
  static constexpr const char* kRegistryFileName = plat::kRegistryFileName;
  // The earnings report a program keeps in its folder, and the form of one
  // kept apart: "PlugInData.<id>.ino", the id of letters, digits and '-'.
  static constexpr char kReportFile[] = "PlugInData.ino";
  static constexpr char kApartPrefix[] = "PlugInData.";
  static constexpr char kApartSuffix[] = ".ino";

  enum class Whose {
    kThisHome,    // this home's own: read, written and deleted here
    kOtherHome,   // another suite home's, or where its folder leads: only read
    kOutside,     // written and leading outside every home: only read
    kSuitesWork,  // a copy being made, a link kept aside: never read
  };

  // The current suite home. `named`: paths this home's registry names; the
  // other homes they lie in are the homes this one knows of.
  explicit HomePlaces(const std::vector<std::string>& named = {});

  // Where the registry names the folder it was made in: the registry's
  // first program folder handed out (ProgramFolder) writes it, absolute and
  // plainly ("/a/home" however the home was written), and nothing changes
  // it. A copy of the home (`cp -a`, a backup restored beside it)
  // keeps naming the original.
  static constexpr char16_t kMadeInKey[] = u"SOFTWARE\\Varnholt\\Zephyrholms Home";
  static constexpr char16_t kMadeInValue[] = u"MadeIn";

  // Every path the current home's registry names (each string value that
  // is an absolute path, in every key): in a copied home, the original
  // home (kMadeInValue) and the original's files among them.
  static std::vector<std::string> PathsTheRegistryNames();
  // The current home, knowing every home its registry names.
  static HomePlaces KnowingItsRegistry();

  const std::string& Home() const { return home_; }
  // "<home>/registry.db".
  std::string RegistryFile() const;
  // "<home>/<name>.lock": a lock file beside the registry.
  std::string LockFile(const std::string& name) const;

  Whose WhoseIs(const std::string& path) const;
  bool IsOwn(const std::string& path) const { return WhoseIs(path) == Whose::kThisHome; }

  // The file a program uses for a path the registry names: the path when it
  // is this home's own, else `ownPath` (the home's fixed place for it,
  // whether or not a file is there); "" for an empty path.
  std::string FileFor(const std::string& registered, const std::string& ownPath) const;

  // Where this home keeps a file that a registry value names, by the value
  // alone: the path when it is this home's own, else the same program
  // folder and file name in this home ("<home>/<folder>/<file>";
  // "<home>/<file>" when the value names no plain folder), whether or not a
  // file is there. "" when the value names no plain file ("." and ".."
  // never lead out of the home), or when that place is not this home's own
  // (a link out of it, or one to the very folder the value names in another
  // home).
  std::string SamePlace(const std::string& registered) const;

  // Whether `place`, written below this home, lies in a folder that is a
  // link to where the same folder of a home this one knows of leads (a copy
  // of a home whose folder was moved behind a link).
  bool SharesAFolderWithAnotherHome(const std::string& place) const;

  // The writable folder of a program in this home (made when missing),
  // without a trailing '/': the files a program keeps "in its own folder"
  // live there. A folder that is a link the player made to a place of their
  // own stays as it is; one that leads into another suite home, or where the
  // same folder of a home the registry names leads, is made this home's own
  // first (MakeOwn). When that cannot be done, the path answered is one
  // beside it that is not made ("<folder>.unusable"), so that nothing is
  // written through the link. Names this home in the registry when it names
  // none yet (kMadeInValue). What copies-in of the folder left part way
  // goes first (RemoveCopiesLeftOf).
  std::string ProgramFolder(const std::string& program) const;

  // Makes `folder`, a folder of this home that is a link, a folder of this
  // home's own: under the folder's lock (LockFile "<name>.copy"), what
  // copies-in left part way goes (RemoveCopiesLeftOf), the files below the
  // place it leads to are copied into a new folder, "<folder>.copy-XXXXXX/
  // <name>" (mode 0755 less the umask; the earnings reports left out; the
  // folder "<folder>.copy-XXXXXX" holds the mark plat::MakeMarkedFolder
  // writes from the moment it has that name), which is put in the link's
  // place in one step, and the link is kept as "<folder>.other-home"
  // (".other-home.1", ...); then the marked folder goes. The folder swapped
  // in never holds the mark. The player is told (plat::PostNotice) whether
  // it worked. The place the link leads to is only ever read. A quit noted
  // meanwhile (SIGTERM) stops the copy: the partial copy is removed and the
  // link left as it was. Tried once per folder in a program's run: after a
  // failure, later calls answer false at once and say nothing more. True
  // when the folder is a folder of its own now (also when it was one
  // already).
  bool MakeOwn(const std::string& folder) const;

  // Removes, under the folder's lock when no other program holds it, what
  // copies-in of `folder` left where a program was killed part way: only
  // what plat::MakeMarkedFolder's mark proves the suite's (the marked
  // folders and what is left at their staged names,
  // plat::RemoveMarkedFoldersLeft; a player's "tessel.copy-backup",
  // "tessel.copy-2024ab" or "tessel.copy-before-update" stays). A link a
  // marked folder holds at the folder's name (a copy swapped in, killed
  // before the link was kept) is kept as "<folder>.other-home" first.
  // ProgramFolder asks this for every folder it hands out.
  void RemoveCopiesLeftOf(const std::string& folder) const;

  // Whether `name` (a file name) is an earnings report waiting for the
  // island: "PlugInData.ino" or one kept apart, "PlugInData.<id>.ino"
  // (never a safe save's temporary file nor a file kept aside).
  static bool IsReportName(const std::string& name);

  // The report files waiting for the island in this home, each once (a file
  // reached by two names is listed once): `named` first when it is there and
  // this home's own, then, sorted, every report (IsReportName) of the home
  // itself and of each of `programFolders` (folder names in the home) that
  // is this home's own. Only regular files that are this home's own.
  std::vector<std::string> WaitingReports(const std::string& named,
                                          std::initializer_list<const char*> programFolders) const;

 private:
  void Know(const std::vector<std::string>& named);
  Whose WhoseIs(const std::string& path, const std::string& knownHome) const;
  std::string OtherHomeOf(const std::string& path, bool resolved) const;
  bool Shared(const std::string& place, const std::string& knownHome) const;

  std::string home_;
  std::vector<std::string> knownHomes_;
};
