/*
 * Builds and runs the dialog that lists the addon store's mini-game sections paying this window's
 * good, best-paying first, and launches the chosen one. Create checks packages and arguments, lays
 * out the exit button, header picture and scroll view, then BuildCatalogue fills m_entries through
 * ReadCatalogueEntry and adds a picture per entry with a more-info and a play button as its
 * children. OnMessage maps clicks: the exit id becomes a close request to the owner, and an id in
 * the entry range goes back to its entry index for Play. Entries and their buttons are freed by
 * DeleteEntries, which both BuildCatalogue and the destructor run.
 */
#include "island/windows/earn_wnd.h"

#include <cstring>
#include <string>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "framework/core/typed_values.h"
#include "island/core/island_app.h"
#include "island/core/resources.h"

// The pictures and zones are keyed: their images have a transparent surround.
namespace {

// The list's bar: vertical, hidden while nothing scrolls, keyed.
constexpr uint32_t kBarStyle = kScrollStyleHideEmpty | kScrollStyleVertical | kWndStyleKeyedBlit;
constexpr int32_t kTicksPerFrame = 10;
// Slow step, fast step and the delay before fast, all given to m_view.SetScrollSteps on the
// vertical axis.
constexpr int32_t kSlowStep = 5;
constexpr int32_t kFastStep = 10;
constexpr int32_t kFastDelay = 30;

}  // namespace

CEarnWnd::CEarnWnd() : CDialogWnd("earn_wnd") {}

// Frees the entries' buttons and view items while the members still exist, then leaves the modal
// stack and credits earnings once more.
CEarnWnd::~CEarnWnd() {
  DeleteEntries();
  CBaseWnd::PopModal(this);
  if (m_pTable != nullptr) m_pTable->ImportPlugInEarnings();
}

ZRESULT CEarnWnd::Create(int32_t id, const plat::Rect& rect, CBaseWnd* parent, uint32_t style, CResource* resource,
                         CResourceTable* table) {
  // Both checks run before BeginCreate, so nothing is created when packages, the good or the table
  // are missing.
  if (g_pWndPackList == nullptr || g_pWndPackList->GetCount() == 0) return ZE_RESNOTREADY;
  if (resource == nullptr || table == nullptr) return ZE_NOSECTION;
  const ZRESULT r = BeginCreate(id, rect, parent, style);
  if (ZFailed(r)) return r;
  m_pResource = resource;
  m_pTable = table;
  m_bHeaderSticky = 0;
  // A separator image id of 0 means no separators are added between entries.
  m_nSeparatorImg = m_pSection->GetUInt("item_separator_img", 0);
  m_nMoreInfoImg = m_pSection->GetUInt("more_info_btn_pr", 0);
  m_nPlayImg = m_pSection->GetUInt("play_btn_pr", 0);

  AddButton(m_exit, kExitId, "earn_wnd_exit_btn");
  plat::Rect headerRect;
  m_pSection->GetRect("header_image_rect", headerRect);
  m_header.CreateFromIds(kHeaderId, &headerRect, this, kWndStyleKeyedBlit, resource->earn_wnd_head, 0, kTicksPerFrame);

  plat::Rect viewRect;
  m_pSection->GetRect("scroller_wnd_rect", viewRect);
  m_view.CreateFromId(kViewId, viewRect, this, 0, 0);
  AddScrollButton(m_up, kUpId, "earn_wnd_up_scroll_btn", m_view, kScrollButtonUp);
  AddScrollButton(m_down, kDownId, "earn_wnd_down_scroll_btn", m_view, kScrollButtonDown);
  // BuildCatalogue ends with UpdateLayout, so the view holds every entry before the bar is
  // attached and the scroll steps are set.
  BuildCatalogue();
  AttachSectionScrollBar(m_view, m_bar, kBarId, this, kBarStyle, m_pSection, kAxisVertical);
  m_view.SetScrollSteps(kAxisVertical, kSlowStep, kFastStep, kFastDelay);
  EndCreate(true);
  return Z_OK;
}

// Returns ZE_FAIL for no section, no good, or a `type` other than "ZEPHGAME" compared without
// case; otherwise Z_OK, listed or not. Only the first index whose name matches byte for byte is
// used. The entry goes after every entry with an equal or greater earn, so the list stays
// descending and ties keep arrival order: with earns 30, 20, 20, a new 20 lands at index 3 and a
// new 25 at index 1.
ZRESULT CEarnWnd::ReadCatalogueEntry(const CInoSection* section) {
  if (section == nullptr || m_pResource == nullptr) return ZE_FAIL;
  if (!TextEqualsNoCase(section->FindValue("type"), "ZEPHGAME")) return ZE_FAIL;
  const int count = section->GetStoredCount("res_count");
  for (int i = 1; i <= count; ++i) {
    const char* name = section->FindValue((std::to_string(i) + "_res_name").c_str());
    if (name == nullptr || std::strcmp(name, m_pResource->name) != 0) continue;
    Entry entry;
    entry.section = section;
    entry.earn = section->GetInt((std::to_string(i) + "_res_earn").c_str(), 0);
    auto at = m_entries.begin();
    while (at != m_entries.end() && at->earn >= entry.earn) ++at;
    m_entries.insert(at, entry);
    return Z_OK;
  }
  return Z_OK;
}

