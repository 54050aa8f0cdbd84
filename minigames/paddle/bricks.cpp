/*
 * Holds the paddle game's bricks: one level text shared by all fields, a catalog of brick states
 * linked into chains, the bricks and the grid that owns them. A brick points at one state, and
 * each advancing hit moves it along its chain until the chain runs out; the catalog's Successor
 * keeps the indestructible state as it is, and an explosive brick sets its neighbours dying. The
 * field parses a level's text block into states and random items, ticks dying bricks, applies
 * whole-field effects, and saves or loads every living brick with its remaining chain in an ino
 * file. The field needs its catalogs set through SetCatalogs before it can parse or load a level.
 */
#include "minigames/paddle/bricks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "framework/core/ino_file.h"
#include "framework/core/res_pack.h"
#include "framework/core/stores.h"
#include "minigames/paddle/game_sprites.h"
#include "minigames/paddle/geometry.h"
#include "minigames/paddle/items.h"
#include "minigames/paddle/manager.h"
#include "minigames/paddle/random_seed.h"
#include "minigames/shell/sound_pool.h"
#include "platform/kit/blit.h"
#include "platform/system/text.h"

using namespace caromix;

// Every level's text, concatenated in blocks of kLevelTextLength characters; empty until
// LoadLevelText succeeds.
std::u16string g_sLevelText;

bool LoadLevelText(const CResPackList& packs) {
  g_sLevelText.clear();
  const CInoSection* s = GuiStore().FindSection("levels");
  if (s == nullptr) return false;
  const uint32_t id = s->GetUInt("levDescID", 0);
  void* block = nullptr;
  uint32_t size = 0;
  if (id == 0 || !packs.ReadItem(id, &block, &size)) return false;
  // The last byte is the terminator's place; an empty item holds nothing.
  bool ok = size > 0;
  if (ok) {
    // Overwrites the last byte so the conversion always finds a terminator.
    static_cast<char*>(block)[size - 1] = 0;
    g_sLevelText = plat::AnsiToWide(static_cast<const char*>(block));
  }
  std::free(block);
  return ok;
}

// A trailing partial block is not counted: two and a half blocks of text give 2 levels.
int LevelCount() { return static_cast<int>(g_sLevelText.size() / kLevelTextLength); }

// --- CBrickTypeCatalog -------------------------------------------------------------

CBrickState* CBrickTypeCatalog::NewState(int spriteId, const CBrickState* next) {
  // States sit behind unique_ptr so their addresses stay fixed as the vector grows; chains and
  // bricks keep raw pointers to them.
  m_states.push_back(std::make_unique<CBrickState>());
  CBrickState* s = m_states.back().get();
  s->catalog = this;
  s->spriteId = spriteId;
  s->next = next;
  return s;
}

void CBrickTypeCatalog::Build() {
  // Rebuilding frees every old state, so any brick still pointing at one must be reparsed or
  // reloaded afterwards.
  m_states.clear();
  m_types.fill(nullptr);
  m_pIndestructible = NewState(30018, nullptr);
  m_pExplosive = NewState(30007, nullptr);
  // A chain of sprite ids ending in `last`.
  auto chain = [this](std::initializer_list<int> ids, const CBrickState* last) {
    const CBrickState* next = last;
    for (auto it = std::rbegin(ids); it != std::rend(ids); ++it) next = NewState(*it, next);
    return next;
  };
  m_types[0] = chain({30000}, nullptr);
  m_types[1] = chain({30002, 30003}, m_pIndestructible);
  m_types[2] = chain({30004, 30005, 30006}, m_pExplosive);
  // Types 3 and 10 are the shared explosive and indestructible states themselves, with nothing
  // before them.
  m_types[3] = m_pExplosive;
  m_types[4] = chain({30008, 30009}, nullptr);
  m_types[5] = chain({30010, 30011}, nullptr);
  m_types[6] = chain({30012}, nullptr);
  m_types[7] = chain({30013}, nullptr);
  m_types[8] = chain({30015, 30016}, nullptr);
  m_types[9] = chain({30017}, nullptr);
  m_types[10] = m_pIndestructible;
  m_types[11] = chain({30019}, nullptr);
  // The invisible state is not drawn and leads into type 5's chain, so a first advancing hit makes
  // that brick appear.
  m_pInvisible = NewState(-1, m_types[5]);
  m_types[12] = m_pInvisible;
}

const CBrickState* CBrickTypeCatalog::GetType(int i) const {
  return i >= 0 && i < kTypeCount ? m_types[static_cast<size_t>(i)] : nullptr;
}

