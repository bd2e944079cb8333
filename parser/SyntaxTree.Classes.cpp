#include "SyntaxTree.Classes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>

#include <sys/mman.h>

namespace {
// The unit named by this unit's failed consistency checks.
constexpr const char* SyntaxTreeClassesUnit = "SyntaxTree.Classes";
}  // namespace

// ---- Node memory ----------------------------------------------------------------

// An arena: blocks of memory from which nodes are cut in order, never
// reused one by one. It counts the nodes it handed out and not yet got
// back, plus one for the scope that makes nodes from it; at zero it frees
// its blocks. Only the scope's thread cuts nodes, but nodes may be freed
// on any thread, hence the atomic count. So that cutting a node takes no
// atomic step, the count starts with a bias larger than any number of
// nodes: the scope's thread counts its cuts apart, and the scope's end
// takes off the bias less those cuts. Until then no release can bring the
// count to zero.
//
// It also knows when one subtree holds all its nodes, so that freeing that
// subtree can give the blocks back without visiting the nodes: Attached
// counts its nodes that are children of its own nodes, Foreign the
// children of its nodes that are not its own. When all its nodes but one
// are such children, every other one lies below that one. A node that
// took memory of the heap is listed in Owners (by the scope's thread) so
// that its destructor still runs; where that cannot be (on another thread,
// after the scope, for a node of a class it does not know) the arena is
// marked Visited: its subtrees are then always freed node by node.
struct TSyntaxNodeArena {
  struct TBlock {
    TBlock* Next;
    size_t Size;
  };
  using TFileName = TArenaFileName;

  // More nodes than fit in memory: each takes more than 4 bytes.
  static constexpr size_t CutBias = size_t(1) << 62;
  std::atomic<size_t> Live{1 + CutBias};
  size_t CutByScope = 0;  // by the scope's thread, under CutBias, less those it freed since
  // Attached is the sum of these two (modulo 2^64): the count kept by the
  // scope's thread while it cuts from the arena, and the one kept by every
  // other thread, or by that one later.
  size_t AttachedByScope = 0;
  std::atomic<size_t> Attached{0};
  std::atomic<size_t> Foreign{0};
  std::atomic<bool> Visited{false};
  std::atomic<bool> ScopeAlive{true};
  TBlock* Blocks = nullptr;
  size_t HeldBytes = 0;  // of all its blocks
  char* Cursor = nullptr;
  char* Limit = nullptr;
  TFileName* FileNames = nullptr;  // the latest found first
  size_t FileNameCount = 0;
  // Short texts it holds, by a hash of their characters: the latest of each
  // hash, which an equal text shares (a tree's names and numbers repeat).
  struct TTextSlot {
    const char16_t* Data;
    uint32_t Size;
  };
  static constexpr int TextSlotBits = 9;
  static constexpr size_t MaxSharedText = 32;
  TTextSlot Texts[size_t(1) << TextSlotBits] = {};
  std::vector<TSyntaxNode*> Owners;
};

namespace {

// Every node on the heap is preceded by the arena it came from (null: the
// ordinary heap) and whether it is gone (its memory stays until the
// arena's does), in one word: the arena's address, gone in its lowest bit.
struct TNodeHeader {
  uintptr_t Word;
  TSyntaxNodeArena* Arena() const { return reinterpret_cast<TSyntaxNodeArena*>(Word & ~uintptr_t(1)); }
  bool Gone() const { return (Word & 1) != 0; }
  void SetGone() { Word |= 1; }
};
constexpr size_t NodeHeaderSize = sizeof(TNodeHeader);  // as TSyntaxNode::HeaderArena reads it
static_assert(alignof(TSyntaxNodeArena) > 1);
// Every piece cut from an arena is a whole number of steps of the
// alignment of this unit's node classes.
constexpr size_t PieceAlign = alignof(TSyntaxNode);
static_assert(PieceAlign >= NodeHeaderSize && PieceAlign % NodeHeaderSize == 0);
constexpr size_t Aligned(size_t size) { return (size + PieceAlign - 1) / PieceAlign * PieceAlign; }
// A node of a class made elsewhere lies where ::operator new would put it.
constexpr size_t NewNodeAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
static_assert(NewNodeAlign >= NodeHeaderSize && NewNodeAlign % PieceAlign == 0);
TNodeHeader& HeaderOf(const void* node) {
  return *reinterpret_cast<TNodeHeader*>(const_cast<char*>(static_cast<const char*>(node)) - NodeHeaderSize);
}
// Blocks grow from the smallest size, so that a small tree takes little,
// to the largest, which is one huge page where the system has them: a large
// tree is mapped in a few faults instead of one per page. A new block is
// about a quarter of what the arena holds, so that the unused end of its
// last block is a small part of a tree's memory.
constexpr size_t SmallestBlock = size_t(64) << 10;
constexpr size_t LargestBlock = size_t(2) << 20;
// Larger nodes (only classes derived elsewhere could be) go to the heap.
constexpr size_t ArenaLargestNode = SmallestBlock / 16;
// The largest piece of memory for what a node holds (a text, a list) cut
// from an arena; larger ones come from the heap. Any piece fits a new block.
constexpr size_t ArenaLargestPiece = SmallestBlock / 4;

thread_local TSyntaxNodeArena* CurrentArena = nullptr;

void* NewBlock(size_t size) {
  void* block = size == LargestBlock ? std::aligned_alloc(LargestBlock, size) : std::malloc(size);
  if (!block) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  if (size == LargestBlock) madvise(block, size, MADV_HUGEPAGE);
#endif
  return block;
}

// Freed blocks kept for the next arenas, so that trees built one after
// another reuse memory that is already mapped and likely still in the
// caches (a fresh page costs a fault and the clearing of the page), up to a
// bound: a few of each smaller size, which every arena takes first, and
// more of the largest. Past the first few largest ones, a kept block's pages
// are left to the system to take back when it needs them (MADV_FREE);
// until it does, they are reused as they are. Blocks of other sizes (those
// cut for one large piece) go back to the heap.
class TBlockCache {
 public:
  void* Take(size_t size) {
    if (const size_t k = SizeClass(size); k < Classes) {
      std::lock_guard lock(FMutex);
      if (FCount[k] > 0) return Slots(k)[--FCount[k]];
    }
    return NewBlock(size);
  }
  // Hands every cached block back; the cache stays usable.
  void FreeAll() {
    std::lock_guard lock(FMutex);
    for (size_t k = 0; k < Classes; ++k)
      while (FCount[k] > 0) std::free(Slots(k)[--FCount[k]]);
  }
  void Give(void* block, size_t size) {
    const size_t k = SizeClass(size);
    if (k < Classes) {
      std::unique_lock lock(FMutex);
      if (FCount[k] < HotBlocks(k)) {
        Slots(k)[FCount[k]++] = block;
        return;
      }
      if (k == Largest && FCount[k] < MaxBlocks) {
        // Advised before it is kept: once kept, another thread may take it.
        lock.unlock();
#ifdef MADV_FREE
        madvise(block, size, MADV_FREE);  // the block is page-aligned
#endif
        lock.lock();
        if (FCount[k] < MaxBlocks) {
          Slots(k)[FCount[k]++] = block;
          return;
        }
      }
    }
    std::free(block);
  }

 private:
  // Block sizes double from the smallest to the largest.
  static constexpr size_t Classes = std::countr_zero(LargestBlock / SmallestBlock) + 1;
  static constexpr size_t Largest = Classes - 1;
  static constexpr size_t SmallHotBlocks = 8;  // of each smaller size: about 16 MiB in all
  static constexpr size_t LargeHotBlocks = 8;  // 16 MiB kept as they are
  static constexpr size_t MaxBlocks = 256;     // 512 MiB
  static_assert(SmallestBlock << Largest == LargestBlock);
  static constexpr size_t HotBlocks(size_t k) { return k == Largest ? LargeHotBlocks : SmallHotBlocks; }
  // The class of a block of Size bytes; Classes for a size of none.
  static size_t SizeClass(size_t size) {
    if (size < SmallestBlock || size > LargestBlock || !std::has_single_bit(size)) return Classes;
    return static_cast<size_t>(std::countr_zero(size / SmallestBlock));
  }
  void** Slots(size_t k) { return k == Largest ? FLarge : FSmall[k]; }