// Only sections named exactly "zeph_game" (case-sensitive, unlike the type) are read. Ids for
// entry k: picture 65635 + 3k, more-info +1, play +2, and the separator above it 65735 + k. For k
// = 2 that gives 65641, 65642, 65643 and 65737.
void CEarnWnd::BuildCatalogue() {
  DeleteEntries();
  CInoFile& store = AddonStore();
  for (int i = 0; i < store.GetSectionCount(); ++i) {
    const CInoSection* section = store.GetSection(i);
    if (section != nullptr && std::strcmp(section->GetName(), "zeph_game") == 0) ReadCatalogueEntry(section);
  }
  const plat::Rect none{};
  for (size_t k = 0; k < m_entries.size(); ++k) {
    Entry& entry = m_entries[k];
    const auto index = static_cast<int32_t>(k);
    // No separator goes above the first entry.
    if (k >= 1 && m_nSeparatorImg != 0) {
      auto* separator = new CImageCtrl;
      separator->CreateFromIds(kFirstSeparatorId + index, &none, &m_view, kWndStyleKeyedBlit, m_nSeparatorImg, 0,
                               kTicksPerFrame);
      m_view.AddItem(separator, kPlaceBelow);
    }
    auto* picture = new CImageCtrl;
    picture->CreateFromIds(kFirstEntryId + 3 * index, &none, &m_view, kWndStyleKeyedBlit,
                           entry.section->GetUInt("earn_wnd_img", 0), 0, kTicksPerFrame);
    picture->m_bInputEnabled = 1;
    m_view.AddItem(picture, kPlaceBelow);
    const struct {
      CImageButton** slot;
      int32_t id;
      const char* rectKey;
      uint32_t image;
    } zones[] = {{&entry.moreInfo, kFirstEntryId + 3 * index + 1, "earn_wnd_moreinf_rect", m_nMoreInfoImg},
                 {&entry.play, kFirstEntryId + 3 * index + 2, "earn_wnd_play_rect", m_nPlayImg}};
    for (const auto& zone : zones) {
      plat::Rect zoneRect;
      entry.section->GetRect(zone.rectKey, zoneRect);
      auto* button = new CImageButton;
      // When creation fails, the button is deleted and its slot stays nullptr, so Play ignores
      // that entry and DeleteEntries deletes nothing for it.
      if (ZFailed(button->CreateFromIds(zone.id, &zoneRect, picture, kWndStyleKeyedBlit, 0, 0, 0, zone.image,
                                        nullptr))) {
        delete button;
        continue;
      }
      button->m_pOwner = this;
      *zone.slot = button;
    }
  }
  m_view.UpdateLayout(true, true);
}

// Zone buttons are held by the entries and deleted here by hand; the view then removes its
// pictures and separators. On an empty list only the view is emptied.
void CEarnWnd::DeleteEntries() {
  for (Entry& entry : m_entries) {
    delete entry.moreInfo;
    delete entry.play;
  }
  m_view.RemoveAllItems(true);
  m_entries.clear();
}

// The index from OnMessage is the same for a picture, its more-info zone and its play zone. Play
// acts only when the sender is this entry's play button, so a click with id 65642 (index 2) from
// the more-info zone does nothing.
void CEarnWnd::Play(size_t k, intptr_t sender) {
  if (k >= m_entries.size()) return;
  CImageButton* play = m_entries[k].play;
  if (play == nullptr || sender != reinterpret_cast<intptr_t>(play)) return;
  const char* exe = m_entries[k].section->FindValue("game_exe");
  if (exe == nullptr) return;
  CBaseWnd* root = CBaseWnd::GetRootWnd();
  if (root == nullptr) return;
  // The root's previous request text is deleted before the new one takes its place.
  auto* request = new CWideString;
  request->AssignAnsi(exe);
  delete root->m_pRequestText;
  root->m_pRequestText = request;
  root->m_bRequestValid = 1;
  root->m_nPendingCommand = kCmdRunMiniGame;
  // The play zone ignores input for a while, so a second tap does not repeat the request.
  play->SuspendInput(kPlayPause);
}

void CEarnWnd::SendCloseRequest(intptr_t p) { CBaseWnd::SendTo(m_pOwner, kWndMsgClick, p, kExitId); }

intptr_t CEarnWnd::OnMessage(uint32_t type, intptr_t p, intptr_t a) {
  // The base handler runs first; a 0 from it ends handling here.
  const intptr_t base = CDialogWnd::OnMessage(type, p, a);
  if (base == 0) return 0;
  if (type == kWndMsgClick) {
    if (a == kExitId)
      SendCloseRequest(p);
    else if (a >= kFirstEntryId && a <= kLastEntryId)
      Play(static_cast<size_t>((a - kFirstEntryId) / 3), p);
    return 0;
  }
  // Earnings are credited before the close request, which passes p as 0.
  if (type == WM_PLUGIN_RETURNED) {
    if (m_pTable != nullptr) m_pTable->ImportPlugInEarnings();
    SendCloseRequest(0);
    return kWndAnswer;
  }
  return kWndAnswer;
}