const CBrickState* CBrickTypeCatalog::Successor(const CBrickState* state) const {
  if (state == nullptr) return nullptr;
  // The indestructible state is its own successor, so advancing never wears it down; any other
  // state goes to next, and null ends the brick.
  return state == m_pIndestructible ? state : state->next;
}

// --- CBrick ------------------------------------------------------------------------

namespace {

// The neighbours in spreading order, with the direction toward each.
struct Neighbour {
  int dc, dr, angle;
};
// Clockwise from the upper left, each with the direction from this brick toward that neighbour: 0
// up, 100 right, 201 down, -100 left.
const Neighbour kNeighbours[8] = {{-1, -1, -50}, {0, -1, 0},  {1, -1, 50},  {1, 0, 100},
                                  {1, 1, 150},   {0, 1, 201}, {-1, 1, -150}, {-1, 0, -100}};

const CBrickTypeCatalog* CatalogOf(const CBrickState* s) { return s != nullptr ? s->catalog : nullptr; }

}  // namespace

bool CBrick::IsIndestructible() const {
  const CBrickTypeCatalog* c = CatalogOf(m_pState);
  return c != nullptr && m_pState == c->Indestructible();
}

bool CBrick::IsExplosive() const {
  const CBrickTypeCatalog* c = CatalogOf(m_pState);
  return c != nullptr && m_pState == c->Explosive();
}

bool CBrick::IsVisible() const {
  const CBrickTypeCatalog* c = CatalogOf(m_pState);
  return m_pState != nullptr && (c == nullptr || m_pState != c->Invisible());
}

int CBrick::Hit(int advance, int destroy, int spread, int byBall) {
  // An already broken brick only reports whether it held an item; nothing changes.
  if (m_pState == nullptr) return m_nItemID >= 0 ? kBrokeWithItem : kBroke;
  const CBrickState* old = m_pState;
  bool force = false;
  // Any hit on an explosive brick destroys it, whatever the arguments.
  if (destroy != 0 || IsExplosive()) {
    if (spread != 0 && m_pField != nullptr) {
      for (const Neighbour& n : kNeighbours) {
        CBrick* b = m_pField->GetBrick(m_nFX + n.dc, m_nFY + n.dr);
        // Only neighbours without a countdown (negative time) start one of 250 units, carrying the
        // direction away from this brick; running countdowns are kept, so a chain reaction never
        // restarts a timer.
        if (b != nullptr && b->m_nMustDieTime < 0) b->StartDying(250, n.angle);
      }
    }
    m_pState = nullptr;
    m_nMustDieTime = 0;
    force = true;
  } else if (advance != 0) {
    m_pState = m_pState->catalog != nullptr ? m_pState->catalog->Successor(m_pState) : m_pState->next;
  } else {
    // Neither advance nor destroy, as in a through ball's hit: the brick is removed without
    // spreading.
    m_pState = nullptr;
    m_nMustDieTime = 0;
  }
  CCaromixManager* manager = m_pField != nullptr ? m_pField->GetManager() : nullptr;
  // Score only on a change: 5 for wearing a brick down, 7 for breaking it with a ball, 4 for
  // breaking it otherwise; an indestructible brick stays the same and scores nothing.
  if (m_pState != old && manager != nullptr) manager->AddScore(m_pState != nullptr ? 5 : (byBall != 0 ? 7 : 4));
  if (m_pState != nullptr) {
    PlayPoolSound(65605);
    return kStands;
  }
  if (manager != nullptr) {
    // A ball's break releases the item in CBall::Step; other breaks throw it from offset (960,
    // 512) in the brick along the dying angle at speed 200.
    if (m_nItemID >= 0 && byBall == 0) {
      const int a = NormalizeAngle(m_nMustDieAngle);
      manager->AddItem(m_nItemID, m_nX + 960, m_nY + 512, (DirSin(a) * 200) >> 6, -((DirCos(a) * 200) >> 6));
    }
    manager->AddBrickDebris(m_nFX, m_nFY, force);
  }
  PlayPoolSound(force ? 65603 : 65601);
  return m_nItemID >= 0 ? kBrokeWithItem : kBroke;
}

void CBrick::Tick() {
  if (m_pState == nullptr) return;
  // Counts down without going below 0; at 0 the brick is destroyed in the same tick and an
  // explosive one spreads. A negative time, no countdown, is left alone.
  if (m_nMustDieTime > 0) m_nMustDieTime = m_nMustDieTime > kTickTime ? m_nMustDieTime - kTickTime : 0;
  if (m_nMustDieTime == 0) Hit(0, 1, IsExplosive() ? 1 : 0, 0);
}