  std::mutex FMutex;
  void* FSmall[Largest][SmallHotBlocks] = {};
  void* FLarge[MaxBlocks] = {};
  size_t FCount[Classes] = {};
};

// The cache is never destroyed, as nodes may die after the exit handlers
// (it is trivially destructible and constant-initialised); its blocks are
// handed back when the program ends or the library holding it is unloaded.
TBlockCache gBlockCache;
static_assert(std::is_trivially_destructible_v<TBlockCache>);
struct TBlockCacheRelease {
  ~TBlockCacheRelease() { gBlockCache.FreeAll(); }
} gBlockCacheRelease;

TBlockCache& BlockCache() { return gBlockCache; }

// Copies a text of at least one character; short ones, most names and
// numbers, without a call.
inline void CopyCharacters(char16_t* target, std::u16string_view text) {
  auto* to = reinterpret_cast<char*>(target);
  const auto* from = reinterpret_cast<const char*>(text.data());
  const size_t bytes = text.size() * sizeof(char16_t);
  if (bytes > 16) {
    std::memcpy(to, from, bytes);
  } else if (bytes >= 8) {  // two copies of 8 that may overlap
    std::memcpy(to, from, 8);
    std::memcpy(to + bytes - 8, from + bytes - 8, 8);
  } else if (bytes >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + bytes - 4, from + bytes - 4, 4);
  } else {
    std::memcpy(to, from, 2);
  }
}

// Count nodes of the arena are gone. The thread that cuts from the arena
// counts them apart with its cuts while the scope lasts (the count cannot
// reach zero before the scope's end).
void Release(TSyntaxNodeArena* arena, size_t count = 1) {
  if (arena == CurrentArena) {
    arena->CutByScope -= count;
    return;
  }
  if (arena->Live.fetch_sub(count, std::memory_order_acq_rel) != count) return;
  for (auto* name = arena->FileNames; name; name = name->Next) name->Name.~TSharedFileName();
  for (auto* block = arena->Blocks; block;) {
    auto* next = block->Next;
    BlockCache().Give(block, block->Size);
    block = next;
  }
  delete arena;
}

// CutMemory when the current block has no room left.
[[gnu::noinline]] void* CutMemoryFromNewBlock(TSyntaxNodeArena& arena, size_t size) {
  size_t blockSize = SmallestBlock;
  while (blockSize < LargestBlock && blockSize * 4 <= arena.HeldBytes) blockSize *= 2;
  // A piece larger than the block gets a block of its own size.
  if (size > blockSize - sizeof(TSyntaxNodeArena::TBlock))
    blockSize = Aligned(size + sizeof(TSyntaxNodeArena::TBlock));
  auto* block = static_cast<TSyntaxNodeArena::TBlock*>(BlockCache().Take(blockSize));
  block->Next = arena.Blocks;
  block->Size = blockSize;
  arena.Blocks = block;
  arena.HeldBytes += blockSize;
  arena.Cursor = reinterpret_cast<char*>(block) + sizeof(TSyntaxNodeArena::TBlock) + size;
  arena.Limit = reinterpret_cast<char*>(block) + blockSize;
  return reinterpret_cast<char*>(block) + sizeof(TSyntaxNodeArena::TBlock);
}

// Size bytes of the arena, counted as no node.
inline void* CutMemory(TSyntaxNodeArena& arena, size_t size) {
  if (size_t(arena.Limit - arena.Cursor) < size) [[unlikely]]
    return CutMemoryFromNewBlock(arena, size);
  void* p = arena.Cursor;
  arena.Cursor += size;
  return p;
}

// The first and the last 8 of Bytes bytes at From (4 when there are fewer,
// or the first 2 and none), which for at most 16 bytes make up all of them.
struct TEdgeBytes {
  uint64_t First = 0, Last = 0;
  TEdgeBytes(const void* from, size_t bytes) {
    const auto* at = static_cast<const char*>(from);
    if (bytes >= 8) {
      std::memcpy(&First, at, 8);
      std::memcpy(&Last, at + bytes - 8, 8);
    } else if (bytes >= 4) {
      std::memcpy(&First, at, 4);
      std::memcpy(&Last, at + bytes - 4, 4);
    } else {
      std::memcpy(&First, at, 2);
    }
  }
  bool operator==(const TEdgeBytes&) const = default;
};

// ArenaCharacters for a text the arena holds no equal of in Slot (null for
// a long text).
[[gnu::noinline]] const char16_t* NewArenaCharacters(TSyntaxNodeArena& arena, std::u16string_view text,
                                                     TSyntaxNodeArena::TTextSlot* slot) {
  auto* data = static_cast<char16_t*>(CutMemory(arena, Aligned(text.size() * sizeof(char16_t))));
  CopyCharacters(data, text);
  if (slot) *slot = {data, static_cast<uint32_t>(text.size())};
  return data;
}

// The characters of a text (of at least one character and at most
// ArenaLargestPiece bytes) in the arena: those of an equal short text it
// holds already, else a new copy. Texts in an arena are never freed one by
// one, so that nodes can share them.
[[gnu::always_inline]] inline const char16_t* ArenaCharacters(TSyntaxNodeArena& arena, std::u16string_view text) {
  if (text.size() > TSyntaxNodeArena::MaxSharedText) return NewArenaCharacters(arena, text, nullptr);
  // The hash of the edges and the size: cheap, and texts that differ only
  // inside share a slot.
  const size_t bytes = text.size() * sizeof(char16_t);
  const TEdgeBytes edges(text.data(), bytes);
  const uint64_t hash = ((edges.First * 0x9E3779B97F4A7C15u) ^ (edges.Last + bytes)) * 0xC2B2AE3D27D4EB4Fu;
  TSyntaxNodeArena::TTextSlot* slot = &arena.Texts[hash >> (64 - TSyntaxNodeArena::TextSlotBits)];
  if (slot->Size == text.size() && (bytes <= 16 ? TEdgeBytes(slot->Data, bytes) == edges
                                                 : std::memcmp(slot->Data, text.data(), bytes) == 0))
    return slot->Data;
  return NewArenaCharacters(arena, text, slot);
}

}  // namespace

void* TakeListMemory(TSyntaxNodeArena* arena, size_t bytes, bool& onHeap) {
  onHeap = !arena || bytes > ArenaLargestPiece;
  if (onHeap) return ::operator new(bytes);
  return CutMemory(*arena, Aligned(bytes));
}

namespace {

// The memory of a node of the arena.
void* Cut(TSyntaxNodeArena& arena, size_t size) {
  void* p = CutMemory(arena, size);
  ++arena.CutByScope;
  return p;
}

// The arena's reference to Name, made on first use; null once the arena
// holds as many names as it keeps (the node then counts its own).
const TSharedFileName* ArenaFileName(TSyntaxNodeArena& arena, const TSharedFileName& name) {
  constexpr size_t MaxFileNames = 256;
  TSyntaxNodeArena::TFileName* previous = nullptr;
  for (auto* entry = arena.FileNames; entry; previous = entry, entry = entry->Next) {
    if (entry->Name != name) continue;
    if (previous) {  // to the front: a file's nodes come in runs
      previous->Next = entry->Next;
      entry->Next = arena.FileNames;
      arena.FileNames = entry;
    }
    return &entry->Name;
  }
  if (arena.FileNameCount == MaxFileNames) return nullptr;
  constexpr size_t bytes = Aligned(sizeof(TSyntaxNodeArena::TFileName));
  arena.FileNames = new (CutMemory(arena, bytes)) TSyntaxNodeArena::TFileName{name, arena.FileNames, &arena};
  ++arena.FileNameCount;
  return &arena.FileNames->Name;
}

// The classes whose nodes hold nothing beyond what their flags tell; a node
// of another class keeps its arena from being freed without visits. The
// commonest first: the search stops at the class found.
const std::type_info* const KnownNodeClasses[] = {&typeid(TSyntaxNode), &typeid(TValuedSyntaxNode),
                                                  &typeid(TCompoundSyntaxNode), &typeid(TCommentNode)};
bool IsKnownNodeClass(const TSyntaxNode& node) {
  const std::type_info* type = &typeid(node);
  for (const std::type_info* known : KnownNodeClasses)
    if (type == known) return true;
  return false;
}

}  // namespace

