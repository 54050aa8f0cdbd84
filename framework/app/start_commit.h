// A program's start is one commit to the registry: what it writes there
// while it starts (the data it seeds, the defaults its reads write back, a
// new game's numbers, its full-screen counter) is kept together or not at
// all, with one wait for the disk instead of one a value.
//
// A game's main makes a CStartCommit before its first registry call; the
// start ends it once the program is ready to play (CAppBase::Run, after
// OnInit), or the object does as it goes, whichever comes first. The
// services host's start makes one around its seeds and its services'
// entries, ended before the services' Init. The
// registry's write lock is held from the first write to that end, so the
// batch covers only the start. The options program makes one around its
// start up to its first page shown, ended as the object goes, before the
// sheet waits for the user. Window thread (the thread that made it).
//
// The start's registry waits count together: a registry another program
// holds (stopped in the middle of a write) costs a start the thread's wait
// limit once, not once for each of its many reads; what it could not read
// or write then is said as a start says it.
#pragma once

#include <memory>

class CRegistryCommit;

class CStartCommit {
 public:
  CStartCommit();
  ~CStartCommit();
  CStartCommit(const CStartCommit&) = delete;
  CStartCommit& operator=(const CStartCommit&) = delete;

  // Commits the calling thread's start commit, if it has one open: a commit
  // that fails is said on stderr (what it held are defaults and seeds,
  // written again at the next start).
  static void End();
  // Ends this start commit now, as End does (or says how its end went):
  // true when what the start wrote is in the registry (also when it wrote
  // nothing), false when none of it is (a write in it or the commit
  // failed).
  bool Commit();
  // Whether the calling thread's writes go into its start commit.
  static bool OnThisThread();

 private:
  bool Finish();

  std::unique_ptr<CRegistryCommit> commit_;
  bool kept_ = true;
};
