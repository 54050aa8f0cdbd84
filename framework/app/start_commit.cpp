#include "framework/app/start_commit.h"

#include <cerrno>
#include <cstdio>

#include "platform/system/registry.h"

namespace {

thread_local plat::RegistryBatch* t_startBatch = nullptr;

}  // namespace

CStartCommit::CStartCommit() {
  if (t_startBatch) return;  // one start a thread
  // Without a registry the start says so itself (CAppBase::Run).
  if (std::shared_ptr<plat::Registry> registry = plat::Registry::Home()) {
    batch_ = std::make_unique<plat::RegistryBatch>(std::move(registry));
    t_startBatch = batch_.get();
  }
}

CStartCommit::~CStartCommit() {
  if (batch_ && t_startBatch == batch_.get()) End();
}

void CStartCommit::End() {
  plat::RegistryBatch* batch = t_startBatch;
  if (!batch) return;
  t_startBatch = nullptr;
  if (!batch->Commit())
    std::fprintf(stderr, "%s: what the start wrote to the settings database was not kept (%s)\n",
                 program_invocation_short_name, plat::RegistryLastFailure().c_str());
}

bool CStartCommit::OnThisThread() { return t_startBatch != nullptr; }