TSyntaxNodeArenaScope::TSyntaxNodeArenaScope(bool useArena)
    : FPrevious(CurrentArena), FArena(useArena ? new TSyntaxNodeArena : nullptr) {
  CurrentArena = FArena;
}

void TSyntaxNodeArenaScope::FreeCachedMemory() { BlockCache().FreeAll(); }

namespace {

// The end of the scope that cut from Arena (not the current one any more).
void EndCutting(TSyntaxNodeArena& arena) {
  // The count becomes the true one (at least this scope's one stays), and
  // only then is the end of the scope seen.
  arena.Live.fetch_sub(TSyntaxNodeArena::CutBias - arena.CutByScope, std::memory_order_acq_rel);
  arena.ScopeAlive.store(false, std::memory_order_release);
  Release(&arena);
}

}  // namespace

TSyntaxNodeArenaScope::~TSyntaxNodeArenaScope() {
  CurrentArena = FPrevious;
  if (FArena) EndCutting(*FArena);
}

// The holder's arena counts as a scope's that is cut from only under a
// TUse: the cuts and releases counted apart there are as the scope's
// thread counts them, and the holder's end is the scope's end.
TSyntaxNodeArenaHolder::TSyntaxNodeArenaHolder() : FArena(new TSyntaxNodeArena) {}

TSyntaxNodeArenaHolder::~TSyntaxNodeArenaHolder() { EndCutting(*FArena); }

TSyntaxNodeArenaHolder::TUse::TUse(TSyntaxNodeArenaHolder& holder) : FPrevious(CurrentArena) {
  CurrentArena = holder.FArena;
}

TSyntaxNodeArenaHolder::TUse::~TUse() { CurrentArena = FPrevious; }

namespace {

// The memory of a new node, as TSyntaxNode's operator new gives it, from
// Arena (the current one) when it is not null and the node is small enough;
// says in Arena whether it came from there.
[[gnu::always_inline]] inline void* NewNodeMemory(size_t size, TSyntaxNodeArena*& arena) {
  // The node at a step of NewNodeAlign, its header right before it.
  char* node;
  if (arena && size + NewNodeAlign <= ArenaLargestNode) {
    node = static_cast<char*>(Cut(*arena, Aligned(size + NewNodeAlign))) + NodeHeaderSize;
    node += (NewNodeAlign - reinterpret_cast<uintptr_t>(node) % NewNodeAlign) % NewNodeAlign;
  } else {
    arena = nullptr;
    node = static_cast<char*>(::operator new(size + NewNodeAlign)) + NewNodeAlign;
  }
  HeaderOf(node) = {reinterpret_cast<uintptr_t>(arena)};
  return node;
}

}  // namespace

void* TSyntaxNode::operator new(size_t size) {
  TSyntaxNodeArena* arena = CurrentArena;
  void* node = NewNodeMemory(size, arena);
  SyntaxNodeJustCut = arena ? node : nullptr;
  return node;
}

void TSyntaxNode::operator delete(void* p) noexcept {
  if (!p) return;
  TNodeHeader& header = HeaderOf(p);
  if (TSyntaxNodeArena* arena = header.Arena()) {
    header.SetGone();
    Release(arena);  // no atomic step for the arena this thread cuts from (see there)
  } else {
    ::operator delete(static_cast<char*>(p) - NewNodeAlign);
  }
}

// ---- TSyntaxNode -------------------------------------------------------------

// Trees are mostly these: keep them small (on a 64-bit system).
static_assert(sizeof(void*) != 8 || (sizeof(TSyntaxNode) <= 80 && sizeof(TValuedSyntaxNode) <= 88));

TSyntaxNode::~TSyntaxNode() {
  if (!FChildNodes.empty()) DestroyChildren();
  if (FHeapTexts)
    for (auto& entry : FAttributes) FreeText(entry.second);
  if (FNameCounted) delete FName;
}

inline TSyntaxNodeArena* TSyntaxNode::Arena() const { return FInArena ? HeaderOf(this).Arena() : nullptr; }

inline TSyntaxNodeArena* TSyntaxNode::ArenaBeingCut() const {
  TSyntaxNodeArena* arena = CurrentArena;
  return arena && FInArena && HeaderOf(this).Arena() == arena ? arena : nullptr;
}

void TSyntaxNode::NoteHeapMemoryInArena() noexcept {
  TSyntaxNodeArena* arena = HeaderOf(this).Arena();
  if (arena == CurrentArena) {
    try {
      arena->Owners.push_back(this);
      return;
    } catch (...) {
    }
  }
  arena->Visited.store(true, std::memory_order_relaxed);
}

template <bool KnownClass>
inline void TSyntaxNode::NoteChildAdded(const TSyntaxNode& child, const TSyntaxNodeArena* current) {
  // A child of a node of no arena stays unattached for its own arena.
  if (!FInArena) return;
  // Most often: a node of the arena being cut joins another.
  TSyntaxNodeArena* arena = HeaderOf(this).Arena();
  if (child.FInArena && HeaderOf(&child).Arena() == arena && arena == current &&
      (KnownClass || IsKnownNodeClass(child))) {
    ++arena->AttachedByScope;
    return;
  }
  NoteChildAddedSlowly(child);
}

void TSyntaxNode::NoteChildAddedSlowly(const TSyntaxNode& child) {
  TSyntaxNodeArena* arena = HeaderOf(this).Arena();
  if (child.FInArena && HeaderOf(&child).Arena() == arena) {
    if (arena == CurrentArena)
      ++arena->AttachedByScope;
    else
      arena->Attached.fetch_add(1, std::memory_order_relaxed);
    if (!IsKnownNodeClass(child)) arena->Visited.store(true, std::memory_order_relaxed);
  } else {
    arena->Foreign.fetch_add(1, std::memory_order_relaxed);
  }
}

inline void TSyntaxNode::NoteChildrenRemoved(std::span<const TSyntaxNodePtr> children) noexcept {
  TSyntaxNodeArena* arena = Arena();
  if (!arena) return;
  // Counted for all of them, and the counts changed once.
  size_t attached = 0;
  for (const TSyntaxNodePtr& child : children)
    if (child->FInArena && HeaderOf(child.get()).Arena() == arena) ++attached;
  if (attached) {
    if (arena == CurrentArena)
      arena->AttachedByScope -= attached;
    else
      arena->Attached.fetch_sub(attached, std::memory_order_relaxed);
  }
  if (const size_t foreign = children.size() - attached)
    arena->Foreign.fetch_sub(foreign, std::memory_order_relaxed);
}

TSyntaxNodeArena* TSyntaxNode::ArenaOfThisThread() { return CurrentArena; }

const TArenaFileName* TSyntaxNode::ArenaFileNameFor(const TSharedFileName& fileName) {
  TSyntaxNodeArena* arena = CurrentArena;
  if (!arena || !fileName) return nullptr;
  const TSharedFileName* shared = ArenaFileName(*arena, fileName);
  return shared ? arena->FileNames : nullptr;  // found or made, it is first now
}

void TSyntaxNode::SetFileName(const TSharedFileName& fileName) {
  if (!fileName && !FNameCounted) {  // most often: a node of an unnamed text
    FName = nullptr;
    return;
  }
  // A node of the arena being cut takes the arena's reference.
  TSyntaxNodeArena* arena = ArenaBeingCut();
  if (arena && !FNameCounted && fileName) {
    if (const TSharedFileName* shared = ArenaFileName(*arena, fileName)) {
      FName = shared;
      return;
    }
  }
  if (!fileName) {
    if (FNameCounted) {
      delete FName;
      FNameCounted = false;
    }
    FName = nullptr;
  } else if (FNameCounted) {
    *const_cast<TSharedFileName*>(FName) = fileName;
  } else {
    FName = new TSharedFileName(fileName);
    FNameCounted = true;
    NoteHeapMemory();
  }
}