void CBrick::StartDying(int time, int angle) {
  // Only a living brick without a countdown starts one; a negative time is refused.
  if (m_pState == nullptr || m_nMustDieTime >= 0 || time < 0) return;
  m_nMustDieTime = time;
  m_nMustDieAngle = angle;
}

bool CBrick::IsSideOpen(int side) const {
  if (m_pState == nullptr || m_pField == nullptr) return false;
  auto emptyAt = [this](int c, int r) { return m_pField->GetBrick(c, r) == nullptr; };
  switch (side) {
    // Field edges count as closed, except the bottom row's lower side, which is always open.
    case 0: return m_nFY != 0 && emptyAt(m_nFX, m_nFY - 1);
    case 1: return m_nFX != CBrickField::kColumns - 1 && emptyAt(m_nFX + 1, m_nFY);
    case 2: return m_nFY == CBrickField::kRows - 1 || emptyAt(m_nFX, m_nFY + 1);
    case 3: return m_nFX != 0 && emptyAt(m_nFX - 1, m_nFY);
    default: return false;
  }
}

void CBrick::Draw(plat::Surface& target) const {
  if (!IsVisible() || m_pField == nullptr || m_pField->GetSprites() == nullptr) return;
  // A state read from a saved game may name a sprite that does not exist.
  CGameSpriteEntry* e = m_pField->GetSprites()->Find(static_cast<uint32_t>(m_pState->spriteId));
  DrawGameSprite(e, target, m_nX >> 6, (m_nY + kDrawOffsetY) >> 6, plat::kBlitKeySrc);
}

// --- CBrickField -------------------------------------------------------------------

