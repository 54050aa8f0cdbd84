/*
 * Keeps at most one open start commit per thread in a thread-local pointer; only the first object
 * made on a thread holds a batch, and End, Commit or the destructor finish it through Finish.
 */
#include "framework/app/start_commit.h"

#include <cerrno>
#include <cstdio>

#include "framework/core/registry_key.h"
#include "platform/system/registry.h"

namespace {

thread_local CStartCommit* t_start = nullptr;

}  // namespace

CStartCommit::CStartCommit() {
  if (t_start) return;  // one start a thread
  t_start = this;
  commit_ = std::make_unique<CRegistryCommit>();
}

CStartCommit::~CStartCommit() {
  if (t_start == this) Finish();
}

bool CStartCommit::Finish() {
  // Cleared before committing, so the destructor and a later End find nothing left to end.
  t_start = nullptr;
  kept_ = commit_->Commit();
  if (!kept_)
    std::fprintf(stderr, "%s: what the start wrote to the settings database was not kept (%s)\n",
                 program_invocation_short_name, plat::RegistryLastFailure().c_str());
  commit_.reset();
  return kept_;
}

bool CStartCommit::Commit() { return t_start == this ? Finish() : kept_; }

void CStartCommit::End() {
  if (t_start) t_start->Finish();
}

bool CStartCommit::OnThisThread() { return t_start != nullptr && t_start->commit_->Batched(); }