// Frees the memory of dead nodes, telling each arena once for a run of its
// nodes instead of once for every node; likewise for the children of an
// arena's nodes that leave it as they die.
class TNodeMemoryRelease {
 public:
  ~TNodeMemoryRelease() { Flush(); }
  // Child leaves Parent's children, both about to die.
  void Unlink(const TSyntaxNode& parent, const TSyntaxNode& child) {
    if (!parent.FInArena) return;
    TSyntaxNodeArena* arena = HeaderOf(&parent).Arena();
    if (!child.FInArena || HeaderOf(&child).Arena() != arena) {
      arena->Foreign.fetch_sub(1, std::memory_order_relaxed);
      return;
    }
    Switch(arena);
    ++FAttached;
  }
  void Free(void* node) {
    TNodeHeader& header = HeaderOf(node);
    TSyntaxNodeArena* arena = header.Arena();
    if (!arena) {
      ::operator delete(static_cast<char*>(node) - NewNodeAlign);
      return;
    }
    header.SetGone();
    Switch(arena);
    ++FCount;
  }

 private:
  void Switch(TSyntaxNodeArena* arena) {
    if (arena == FArena) return;
    Flush();
    FArena = arena;
  }
  void Flush() {
    if (FAttached) {
      if (FArena == CurrentArena)
        FArena->AttachedByScope -= FAttached;
      else
        FArena->Attached.fetch_sub(FAttached, std::memory_order_relaxed);
    }
    if (FCount) Release(FArena, FCount);
    FAttached = FCount = 0;
  }
  TSyntaxNodeArena* FArena = nullptr;
  size_t FCount = 0;
  size_t FAttached = 0;
};

bool TSyntaxNode::ReleaseWholeArena() noexcept {
  // All the arena's nodes lie below this one when every other is a child of
  // one of them (this one is no child: it is being destroyed), none has a
  // child from elsewhere, and each that holds memory of its own is listed.
  TSyntaxNodeArena* arena = Arena();
  if (!arena || arena->ScopeAlive.load(std::memory_order_acquire) || arena->Visited.load(std::memory_order_relaxed) ||
      arena->Foreign.load(std::memory_order_relaxed) != 0)
    return false;
  // The scope is over: its thread counts no more, and what it counted is seen.
  const size_t live = arena->Live.load(std::memory_order_acquire);
  if (live != arena->AttachedByScope + arena->Attached.load(std::memory_order_acquire) + 1) return false;
  // Children are let go without being destroyed: their memory goes with the
  // arena's, and only the listed nodes hold any other.
  const auto letChildrenGo = [](TChildList& children) {
    for (TSyntaxNodePtr& child : children) (void)child.release();
    children.clear();
  };
  for (TSyntaxNode* node : arena->Owners) {
    if (node == this || HeaderOf(node).Gone()) continue;
    letChildrenGo(node->FChildNodes);
    node->~TSyntaxNode();
    HeaderOf(node).SetGone();
  }
  letChildrenGo(FChildNodes);
  arena->Attached.store(0, std::memory_order_relaxed);
  Release(arena, live - 1);  // this node's own count goes with its memory
  return true;
}

void TSyntaxNode::DestroyChildren() noexcept {
  if (FInArena && ReleaseWholeArena()) return;
  // Take the subtree apart without recursion: a node with children waits in
  // `pending` and has its children taken out before it dies, so no
  // destructor runs into a subtree. Leaves, most of the nodes, go at once.
  std::vector<TSyntaxNode*> pending;
  TNodeMemoryRelease memory;
  const auto takeChildren = [&](TSyntaxNode& parent) {
    for (TSyntaxNodePtr& child : parent.FChildNodes) {
      TSyntaxNode* node = child.release();
      memory.Unlink(parent, *node);
      if (node->FChildNodes.empty()) {
        node->~TSyntaxNode();
        memory.Free(node);
      } else {
        pending.push_back(node);
      }
    }
    parent.FChildNodes.clear();
  };
  takeChildren(*this);
  while (!pending.empty()) {
    TSyntaxNode* node = pending.back();
    pending.pop_back();
    takeChildren(*node);
    node->~TSyntaxNode();
    memory.Free(node);
  }
}

TNodeText TSyntaxNode::MakeText(std::u16string_view text) { return MakeTextIn(ArenaBeingCut(), text); }

[[gnu::always_inline]] inline TNodeText TSyntaxNode::MakeTextIn(TSyntaxNodeArena* arena, std::u16string_view text) {
  if (text.empty()) return TNodeText();
  if (text.size() > TNodeText::MaxSize) throw std::length_error("a node text of 2 G characters or more");
  const auto size = static_cast<uint32_t>(text.size());
  // The arena's memory lives as long as its nodes, so the text may lie there
  // when this node does and the arena is being cut on this thread.
  if (arena && size * sizeof(char16_t) <= ArenaLargestPiece) return {ArenaCharacters(*arena, text), size, false};
  auto* data = new char16_t[size];
  CopyCharacters(data, text);
  if (!FHeapTexts) {
    FHeapTexts = true;
    NoteHeapMemory();
  }
  return {data, size, true};
}

void TSyntaxNode::CopyNodeTo(TSyntaxNode& target) const {
  target.FCol = FCol;
  target.FLine = FLine;
  target.SetFileName(SharedFileName());
  target.ClearAttributes();
  target.ReserveAttributes(FAttributes.size());
  for (const auto& [name, text] : FAttributes) target.PutAttribute(name, target.MakeText(text));
}

TSyntaxNodePtr TSyntaxNode::CloneNode() const {
  auto copy = std::make_unique<TSyntaxNode>(FTyp);
  CopyNodeTo(*copy);
  return copy;
}

TSyntaxNodePtr TCompoundSyntaxNode::CloneNode() const {
  auto copy = std::make_unique<TCompoundSyntaxNode>(Typ());
  CopyNodeTo(*copy);
  copy->FEndCol = FEndCol;
  copy->FEndLine = FEndLine;
  return copy;
}

TSyntaxNodePtr TValuedSyntaxNode::CloneNode() const {
  auto copy = std::make_unique<TValuedSyntaxNode>(Typ());
  CopyNodeTo(*copy);
  copy->SetValue(FValue);
  return copy;
}

TSyntaxNodePtr TCommentNode::CloneNode() const {
  auto copy = std::make_unique<TCommentNode>(Typ());
  CopyNodeTo(*copy);
  copy->SetText(FText);
  return copy;
}

TSyntaxNodePtr TSyntaxNode::Clone() const {
  TSyntaxNodePtr root = CloneNode();
  // Pairs of (source, copy) whose children are still to be copied.
  std::vector<std::pair<const TSyntaxNode*, TSyntaxNode*>> pending{{this, root.get()}};
  while (!pending.empty()) {
    auto [source, copy] = pending.back();
    pending.pop_back();
    copy->ReserveChildren(source->FChildNodes.size());
    for (const auto& child : source->FChildNodes) {
      TSyntaxNode* childCopy = copy->AddChild(child->CloneNode());
      if (child->HasChildren()) pending.emplace_back(child.get(), childCopy);
    }
  }
  return root;
}

void TSyntaxNode::AssignPositionFrom(const TSyntaxNode& node) {
  FCol = node.FCol;
  FLine = node.FLine;
  // The name the arena holds for a node of it serves every node of it: it
  // lives as long as the arena, and the arena as long as they do.
  if (FInArena && node.FInArena && !FNameCounted && !node.FNameCounted && HeaderArena() == node.HeaderArena()) {
    FName = node.FName;
    return;
  }
  SetFileName(node.SharedFileName());
}

template <bool KnownClass>
inline TSyntaxNode* TSyntaxNode::AdoptChild(TSyntaxNodePtr& node, const TSyntaxNodeArena* current) {
  TSyntaxNode* child = node.get();
  child->FParentNode = this;
  if (FChildNodes.push_back(std::move(node), [this] { return ArenaBeingCut(); })) NoteHeapMemory();
  NoteChildAdded<KnownClass>(*child, current);
  return child;
}

TSyntaxNode* TSyntaxNode::AddChild(TSyntaxNodePtr node) {
  if (!node) throw EAssertionFailed(SyntaxTreeClassesUnit);
  return AdoptChild<false>(node, CurrentArena);
}