CBrickField::CBrickField() {
  // Matched after upper-casing in TypeOf; '.' maps to type 12, the invisible state.
  const char16_t chars[] = u"B^:*$WGLPR#Y.";
  const int types[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  for (int i = 0; i < 13; ++i) m_charMap[chars[i]] = types[i];
  for (int c = 0; c < kColumns; ++c) {
    for (int r = 0; r < kRows; ++r) {
      // Cells are column-major, cell (c, r) at c * kRows + r as every index here uses; each cell
      // keeps its grid and unit position for good.
      CBrick& b = m_cells[static_cast<size_t>(c * kRows + r)];
      b.m_nFX = c;
      b.m_nFY = r;
      b.m_nX = c * kCellWidth;
      b.m_nY = r * kCellHeight;
      b.m_pField = this;
    }
  }
}

void CBrickField::SetCatalogs(CGameSprites* sprites, CBrickTypeCatalog* types) {
  m_pSprites = sprites;
  m_pTypes = types;
}

int CBrickField::TypeOf(char16_t c) const {
  auto it = m_charMap.find(plat::WideToUpperAscii(c));
  return it != m_charMap.end() ? it->second : -1;
}

CBrick* CBrickField::GetCell(int column, int row) {
  // Out-of-range coordinates give null, so neighbour lookups at the edges need no checks of their
  // own.
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return nullptr;
  return &m_cells[static_cast<size_t>(column * kRows + row)];
}

CBrick* CBrickField::GetBrick(int column, int row) {
  CBrick* b = GetCell(column, row);
  return b != nullptr && b->IsLiving() ? b : nullptr;
}

int CBrickField::ParseLevel(int n) {
  SeedRandom();
  if (n < 1) return 0;
  // Levels count from 1: level 3 starts at 2 * kLevelTextLength. A level past the text's end
  // returns 0 and leaves the field as it was.
  const size_t start = static_cast<size_t>(n - 1) * kLevelTextLength;
  if (g_sLevelText.size() < start + kLevelTextLength) return 0;
  ParseLevelText(g_sLevelText.substr(start, kLevelTextLength));
  for (CBrick& b : m_cells)
    if (b.IsLiving()) b.m_nItemID = RandomItem();
  return 1;
}

void CBrickField::ParseLevelText(const std::u16string& text) {
  if (m_pTypes == nullptr) return;
  const std::u16string level = text.substr(0, kLevelTextLength);
  size_t p = 0;
  for (int row = 0; row < kRows; ++row) {
    const size_t cr = level.find(u'\r', p);
    // Each row ends in '\r' plus one more character, skipped by p = cr + 2; a block with fewer row
    // ends leaves the lower rows unparsed.
    if (cr == std::u16string::npos) break;
    // Characters past kColumns are ignored, and an unknown character leaves its cell as it was.
    const size_t length = std::min<size_t>(cr - p, kColumns);
    for (size_t j = 0; j < length; ++j) {
      const int type = TypeOf(level[p + j]);
      if (type >= 0) m_cells[static_cast<size_t>(j) * kRows + row].m_pState = m_pTypes->GetType(type);
    }
    p = cr + 2;
    if (p > level.size()) break;
  }
}

int CBrickField::RandomItem() {
  // For Random() in 0..32767 this picks one of 20 item kinds, kept only when its probability
  // reaches a second roll over 0..1500: a probability of 150 keeps it about one time in ten.
  const int a = Random() * 20 / 32768;
  const int p = ItemProbability(a);
  return (p != 0 && p >= Random() * 1500 / 32767) ? a : -1;
}

void CBrickField::Tick() {
  for (CBrick& b : m_cells) b.Tick();
  // Ticked first so bricks that died this tick are left out of the cleared check.
  UpdateCleared();
}

void CBrickField::Draw(plat::Surface& target) const {
  for (const CBrick& b : m_cells)
    if (b.IsLiving()) b.Draw(target);
}

void CBrickField::UpdateCleared() {
  // Cleared once only indestructible bricks remain living, which includes an empty field.
  m_bCleared = true;
  for (const CBrick& b : m_cells)
    if (b.IsLiving() && !b.IsIndestructible()) m_bCleared = false;
}

int CBrickField::LivingCount() const {
  int n = 0;
  for (const CBrick& b : m_cells) n += b.IsLiving() ? 1 : 0;
  return n;
}

void CBrickField::TurnIndestructible(int type) {
  if (m_pTypes != nullptr) {
    for (CBrick& b : m_cells)
      if (b.IsIndestructible()) b.m_pState = m_pTypes->GetType(type);
  }
  UpdateCleared();
}

void CBrickField::DropBricks() {
  // Bottom-up, each empty cell takes the brick above it, so a column's bricks above a gap slide
  // down one row per call. Cell positions stay; state, item, countdown and mark move.
  for (int row = kRows - 1; row >= 1; --row) {
    for (int c = 0; c < kColumns; ++c) {
      CBrick& below = m_cells[static_cast<size_t>(c * kRows + row)];
      CBrick& above = m_cells[static_cast<size_t>(c * kRows + row - 1)];
      if (below.IsLiving()) continue;
      below.m_pState = above.m_pState;
      below.m_nItemID = above.m_nItemID;
      below.m_nMustDieTime = above.m_nMustDieTime;
      below.m_nMustDieAngle = above.m_nMustDieAngle;
      below.m_bIsOriginal = above.m_bIsOriginal;
      above.m_pState = nullptr;
    }
  }
  UpdateCleared();
}

void CBrickField::Zap() {
  for (CBrick& b : m_cells) {
    // A chain is short; the bound only guards against a chain that loops.
    for (int guard = 0; b.m_pState != nullptr && guard < 64; ++guard) {
      const CBrickTypeCatalog* c = b.m_pState->catalog;
      if (c != nullptr && b.m_pState == c->Indestructible())
        b.m_pState = c->GetType(4);
      else if (b.m_pState->next != nullptr)
        b.m_pState = b.m_pState->next;
      else
        break;
    }
  }
  UpdateCleared();
}

void CBrickField::SetOffExplosives() {
  for (CBrick& b : m_cells)
    if (b.IsExplosive()) b.Hit(0, 1, 1, 0);
  UpdateCleared();
}

void CBrickField::ExpandExplosives() {
  for (CBrick& b : m_cells)
    if (b.IsExplosive()) b.m_bIsOriginal = 1;
  const int dirs[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  for (CBrick& b : m_cells) {
    if (!b.IsExplosive() || b.m_bIsOriginal == 0) continue;
    for (const auto& d : dirs)
      if (CBrick* n = GetBrick(b.m_nFX + d[0], b.m_nFY + d[1])) n->m_pState = b.m_pState;
  }
}

namespace {

std::string BrickSection(int c, int r) {
  char name[48];
  // Named after the cell's column and row; a brick's states are numbered from 1 after this name.
  std::snprintf(name, sizeof name, "brick_%d_%d", c, r);
  return name;
}

std::string StateSection(int c, int r, int k) {
  char name[64];
  std::snprintf(name, sizeof name, "brick_%d_%d_state_%d", c, r, k);
  return name;
}

}  // namespace

int CBrickField::Save(CInoFile& store, int document) const {
  // Returns -1 as soon as a section cannot be added; sections written before stay in the store.
  if (store.AddSection(document, "bricks_field", CInoFile::kSectionRoom) < 0) return -1;
  for (const CBrick& b : m_cells) {
    if (!b.IsLiving()) continue;
    const int index = store.AddSection(document, BrickSection(b.m_nFX, b.m_nFY).c_str(), CInoFile::kSectionRoom);
    CInoSection* s = store.GetSection(index);
    if (s == nullptr) return -1;
    s->SetInt("m_nFX", b.m_nFX);
    s->SetInt("m_nFY", b.m_nFY);
    s->SetInt("m_nX", b.m_nX);
    s->SetInt("m_nY", b.m_nY);
    s->SetInt("m_nItemID", b.m_nItemID);
    s->SetInt("m_nMustDieTime", b.m_nMustDieTime);
    s->SetInt("m_nMustDieAngle", b.m_nMustDieAngle);
    s->SetInt("m_bIsOriginal", b.m_bIsOriginal);
    const CBrickState* state = b.m_pState;
    // Writes the remaining chain by next links, the current state as state 1, ending at null or
    // after the indestructible state.
    for (int k = 1; state != nullptr; ++k) {
      CInoSection* ss = store.GetSection(store.AddSection(document, StateSection(b.m_nFX, b.m_nFY, k).c_str(), 64));
      if (ss == nullptr) return -1;
      ss->SetInt("m_nListID", state->spriteId);
      if (m_pTypes != nullptr && state == m_pTypes->Indestructible()) break;
      state = state->next;
    }
  }
  return 0;
}

void CBrickField::Empty() {
  for (CBrick& b : m_cells) {
    // -1 means no item and no countdown. Loaded states are freed only after every brick has
    // dropped its pointer.
    b.m_pState = nullptr;
    b.m_nItemID = -1;
    b.m_nMustDieTime = -1;
    b.m_nMustDieAngle = 0;
    b.m_bIsOriginal = 0;
  }
  m_loadedStates.clear();
}

void CBrickField::Load(const CInoFile& store) {
  Empty();
  for (int c = 0; c < kColumns; ++c) {
    for (int r = 0; r < kRows; ++r) {
      const CInoSection* s = store.FindSection(BrickSection(c, r).c_str());
      if (s == nullptr) continue;
      // The position is the cell's own: the saved position keys are not
      // trusted.
      CBrick& b = m_cells[static_cast<size_t>(c * kRows + r)];
      b.m_nItemID = s->GetInt("m_nItemID", 0);
      b.m_nMustDieTime = s->GetInt("m_nMustDieTime", 0);
      b.m_nMustDieAngle = s->GetInt("m_nMustDieAngle", 0);
      b.m_bIsOriginal = s->GetInt("m_bIsOriginal", 0);
      CBrickState* last = nullptr;
      for (int k = 1;; ++k) {
        const CInoSection* ss = store.FindSection(StateSection(c, r, k).c_str());
        if (ss == nullptr) break;
        const int id = ss->GetInt("m_nListID", 0);
        const CBrickState* state = nullptr;
        // Ids of the three shared states map back to those states; any other id becomes a new
        // state owned by the field, linked after the previous one.
        if (m_pTypes != nullptr && id == 30018) state = m_pTypes->Indestructible();
        else if (m_pTypes != nullptr && id == 30007) state = m_pTypes->Explosive();
        else if (m_pTypes != nullptr && id == -1) state = m_pTypes->Invisible();
        CBrickState* own = nullptr;
        if (state == nullptr) {
          m_loadedStates.push_back(std::make_unique<CBrickState>());
          own = m_loadedStates.back().get();
          own->catalog = m_pTypes;
          own->spriteId = id;
          state = own;
        }
        if (last != nullptr) last->next = state;
        else b.m_pState = state;
        // A shared state goes on by its own successor and is never changed.
        if (own == nullptr) break;
        last = own;
      }
    }
  }
  UpdateCleared();
}

// --- CLevel ------------------------------------------------------------------------

CLevel::CLevel(CGameSprites* sprites, CBrickTypeCatalog* types) : m_pSprites(sprites), m_pTypes(types) {
  m_field.SetCatalogs(sprites, types);
}

int CLevel::LoadLevel(int n) {
  m_field.SetCatalogs(m_pSprites, m_pTypes);
  return m_field.ParseLevel(n);
}

int CLevel::LoadSaved(const CInoFile& store) {
  // Without both catalogs the field is left as it was and ZE_FAIL is returned.
  if (m_pSprites == nullptr || m_pTypes == nullptr) return ZE_FAIL;
  m_field.SetCatalogs(m_pSprites, m_pTypes);
  m_field.Load(store);
  return 0;
}