// The constructors of these classes do not throw; the memory goes as the
// class's operator delete takes it.
template <typename T, TSyntaxNode::TNewText Text>
[[gnu::noinline]] T* TSyntaxNode::AddNewChildSlowly(TSyntaxNodeType typ, TAttributeName key, std::u16string_view text,
                                                    const TNewNodePlace& place) {
  static_assert(noexcept(T(typ, TCutNode::InArena)));
  TSyntaxNodeArena* const current = CurrentArena;
  TSyntaxNodeArena* arena = current;
  void* memory = NewNodeMemory(sizeof(T), arena);
  T* child = ::new (memory) T(typ, arena ? TCutNode::InArena : TCutNode::OnHeap);
  TSyntaxNodePtr node(child);
  child->FLine = place.Line;
  child->FCol = place.Col;
  child->SetFileName(place.ArenaName, *place.Name);
  if constexpr (Text == TNewText::Value) child->FValue = child->MakeTextIn(arena, text);
  if constexpr (Text == TNewText::Attribute) child->PutAttribute(key, child->MakeTextIn(arena, text));
  AdoptChild<true>(node, current);
  return child;
}

// The child is counted as attached (when it is: ListArena is this node's)
// only once it is in the list, which may fail to grow.
template <typename T>
[[gnu::noinline, gnu::flatten]] T* TSyntaxNode::AppendGrowing(T* child, TSyntaxNodeArena* listArena) {
  if (FChildNodes.PushGrowing(TSyntaxNodePtr(child), [listArena] { return listArena; })) NoteHeapMemory();
  if (listArena) ++listArena->AttachedByScope;
  return child;
}

// The new node in the place's arena, with room in its block for the node
// and its text: the node is cut and placed on a short path. This node
// lies in that arena or in none (a scratch node of the builder); a list
// that grows takes its memory where this node's would.
template <typename T, TSyntaxNode::TNewText Text>
[[gnu::always_inline]] inline T* TSyntaxNode::AddNewChildQuickly(TSyntaxNodeType typ, TAttributeName key,
                                                                 std::u16string_view text,
                                                                 const TNewNodePlace& place) {
  TSyntaxNodeArena* const arena = place.Arena;
  constexpr size_t nodeBytes = Aligned(NodeHeaderSize + sizeof(T));
  static_assert(nodeBytes <= ArenaLargestNode);
  if (!arena) [[unlikely]]
    return AddNewChildSlowly<T, Text>(typ, key, text, place);
  const bool attached = FInArena;
  if (attached && HeaderOf(this).Arena() != arena) [[unlikely]]
    return AddNewChildSlowly<T, Text>(typ, key, text, place);
  size_t textBytes = 0;
  if constexpr (Text != TNewText::None) {
    if (text.size() > ArenaLargestPiece / sizeof(char16_t)) [[unlikely]]
      return AddNewChildSlowly<T, Text>(typ, key, text, place);
    textBytes = Aligned(text.size() * sizeof(char16_t));
  }
  if (size_t(arena->Limit - arena->Cursor) < nodeBytes + textBytes) [[unlikely]]
    return AddNewChildSlowly<T, Text>(typ, key, text, place);
  // The text, when not shared, follows the node in the room found.
  char* header = arena->Cursor;
  arena->Cursor += nodeBytes;
  ++arena->CutByScope;
  *reinterpret_cast<TNodeHeader*>(header) = {reinterpret_cast<uintptr_t>(arena)};
  static_assert(noexcept(T(typ, TCutNode::InArena)) && alignof(T) <= PieceAlign);
  T* child = ::new (header + NodeHeaderSize) T(typ, TCutNode::InArena);
  child->FLine = place.Line;
  child->FCol = place.Col;
  if (place.ArenaName) child->FName = &place.ArenaName->Name;
  if constexpr (Text != TNewText::None) {
    TNodeText copy;
    if (!text.empty()) copy = {ArenaCharacters(*arena, text), static_cast<uint32_t>(text.size()), false};
    if constexpr (Text == TNewText::Value)
      child->FValue = copy;
    else
      child->FAttributes.TryPushFirst({key, copy});
  }
  child->FParentNode = this;
  if (!FChildNodes.HasRoom()) [[unlikely]]
    return AppendGrowing(child, attached ? arena : nullptr);
  FChildNodes.PushIntoRoom(TSyntaxNodePtr(child));
  if (attached) ++arena->AttachedByScope;
  return child;
}

template <typename T>
T* TSyntaxNode::AddNewChild(TSyntaxNodeType typ, const TNewNodePlace& place) {
  return AddNewChildQuickly<T, TNewText::None>(typ, {}, {}, place);
}

template <typename T>
T* TSyntaxNode::AddNewChild(TSyntaxNodeType typ, std::u16string_view value, const TNewNodePlace& place) {
  return AddNewChildQuickly<T, TNewText::Value>(typ, {}, value, place);
}

TSyntaxNode* TSyntaxNode::AddNewNamedChild(TSyntaxNodeType typ, TAttributeName key, std::u16string_view text,
                                           const TNewNodePlace& place) {
  return AddNewChildQuickly<TSyntaxNode, TNewText::Attribute>(typ, key, text, place);
}

template TSyntaxNode* TSyntaxNode::AddNewChild<TSyntaxNode>(TSyntaxNodeType, const TNewNodePlace&);
template TCompoundSyntaxNode* TSyntaxNode::AddNewChild<TCompoundSyntaxNode>(TSyntaxNodeType, const TNewNodePlace&);
template TValuedSyntaxNode* TSyntaxNode::AddNewChild<TValuedSyntaxNode>(TSyntaxNodeType, std::u16string_view,
                                                                          const TNewNodePlace&);

void TSyntaxNode::ReserveChildren(size_t count) {
  if (FChildNodes.reserve(count, [this] { return ArenaBeingCut(); })) NoteHeapMemory();
}

void TSyntaxNode::ReserveAttributes(size_t count) {
  if (FAttributes.reserve(count, [this] { return ArenaBeingCut(); })) NoteHeapMemory();
}

void TSyntaxNode::AddChildren(std::vector<TSyntaxNodePtr> nodes) {
  for (const TSyntaxNodePtr& node : nodes) {
    if (!node) throw EAssertionFailed(SyntaxTreeClassesUnit);
    node->FParentNode = this;
  }
  ReserveChildren(FChildNodes.size() + nodes.size());
  for (TSyntaxNodePtr& node : nodes) AddChild(std::move(node));
}

namespace {

// Empty lists with room, kept for the next node lists of this thread: the
// tree builder takes the raw nodes of each expression out and converts
// them through three more lists, and would otherwise take and free memory
// for every one.
class TSpareLists {
 public:
  TOwnedNodeList Take(size_t room) {
    TOwnedNodeList list;
    if (FCount > 0) list.swap(FLists[--FCount]);
    list.reserve(room);
    return list;
  }
  // Keeps List, whose items must all be handed over already, unless enough
  // are kept or it is large.
  void Keep(TOwnedNodeList&& list) noexcept {
    constexpr size_t MaxRoom = 1024;
    if (FCount == MaxLists || list.capacity() == 0 || list.capacity() > MaxRoom) return;
    list.clear();
    FLists[FCount++].swap(list);
  }

 private:
  static constexpr size_t MaxLists = 8;
  TOwnedNodeList FLists[MaxLists];
  size_t FCount = 0;
};
thread_local TSpareLists SpareLists;

}  // namespace

std::vector<TSyntaxNodePtr> TSyntaxNode::ExtractChildren() {
  NoteChildrenRemoved({FChildNodes.begin(), FChildNodes.size()});
  TOwnedNodeList children = SpareLists.Take(FChildNodes.size());
  FChildNodes.release(children);
  return children;
}

TSyntaxNode* TSyntaxNode::AddChild(TSyntaxNodeType typ) { return AddChild(std::make_unique<TSyntaxNode>(typ)); }

TSyntaxNodePtr TSyntaxNode::ExtractChild(const TSyntaxNode* node) {
  // From the end: the child to go is most often the last one.
  auto it = std::find_if(FChildNodes.rbegin(), FChildNodes.rend(),
                         [node](const TSyntaxNodePtr& child) { return child.get() == node; });
  if (it == FChildNodes.rend()) return nullptr;
  TSyntaxNodePtr child = FChildNodes.take(std::prev(it.base()));
  NoteChildrenRemoved({&child, 1});
  return child;
}

void TSyntaxNode::DeleteChild(const TSyntaxNode* node) { ExtractChild(node).reset(); }

TSyntaxNode* TSyntaxNode::FindNode(TSyntaxNodeType typ) const {
  for (const auto& child : FChildNodes)
    if (child->FTyp == typ) return child.get();
  return nullptr;
}

namespace {

TSyntaxNode* FindPath(const TSyntaxNode& node, std::span<const TSyntaxNodeType> path, size_t level) {
  for (const auto& child : node.ChildNodes()) {
    if (path[level] != ntUnknown && path[level] != child->Typ()) continue;
    if (level + 1 == path.size()) return child.get();
    if (TSyntaxNode* found = FindPath(*child, path, level + 1)) return found;
  }
  return nullptr;
}

}  // namespace

TSyntaxNode* TSyntaxNode::FindNode(std::span<const TSyntaxNodeType> typesPath) const {
  if (typesPath.empty() || typesPath.back() == ntUnknown) return nullptr;
  return FindPath(*this, typesPath, 0);
}

void TSyntaxNode::SetAttribute(TAttributeName key, std::u16string_view value) {
  // Copied first: Value may be the old text itself.
  const TNodeText text = MakeTextIn(ArenaBeingCut(), value);
  if (!FAttributes.TryPushFirst({key, text})) PutAttribute(key, text);
}


void TSyntaxNode::PutAttribute(TAttributeName key, TNodeText value) {
  FHeapTexts |= value.OnHeap();
  for (auto& [name, text] : FAttributes) {
    if (name == key) {
      FreeText(text);
      text = value;
      return;
    }
  }
  if (FAttributes.push_back({key, value}, [this] { return ArenaBeingCut(); })) NoteHeapMemory();
}

std::u16string_view TSyntaxNode::GetAttribute(TAttributeName key) const {
  for (const auto& [name, text] : FAttributes)
    if (name == key) return text;
  return {};
}

void TSyntaxNode::ClearAttributes() {
  for (auto& entry : FAttributes) FreeText(entry.second);
  FAttributes.clear();
}

bool TSyntaxNode::HasAttribute(TAttributeName key) const {
  return std::any_of(FAttributes.begin(), FAttributes.end(), [key](const TAttributeEntry& a) { return a.first == key; });
}

// ---- EParserException ----------------------------------------------------------

EParserException::EParserException(int32_t line, int32_t col, std::u16string fileName, std::u16string_view msg)
    : Exception(Utf16ToUtf8(msg)), FFileName(std::move(fileName)), FLine(line), FCol(col) {}

// ---- Operators -----------------------------------------------------------------

namespace {

constexpr TOperatorInfo OperatorTable[] = {
    {ntAddr, 1, okUnary, atRight},       {ntDeref, 1, okUnary, atLeft},     {ntGeneric, 1, okBinary, atRight},
    {ntIndexed, 1, okUnary, atLeft},     {ntDot, 2, okBinary, atRight},     {ntCall, 3, okBinary, atRight},
    {ntUnaryMinus, 5, okUnary, atRight}, {ntNot, 6, okUnary, atRight},      {ntMul, 7, okBinary, atRight},
    {ntFDiv, 7, okBinary, atRight},      {ntDiv, 7, okBinary, atRight},     {ntMod, 7, okBinary, atRight},
    {ntAnd, 7, okBinary, atRight},       {ntShl, 7, okBinary, atRight},     {ntShr, 7, okBinary, atRight},
    {ntAs, 7, okBinary, atRight},        {ntAdd, 8, okBinary, atRight},     {ntSub, 8, okBinary, atRight},
    {ntOr, 8, okBinary, atRight},        {ntXor, 8, okBinary, atRight},     {ntEqual, 9, okBinary, atRight},
    {ntNotEqual, 9, okBinary, atRight},  {ntLower, 9, okBinary, atRight},   {ntGreater, 9, okBinary, atRight},
    {ntLowerEqual, 9, okBinary, atRight}, {ntGreaterEqual, 9, okBinary, atRight}, {ntIn, 9, okBinary, atRight},
    {ntIs, 9, okBinary, atRight},
};
static_assert(std::size(OperatorTable) == 28);

// Row index by node kind (-1: no operator), the first row of a kind winning.
constexpr std::array<int8_t, SyntaxNodeTypeCount> MakeOperatorIndex() {
  std::array<int8_t, SyntaxNodeTypeCount> index{};
  index.fill(-1);
  for (int i = static_cast<int>(std::size(OperatorTable)) - 1; i >= 0; --i)
    index[OperatorTable[i].Typ] = static_cast<int8_t>(i);
  return index;
}
constexpr auto OperatorIndex = MakeOperatorIndex();

// The row of an operator kind, null for any other kind.
inline const TOperatorInfo* OperatorOf(TSyntaxNodeType typ) {
  const int8_t index = OperatorIndex[typ];
  return index >= 0 ? &OperatorTable[index] : nullptr;
}

bool IsPostfix(const TSyntaxNode& node) {
  const TOperatorInfo* info = OperatorOf(node.Typ());
  return info && info->Kind == okUnary && info->AssocType == atLeft;
}

}  // namespace

bool TOperators::IsOpName(TSyntaxNodeType typ) { return OperatorIndex[typ] >= 0; }

namespace {

// A plain operand's kind is no operator's and no marker's (of brackets,
// calls, type arguments or a field width).
constexpr std::array<bool, SyntaxNodeTypeCount> MakePlainOperandKinds() {
  std::array<bool, SyntaxNodeTypeCount> kinds{};
  for (int i = 0; i < SyntaxNodeTypeCount; ++i) kinds[i] = OperatorIndex[i] < 0;
  for (TSyntaxNodeType marker : {ntCall, ntRoundOpen, ntRoundClose, ntTypeArgs, ntAlignmentParam}) kinds[marker] = false;
  return kinds;
}

}  // namespace

const std::array<bool, SyntaxNodeTypeCount> TExpressionTools::PlainOperandKinds = MakePlainOperandKinds();

const TOperatorInfo& TOperators::GetItem(TSyntaxNodeType typ) { return OperatorTable[OperatorIndex[typ]]; }

// ---- Expression conversion -----------------------------------------------------

TSyntaxNodePtr TExpressionTools::CreateNodeWithParentsPosition(TSyntaxNodeType typ, const TSyntaxNode* parent) {
  auto node = std::make_unique<TSyntaxNode>(typ);
  if (parent) node->AssignPositionFrom(*parent);
  return node;
}

// The three steps hand their nodes on one at a time: each step is a sink of
// the nodes the one before it gives, so that a conversion in a row needs no
// list between them. The nodes stay in their slots (see TSlots) until they
// join their parent, and the steps pass slot numbers.
namespace {

// The nodes of a conversion: slot i below Nodes' size is Nodes[i], those
// after hold the implicit operators made on the way. A node leaves its slot
// only to join its parent, so that what a failed conversion leaves goes
// with the slots: the implicit ones with this object, the others with
// Nodes' owner.
class TSlots {
 public:
  explicit TSlots(std::span<TSyntaxNodePtr> nodes) : FNodes(nodes) {}
  ~TSlots() {
    FImplicit.clear();
    SpareLists.Keep(std::move(FImplicit));
  }
  TSlots(const TSlots&) = delete;
  TSlots& operator=(const TSlots&) = delete;

  TSyntaxNodePtr& operator[](uint32_t i) { return i < FNodes.size() ? FNodes[i] : FImplicit[i - FNodes.size()]; }
  // Node in a slot of its own; its number.
  uint32_t Add(TSyntaxNodePtr node) {
    if (FImplicit.capacity() == 0) FImplicit = SpareLists.Take(4);
    FImplicit.push_back(std::move(node));
    return static_cast<uint32_t>(FNodes.size() + FImplicit.size() - 1);
  }

 private:
  std::span<TSyntaxNodePtr> FNodes;
  TOwnedNodeList FImplicit;
};

// Memory for the two stacks of slot numbers, kept for the next conversion
// of this thread: conversions do not nest, and each stack serves one step.
thread_local std::vector<uint32_t> OperatorStackMemory, OperandStackMemory;

// A stack of slot numbers in memory of the above; a pop from an empty one
// fails (unbalanced input).
class TSlotStack {
 public:
  explicit TSlotStack(std::vector<uint32_t>& memory) : FItems(memory) { FItems.clear(); }
  bool empty() const { return FItems.empty(); }
  uint32_t back() const { return FItems.back(); }
  void push(uint32_t slot) { FItems.push_back(slot); }
  uint32_t Pop() {
    if (FItems.empty()) throw Exception("Unbalanced expression: an operand is missing");
    const uint32_t slot = FItems.back();
    FItems.pop_back();
    return slot;
  }

 private:
  std::vector<uint32_t>& FItems;
};

// Hands the slots of the raw nodes in the first Count slots to Sink in
// order, with the implicit ntCall and ntGeneric operators inserted (made by
// MakeOperator at the node PlaceOf(i) gives, for the i-th raw node);
// ntCall entries and ntAlignmentParam subtrees are left out.
template <typename TPlaceOf, typename TSink>
void PrepareRawNodes(TSlots& slots, size_t count, TPlaceOf placeOf,
                     TSyntaxNodePtr (*makeOperator)(TSyntaxNodeType, const TSyntaxNode*), TSink& sink) {
  bool hasPrev = false;
  TSyntaxNodeType prevTyp = ntUnknown;
  bool prevPostfix = false;
  // An implicit operator goes in front of a bracket (or type-argument list)
  // that follows an operand, a closing bracket or a postfix operator.
  auto opensImplicit = [&](TSyntaxNodeType sameMarker) {
    return (!OperatorOf(prevTyp) && prevTyp != sameMarker) || prevPostfix;
  };
  for (uint32_t i = 0; i < count; ++i) {
    const TSyntaxNode& node = *slots[i];
    const TSyntaxNodeType typ = node.Typ();
    if (typ == ntCall) continue;
    if (hasPrev && typ == ntRoundOpen && opensImplicit(ntRoundOpen)) sink(slots.Add(makeOperator(ntCall, placeOf(i))));
    if (hasPrev && typ == ntTypeArgs && opensImplicit(ntTypeArgs)) sink(slots.Add(makeOperator(ntGeneric, placeOf(i))));
    hasPrev = true;
    prevTyp = typ;
    prevPostfix = IsPostfix(node);
    if (typ != ntAlignmentParam) sink(i);
  }
}

// Puts slots in reverse Polish order by operator priority as they come,
// handing them to Sink in that order; the bracket markers stay in theirs.
template <typename TSink>
class TReversePolish {
 public:
  TReversePolish(TSlots& slots, TSink& sink) : FSlots(slots), FSink(sink), FStack(OperatorStackMemory) {}

  void operator()(uint32_t slot) {
    const TSyntaxNodeType typ = FSlots[slot]->Typ();
    if (const TOperatorInfo* info = OperatorOf(typ)) {
      while (!FStack.empty()) {
        const TOperatorInfo* top = OperatorOf(FSlots[FStack.back()]->Typ());
        if (!top) break;
        const bool popTop = info->AssocType == atLeft ? info->Priority >= top->Priority : info->Priority > top->Priority;
        if (!popTop) break;
        FSink(FStack.Pop());
      }
      FStack.push(slot);
    } else if (typ == ntRoundOpen) {
      FStack.push(slot);
    } else if (typ == ntRoundClose) {
      while (!TopIs(ntRoundOpen)) FSink(FStack.Pop());
      FStack.Pop();
      // A call's arguments are complete: the call binds before whatever
      // follows its closing bracket. Any other operator in front of a bracket
      // keeps its ordinary priority against what follows.
      if (TopIs(ntCall)) FSink(FStack.Pop());
    } else {
      FSink(slot);
    }
  }
  // The slots still held go to Sink.
  void Finish() {
    while (!FStack.empty()) FSink(FStack.Pop());
  }

 private:
  bool TopIs(TSyntaxNodeType typ) { return !FStack.empty() && FSlots[FStack.back()]->Typ() == typ; }

  TSlots& FSlots;
  TSink& FSink;
  TSlotStack FStack;
};

// Folds slots that come in reverse Polish order into a tree. Attach(Parent,
// First, Second) appends First and then Second (when it is not null) to
// Parent's children.
template <typename TAttach>
class TTreeFolder {
 public:
  TTreeFolder(TSlots& slots, TAttach attach) : FSlots(slots), FAttach(attach), FStack(OperandStackMemory) {}

  void operator()(uint32_t slot) {
    TSyntaxNode& node = *FSlots[slot];
    if (const TOperatorInfo* info = OperatorOf(node.Typ())) {
      if (info->Kind == okUnary) {
        FAttach(node, std::move(FSlots[FStack.Pop()]), nullptr);
      } else {
        const uint32_t right = FStack.Pop();
        const uint32_t left = FStack.Pop();
        FAttach(node, std::move(FSlots[left]), std::move(FSlots[right]));
      }
    }
    FStack.push(slot);
  }
  // Appends the tree as a child of Root; an operand too many is an
  // assertion failure.
  void Finish(TSyntaxNode* root) {
    FAttach(*root, std::move(FSlots[FStack.Pop()]), nullptr);
    if (!FStack.empty()) throw EAssertionFailed(SyntaxTreeClassesUnit);
  }

 private:
  TSlots& FSlots;
  TAttach FAttach;
  TSlotStack FStack;
};

// A sink that moves the nodes of the slots to the end of a list.
struct TListSink {
  TSlots& Slots;
  TOwnedNodeList& List;
  void operator()(uint32_t slot) { List.push_back(std::move(Slots[slot])); }
};

}  // namespace

namespace {

// PrepareExpr of Nodes, whose leftovers their owner frees; PlaceOf(i) gives
// the node whose position an implicit operator in front of the i-th takes.
template <typename TPlaceOf>
TOwnedNodeList PrepareNodes(std::span<TSyntaxNodePtr> nodes, TPlaceOf placeOf,
                            TSyntaxNodePtr (*makeOperator)(TSyntaxNodeType, const TSyntaxNode*)) {
  TOwnedNodeList result = SpareLists.Take(nodes.size() * 2);
  TSlots slots(nodes);
  TListSink sink{slots, result};
  PrepareRawNodes(slots, nodes.size(), placeOf, makeOperator, sink);
  return result;
}

}  // namespace

TOwnedNodeList TExpressionTools::PrepareExpr(const TSyntaxNodeList& exprNodes) {
  TOwnedNodeList clones = SpareLists.Take(exprNodes.size());
  for (const TSyntaxNode* node : exprNodes) clones.push_back(node->Clone());
  TOwnedNodeList result = PrepareNodes(
      clones, [&exprNodes](size_t i) { return exprNodes[i]->ParentNode(); }, &CreateNodeWithParentsPosition);
  clones.clear();  // the nodes left out go now
  SpareLists.Keep(std::move(clones));
  return result;
}

TOwnedNodeList TExpressionTools::PrepareExpr(TOwnedNodeList exprNodes) {
  TOwnedNodeList result = PrepareNodes(
      exprNodes, [&exprNodes](size_t i) { return exprNodes[i]->ParentNode(); }, &CreateNodeWithParentsPosition);
  exprNodes.clear();  // the nodes left out go now
  SpareLists.Keep(std::move(exprNodes));
  return result;
}

TOwnedNodeList TExpressionTools::ExprToReverseNotation(TOwnedNodeList expr) {
  TOwnedNodeList output = SpareLists.Take(expr.size());
  {
    TSlots slots(expr);
    TListSink sink{slots, output};
    TReversePolish<TListSink> reverse(slots, sink);
    for (uint32_t i = 0; i < expr.size(); ++i) reverse(i);
    reverse.Finish();
  }
  expr.clear();  // the bracket markers go now
  SpareLists.Keep(std::move(expr));
  return output;
}

void TExpressionTools::NodeListToTree(TOwnedNodeList expr, TSyntaxNode* root) {
  {
    TSlots slots(expr);
    TTreeFolder fold(slots, &AttachNodes);
    for (uint32_t i = 0; i < expr.size(); ++i) fold(i);
    fold.Finish(root);
  }
  expr.clear();
  SpareLists.Keep(std::move(expr));
}

void TExpressionTools::AttachNodes(TSyntaxNode& parent, TSyntaxNodePtr&& first, TSyntaxNodePtr&& second) {
  parent.AddChild(std::move(first));
  if (second) parent.AddChild(std::move(second));
}

inline void TExpressionTools::AttachRawNodes(TSyntaxNode& parent, TSyntaxNodePtr&& first, TSyntaxNodePtr&& second) {
  TSyntaxNodeArena* const current = CurrentArena;
  if (second) {
    AttachOperands(parent, std::move(first), std::move(second), current);
    return;
  }
  parent.AdoptChild<true>(first, current);
}

void TExpressionTools::AttachOperands(TSyntaxNode& parent, TSyntaxNodePtr&& first, TSyntaxNodePtr&& second,
                                      TSyntaxNodeArena* current) {
  TSyntaxNode* const left = first.get();
  TSyntaxNode* const right = second.get();
  // Room for exactly the two, no more; the list's memory comes from the
  // arena being cut when the operator lies in it.
  TSyntaxNodeArena* const arena = current && parent.FInArena && HeaderOf(&parent).Arena() == current ? current : nullptr;
  TChildList& children = parent.FChildNodes;
  if (children.reserve(children.size() + 2, [arena] { return arena; })) parent.NoteHeapMemory();
  left->FParentNode = &parent;
  right->FParentNode = &parent;
  children.PushIntoRoom(std::move(first));
  children.PushIntoRoom(std::move(second));
  // Most often all three are the arena's nodes, counted at once.
  if (arena && left->FInArena && HeaderOf(left).Arena() == arena && right->FInArena && HeaderOf(right).Arena() == arena) {
    arena->AttachedByScope += 2;
    return;
  }
  parent.NoteChildAdded<true>(*left, current);
  parent.NoteChildAdded<true>(*right, current);
}

template <typename TPlaceOf, typename TAttach>
void TExpressionTools::ConvertRawNodes(std::span<TSyntaxNodePtr> nodes, TPlaceOf placeOf, TAttach attach,
                                       TSyntaxNode* newRoot) {
  try {
    TSlots slots(nodes);
    TTreeFolder fold(slots, attach);
    TReversePolish<decltype(fold)> reverse(slots, fold);
    PrepareRawNodes(slots, nodes.size(), placeOf, &CreateNodeWithParentsPosition, reverse);
    reverse.Finish();
    fold.Finish(newRoot);
  } catch (const std::exception& e) {
    throw EParserException(newRoot->Line(), newRoot->Col(), newRoot->FileName(), Utf8ToUtf16(e.what()));
  }
}

bool TExpressionTools::ConvertCommonShape(const TSyntaxNode& rawParent, std::span<TSyntaxNodePtr> raw,
                                          TSyntaxNode* newRoot) {
  // The trees the three steps make of these shapes, made directly: the
  // priorities decide as in the reverse Polish step. Every test of a shape
  // comes before its nodes are taken.
  const auto operand = [&](size_t i) { return IsPlainOperand(*raw[i]); };
  const auto is = [&](size_t i, TSyntaxNodeType typ) { return raw[i]->Typ() == typ; };
  // The row of the binary operator at i, else null.
  const auto binary = [&](size_t i) -> const TOperatorInfo* {
    const TOperatorInfo* info = OperatorOf(raw[i]->Typ());
    return info && info->Kind == okBinary && !is(i, ntCall) ? info : nullptr;
  };
  const auto postfix = [&](size_t i) { return IsPostfix(*raw[i]); };
  const auto priority = [&](size_t i) { return OperatorOf(raw[i]->Typ())->Priority; };
  // Whether an operand in brackets starts at i.
  const auto bracketed = [&](size_t i) { return is(i, ntRoundOpen) && operand(i + 1) && is(i + 2, ntRoundClose); };
  // Node with its operands.
  const auto apply = [](TSyntaxNodePtr node, TSyntaxNodePtr first, TSyntaxNodePtr second) {
    AttachRawNodes(*node, std::move(first), std::move(second));
    return node;
  };
  // The implicit call of Callee with the operand in the brackets at Open.
  // The opening bracket, a plain node with nothing of its own, becomes the
  // call, placed where the implicit operator is; the closing one stays
  // with the raw nodes.
  const auto call = [&](size_t open, TSyntaxNodePtr callee) {
    TSyntaxNode& bracket = *raw[open];
    TSyntaxNodePtr node;
    if (typeid(bracket) == typeid(TSyntaxNode) && !bracket.HasAttributes() && !bracket.HasChildren()) {
      node = std::move(raw[open]);
      node->FTyp = ntCall;
      node->AssignPositionFrom(rawParent);
    } else {
      node = CreateNodeWithParentsPosition(ntCall, &rawParent);
    }
    return apply(std::move(node), std::move(callee), std::move(raw[open + 1]));
  };
  const auto take = [&](size_t i) { return std::move(raw[i]); };
  TSyntaxNodePtr tree;
  switch (raw.size()) {
    case 1:  // a
      if (!operand(0)) return false;
      tree = take(0);
      break;
    case 2:
      if (OperatorOf(raw[0]->Typ()) && OperatorOf(raw[0]->Typ())->Kind == okUnary && operand(1))  // -a
        tree = apply(take(0), take(1), nullptr);
      else if (operand(0) && postfix(1))  // a^
        tree = apply(take(1), take(0), nullptr);
      else
        return false;
      break;
    case 3:
      if (operand(0) && binary(1) && operand(2))  // a + b
        tree = apply(take(1), take(0), take(2));
      else if (bracketed(0))  // (a)
        tree = take(1);
      else
        return false;
      break;
    case 4:
      if (operand(0) && bracketed(1)) {  // f(a)
        tree = call(1, take(0));
      } else if (operand(0) && postfix(1) && binary(2) && operand(3) && priority(2) > priority(1)) {  // a^.b
        tree = apply(take(2), apply(take(1), take(0), nullptr), take(3));
      } else if (operand(0) && binary(1) && operand(2) && postfix(3) && priority(3) < priority(1)) {  // a.b^
        tree = apply(take(1), take(0), apply(take(3), take(2), nullptr));
      } else {
        return false;
      }
      break;
    case 5:  // a + b * c
      if (!operand(0) || !binary(1) || !operand(2) || !binary(3) || !operand(4)) return false;
      if (priority(3) > priority(1))
        tree = apply(take(3), apply(take(1), take(0), take(2)), take(4));
      else
        tree = apply(take(1), take(0), apply(take(3), take(2), take(4)));
      break;
    case 6:
      if (operand(0) && binary(1) && operand(2) && bracketed(3)) {  // a.f(b)
        if (OperatorOf(ntCall)->Priority > priority(1))
          tree = call(3, apply(take(1), take(0), take(2)));
        else
          tree = apply(take(1), take(0), call(3, take(2)));
      } else if (operand(0) && bracketed(1) && binary(4) && operand(5)) {  // f(a).b
        tree = apply(take(4), call(1, take(0)), take(5));
      } else {
        return false;
      }
      break;
    default:
      return false;
  }
  AttachRawNodes(*newRoot, std::move(tree), nullptr);
  return true;
}

void TExpressionTools::RawNodeListToTree(const TSyntaxNode& rawParent, std::span<TSyntaxNodePtr> rawNodes,
                                         TSyntaxNode* newRoot) {
  if (ConvertCommonShape(rawParent, rawNodes, newRoot)) return;
  ConvertRawNodes(rawNodes, [&rawParent](size_t) { return &rawParent; }, &AttachRawNodes, newRoot);
}

void TExpressionTools::RawNodeListToTree(TSyntaxNode* /*rawParentNode*/, const TSyntaxNodeList& rawNodeList,
                                         TSyntaxNode* newRoot) {
  TOwnedNodeList clones = SpareLists.Take(rawNodeList.size());
  for (const TSyntaxNode* node : rawNodeList) clones.push_back(node->Clone());
  ConvertRawNodes(clones, [&rawNodeList](size_t i) { return rawNodeList[i]->ParentNode(); }, &AttachNodes, newRoot);
  clones.clear();  // the nodes left out go now
  SpareLists.Keep(std::move(clones));
}
