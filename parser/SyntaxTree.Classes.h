// Unit SyntaxTree.Classes: the nodes of the syntax tree, the parse exception,
// and the conversion of flat operator lists into expression trees.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "SyntaxTree.Consts.h"
#include "System.SysUtils.h"

class TSyntaxNode;

// A node owns its children through these; a tree's root is held by whoever
// received it (a std::unique_ptr, or a std::shared_ptr where a partial tree is
// shared, as by an exception that carries it).
using TSyntaxNodePtr = std::unique_ptr<TSyntaxNode>;
using TSyntaxNodeSharedPtr = std::shared_ptr<TSyntaxNode>;
// A list of nodes that does not own them.
using TSyntaxNodeList = std::vector<TSyntaxNode*>;
// A list of nodes that owns them (the intermediate lists of an expression conversion).
using TOwnedNodeList = std::vector<TSyntaxNodePtr>;

// A text of a node: a name, a literal, an attribute value. Its characters
// lie in the arena the node came from, on the heap, or in storage that
// outlives every node (a fixed value); the node that holds it frees it.
// Read it as a std::u16string_view, which is valid while the text is.
class TNodeText {
 public:
  TNodeText() noexcept : TNodeText(u"", 0, false) {}
  std::u16string_view View() const { return {Data(), size()}; }
  operator std::u16string_view() const { return View(); }
  bool empty() const { return size() == 0; }
  size_t size() const { return FSizeAndHeap & SizeMask; }
  friend bool operator==(const TNodeText& a, std::u16string_view b) { return a.View() == b; }

  // The longest text a node holds.
  static constexpr size_t MaxSize = 0x7FFFFFFF;

 private:
  friend class TSyntaxNode;
  static constexpr uint32_t HeapBit = 0x80000000u, SizeMask = ~HeapBit;
  TNodeText(const char16_t* data, uint32_t size, bool onHeap) noexcept : FSizeAndHeap(size | (onHeap ? HeapBit : 0)) {
    std::memcpy(FData, &data, sizeof data);
  }
  const char16_t* Data() const {
    const char16_t* data;
    std::memcpy(&data, FData, sizeof data);
    return data;
  }
  bool OnHeap() const { return (FSizeAndHeap & HeapBit) != 0; }

  // The characters' address in storage of 4-byte alignment, so that a text
  // takes 12 bytes and an attribute (its name and its text) 16.
  alignas(4) unsigned char FData[sizeof(const char16_t*)];
  uint32_t FSizeAndHeap;  // the size, and in the top bit whether the characters are on the heap
};

// A text that outlives every node (a constant): a node refers to it
// without a copy.
struct TFixedText {
  std::u16string_view Text;
};

using TAttributeEntry = std::pair<TAttributeName, TNodeText>;
// A file name shared by the many nodes that come from one file.
using TSharedFileName = std::shared_ptr<const std::u16string>;
// A file name an arena of nodes (see TSyntaxNodeArenaScope) holds for all
// its nodes from that file, so that naming one of them counts nothing.
struct TArenaFileName {
  TSharedFileName Name;
  TArenaFileName* Next;
  const struct TSyntaxNodeArena* Arena;
};

// Memory for the items of a list below: cut from Arena when it is not null
// (it goes with the arena) and the piece is small enough, else taken from
// the heap, which OnHeap tells. Hidden, so that it is inlined where a
// list grows.
[[gnu::visibility("hidden")]] void* TakeListMemory(struct TSyntaxNodeArena* arena, size_t bytes, bool& onHeap);

// A list that holds its first item in place and moves all items to memory
// of its own only when a second one comes: most nodes have one attribute
// and one child at most. That memory comes from the arena of the node that
// holds the list while the arena is being cut on this thread (asked for
// through ArenaOf, a callable giving the arena or null), else from the
// heap. TSlot says which item value stands for "none".
template <typename T, typename TSlot>
class TFirstInPlaceList {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  TFirstInPlaceList() = default;
  // FOne goes with its own destructor.
  ~TFirstInPlaceList() {
    if (FMore) FreeMore();
  }
  TFirstInPlaceList(const TFirstInPlaceList&) = delete;
  TFirstInPlaceList& operator=(const TFirstInPlaceList&) = delete;

  const_iterator begin() const { return FMore ? FMore->Items() : &FOne; }
  const_iterator end() const { return FMore ? FMore->Items() + FMore->Size : &FOne + (HasOne() ? 1 : 0); }
  iterator begin() { return const_cast<iterator>(std::as_const(*this).begin()); }
  iterator end() { return const_cast<iterator>(std::as_const(*this).end()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  size_t size() const { return FMore ? FMore->Size : (HasOne() ? 1 : 0); }
  bool empty() const { return size() == 0; }
  const T* data() const { return begin(); }
  // Whether the items are in heap memory of the list's own.
  bool HoldsMemory() const { return FMore && FMore->OnHeap; }
  const T& operator[](size_t i) const { return begin()[i]; }
  const T& front() const { return *begin(); }
  const T& back() const { return end()[-1]; }

  // Appends an item, which must not be the "none" value; says whether the
  // list took heap memory of its own, holding none before.
  template <typename TArenaOf>
  bool push_back(T&& item, TArenaOf arenaOf) {
    if (!HasRoom()) [[unlikely]]
      return PushBackGrowing(std::move(item), arenaOf);
    PushIntoRoom(std::move(item));
    return false;
  }
  // Room for Count items in all; says what push_back says.
  template <typename TArenaOf>
  bool reserve(size_t count, TArenaOf arenaOf) {
    if (count <= 1 || count <= (FMore ? FMore->Capacity : 1)) return false;
    const bool held = HoldsMemory();
    return Grow(count, arenaOf)->OnHeap && !held;
  }
  // Whether push_back would take no new memory.
  bool HasRoom() const { return FMore ? FMore->Size < FMore->Capacity : !HasOne(); }
  // push_back when not HasRoom, in line: for a caller on its own growing
  // path.
  template <typename TArenaOf>
  [[gnu::always_inline]] bool PushGrowing(T&& item, TArenaOf arenaOf) {
    const bool held = HoldsMemory();
    TMore* more = Grow(std::max<size_t>(4, size() * 2), arenaOf);
    new (more->Items() + more->Size) T(std::move(item));
    ++more->Size;
    return more->OnHeap && !held;
  }
  // push_back when HasRoom.
  void PushIntoRoom(T&& item) {
    if (FMore) {
      new (FMore->Items() + FMore->Size) T(std::move(item));
      ++FMore->Size;
    } else {
      FOne = std::move(item);
    }
  }
  // Appends the item when the list is empty; says whether it did.
  bool TryPushFirst(T&& item) {
    if (FMore || HasOne()) return false;
    FOne = std::move(item);
    return true;
  }
  // Destroys the items from the Count-th on, keeping the memory.
  void truncate(size_t count) {
    if (!FMore) {
      if (count == 0) FOne = TSlot::None();
      return;
    }
    if (count >= FMore->Size) return;
    std::destroy(FMore->Items() + count, FMore->Items() + FMore->Size);
    FMore->Size = static_cast<uint32_t>(count);
  }
  // Removes the item at `pos` and hands it over.
  T take(const_iterator pos) {
    if (!FMore) return std::exchange(FOne, TSlot::None());
    T* items = FMore->Items();
    const auto index = static_cast<size_t>(pos - items);
    T item = std::move(items[index]);
    for (size_t i = index + 1; i < FMore->Size; ++i) items[i - 1] = std::move(items[i]);
    items[--FMore->Size].~T();
    return item;
  }
  // All items, handed over in order at the end of Items; those moved from
  // hold nothing, so they are not destroyed.
  void release(std::vector<T>& items) {
    items.insert(items.end(), std::make_move_iterator(begin()), std::make_move_iterator(end()));
    if (FMore) {
      if (FMore->OnHeap) ::operator delete(FMore);
      FMore = nullptr;
    }
    FOne = TSlot::None();
  }
  void clear() {
    if (FMore) {
      FreeMore();
      FMore = nullptr;
    }
    FOne = TSlot::None();
  }

 private:
  // The items of a list of two or more, after this header.
  struct TMore {
    uint32_t Size;
    uint32_t Capacity;
    bool OnHeap;
    T* Items() { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + ItemsOffset()); }
    const T* Items() const { return const_cast<TMore*>(this)->Items(); }
  };
  static constexpr size_t ItemsOffset() { return (sizeof(TMore) + alignof(T) - 1) / alignof(T) * alignof(T); }
  // Destroys the items in FMore and frees it when it is on the heap.
  void FreeMore() noexcept {
    std::destroy_n(FMore->Items(), FMore->Size);
    if (FMore->OnHeap) ::operator delete(FMore);
  }
  bool HasOne() const { return !TSlot::IsNone(FOne); }

  // push_back when the items need new memory; with the memory taken in
  // line.
  template <typename TArenaOf>
  [[gnu::noinline, gnu::flatten]] bool PushBackGrowing(T&& item, TArenaOf arenaOf) {
    return PushGrowing(std::move(item), arenaOf);
  }
  // Moves the items into new memory for Capacity items. An item moved
  // from holds nothing (a null pointer, a text it does not own), so the
  // old ones are left without being destroyed.
  template <typename TArenaOf>
  TMore* Grow(size_t capacity, TArenaOf arenaOf) {
    if (capacity > UINT32_MAX) throw std::length_error("a node list of 4 G items or more");
    bool onHeap = true;
    auto* more = static_cast<TMore*>(TakeListMemory(arenaOf(), ItemsOffset() + capacity * sizeof(T), onHeap));
    T* items = more->Items();
    uint32_t size = 0;
    if (TMore* old = FMore) {
      size = old->Size;
      T* from = old->Items();
      for (uint32_t i = 0; i < size; ++i) new (items + i) T(std::move(from[i]));
      if (old->OnHeap) ::operator delete(old);
    } else if (HasOne()) {
      new (items) T(std::exchange(FOne, TSlot::None()));
      size = 1;
    }
    more->Size = size;
    more->Capacity = static_cast<uint32_t>(capacity);
    more->OnHeap = onHeap;
    FMore = more;
    return more;
  }

  // While FMore is null the list holds FOne or nothing; once it is made,
  // every item is in it (FOne stays "none").
  TMore* FMore = nullptr;
  T FOne = TSlot::None();
};

// No attribute: a name outside TAttributeName.
struct TAttributeSlot {
  static TAttributeEntry None() { return {TAttributeName(0xFF), TNodeText()}; }
  static bool IsNone(const TAttributeEntry& entry) { return entry.first == TAttributeName(0xFF); }
};
// A node's attributes in insertion order.
using TAttributeList = TFirstInPlaceList<TAttributeEntry, TAttributeSlot>;

struct TChildSlot {
  static TSyntaxNodePtr None() { return nullptr; }
  static bool IsNone(const TSyntaxNodePtr& node) { return !node; }
};
// A node's children in order.
using TChildList = TFirstInPlaceList<TSyntaxNodePtr, TChildSlot>;

// Where the nodes made on a thread come from while one of these is alive:
// one arena of memory shared by all of them, handed out in large blocks and
// given back when the last of its nodes is freed, wherever that node went
// (into another tree, an exception's tree, another thread). Nodes made
// with no scope alive, or under a scope that asks for none, come from the
// ordinary heap. Scopes nest; the innermost holds.
class TSyntaxNodeArenaScope {
 public:
  explicit TSyntaxNodeArenaScope(bool useArena = true);
  ~TSyntaxNodeArenaScope();
  TSyntaxNodeArenaScope(const TSyntaxNodeArenaScope&) = delete;
  TSyntaxNodeArenaScope& operator=(const TSyntaxNodeArenaScope&) = delete;

  // Hands back to the system the memory kept from freed arenas for the
  // next ones.
  static void FreeCachedMemory();

 private:
  struct TSyntaxNodeArena* FPrevious;
  struct TSyntaxNodeArena* FArena;
};

// An arena of nodes that an object holds for nodes it makes now and then
// over a long time, in between nodes of other arenas (a tree builder's
// comments, which outlive the tree of the run that made them). Nodes come
// from it only while a TUse of it is alive; it goes when the holder and
// its last node have gone. Its uses are all on one thread.
class TSyntaxNodeArenaHolder {
 public:
  TSyntaxNodeArenaHolder();
  ~TSyntaxNodeArenaHolder();
  TSyntaxNodeArenaHolder(const TSyntaxNodeArenaHolder&) = delete;
  TSyntaxNodeArenaHolder& operator=(const TSyntaxNodeArenaHolder&) = delete;

  // While alive, the nodes made on this thread come from the holder's
  // arena (and freeing its nodes counts nothing atomically); the arena
  // current before is current again afterwards.
  class TUse {
   public:
    explicit TUse(TSyntaxNodeArenaHolder& holder);
    ~TUse();
    TUse(const TUse&) = delete;
    TUse& operator=(const TUse&) = delete;

   private:
    struct TSyntaxNodeArena* FPrevious;
  };

 private:
  struct TSyntaxNodeArena* FArena;
};

// The node TSyntaxNode's operator new cut from an arena last, until its
// constructor ran: how a node tells that it lies in an arena (and has the
// arena's header) from one on the stack or inside another object.
inline constinit thread_local void* SyntaxNodeJustCut = nullptr;

class TSyntaxNode {
 public:
  explicit TSyntaxNode(TSyntaxNodeType typ) noexcept : FTyp(typ), FInArena(this == SyntaxNodeJustCut) {
    SyntaxNodeJustCut = nullptr;
  }

 private:
  // For a node this class cuts itself, which knows where it lies.
  enum class TCutNode : bool { OnHeap, InArena };
  TSyntaxNode(TSyntaxNodeType typ, TCutNode cut) noexcept : FTyp(typ), FInArena(cut == TCutNode::InArena) {}

 public:
  // Nodes on the heap come from the arena of the current
  // TSyntaxNodeArenaScope, if any (see there).
  static void* operator new(size_t size);
  static void operator delete(void* p) noexcept;
  static void* operator new(size_t size, std::align_val_t align) { return ::operator new(size, align); }
  static void operator delete(void* p, std::align_val_t align) noexcept { ::operator delete(p, align); }
  // Destroys the whole subtree without recursion, so trees of any depth go.
  virtual ~TSyntaxNode();
  TSyntaxNode(const TSyntaxNode&) = delete;
  TSyntaxNode& operator=(const TSyntaxNode&) = delete;

  // A deep copy of the same class: children cloned in order, parent none.
  // Works without recursion; each class copies its own payload in CloneNode.
  TSyntaxNodePtr Clone() const;

  void AssignPositionFrom(const TSyntaxNode& node);

  // Appends `node` (which must not be null: assertion failure) and makes this
  // node its parent; returns it.
  TSyntaxNode* AddChild(TSyntaxNodePtr node);
  // Appends a new plain node of kind `typ`; returns it.
  TSyntaxNode* AddChild(TSyntaxNodeType typ);
  // Removes `node` from the children and hands it over (null when it is no
  // child). Its ParentNode is left as it was.
  TSyntaxNodePtr ExtractChild(const TSyntaxNode* node);
  // Appends the nodes (none may be null: assertion failure) as children in
  // order and makes this node their parent.
  void AddChildren(std::vector<TSyntaxNodePtr> nodes);
  // Removes all children and hands them over in order; their ParentNode is
  // left as it was.
  std::vector<TSyntaxNodePtr> ExtractChildren();
  // Removes `node` from the children and destroys it with its subtree.
  void DeleteChild(const TSyntaxNode* node);

  // The first direct child of kind `typ`, else null.
  TSyntaxNode* FindNode(TSyntaxNodeType typ) const;
  // Follows a path of kinds downwards, depth first with backtracking;
  // ntUnknown before the last position matches any kind. Null when nothing
  // matches, when the path is empty or when its last kind is ntUnknown.
  TSyntaxNode* FindNode(std::span<const TSyntaxNodeType> typesPath) const;
  TSyntaxNode* FindNode(std::initializer_list<TSyntaxNodeType> typesPath) const {
    return FindNode(std::span<const TSyntaxNodeType>(typesPath.begin(), typesPath.size()));
  }

  // Sets the attribute to a copy of Value.
  void SetAttribute(TAttributeName key, std::u16string_view value);
  // Sets the attribute to a text that outlives every node, without a copy.
  void SetAttribute(TAttributeName key, TFixedText value) {
    if (!FAttributes.TryPushFirst({key, FixedText(value.Text)})) PutAttribute(key, FixedText(value.Text));
  }
  // The value of the attribute, empty when it is missing; valid until the
  // attribute changes or the node goes.
  std::u16string_view GetAttribute(TAttributeName key) const;
  bool HasAttribute(TAttributeName key) const;
  void ClearAttributes();

  int32_t Col() const { return FCol; }
  void SetCol(int32_t col) { FCol = col; }
  int32_t Line() const { return FLine; }
  void SetLine(int32_t line) { FLine = line; }
  const std::u16string& FileName() const {
    const TSharedFileName& name = SharedFileName();
    return name ? *name : EmptyFileName();
  }
  void SetFileName(std::u16string fileName) {
    SetFileName(fileName.empty() ? nullptr : std::make_shared<const std::u16string>(std::move(fileName)));
  }
  // The name held in common with other nodes (null for no name).
  const TSharedFileName& SharedFileName() const {
    return FName ? *FName : NoFileName();
  }
  void SetFileName(const TSharedFileName& fileName);
  // The same, for a name that Shared (which may be null) stands for: it is
  // taken when it is of this node's arena.
  void SetFileName(const TArenaFileName* shared, const TSharedFileName& fileName) {
    if (shared && FInArena && !FNameCounted && shared->Arena == HeaderArena())
      FName = &shared->Name;
    else
      SetFileName(fileName);
  }
  // The name the arena being cut on this thread holds for FileName, made on
  // first use; null when there is none (no arena, no name, or no room).
  static const TArenaFileName* ArenaFileNameFor(const TSharedFileName& fileName);
  const TAttributeList& Attributes() const { return FAttributes; }
  const TChildList& ChildNodes() const { return FChildNodes; }
  bool HasAttributes() const { return !FAttributes.empty(); }
  bool HasChildren() const { return !FChildNodes.empty(); }
  TSyntaxNodeType Typ() const { return FTyp; }
  TSyntaxNode* ParentNode() const { return FParentNode; }

 protected:
  // A copy of this node alone, of the same class: kind, position, file name,
  // attributes and the class's own payload; no children, no parent.
  virtual TSyntaxNodePtr CloneNode() const;
  void CopyNodeTo(TSyntaxNode& target) const;
  // A copy of Text for this node: in its arena while that is the current
  // one of this thread, else on the heap.
  TNodeText MakeText(std::u16string_view text);
  static TNodeText FixedText(std::u16string_view text) {
    return {text.data(), static_cast<uint32_t>(text.size()), false};
  }
  // Sets the attribute to Value, which the node takes over.
  void PutAttribute(TAttributeName key, TNodeText value);
  // Room for Count children or attributes in all.
  void ReserveChildren(size_t count);
  void ReserveAttributes(size_t count);
  // Slot, a text of this node, becomes a copy of Text (which may be Slot's
  // own characters).
  void ReplaceText(TNodeText& slot, std::u16string_view text) {
    TNodeText copy = MakeText(text);
    FreeText(slot);
    slot = copy;
  }
  static void FreeText(TNodeText& text) noexcept {
    if (text.OnHeap()) delete[] text.Data();
    text = TNodeText();
  }

 private:
  // Destroys every node below this one and frees their memory (the nodes'
  // classes take memory through TSyntaxNode's operator new).
  void DestroyChildren() noexcept;
  static const std::u16string& EmptyFileName() {
    static const std::u16string empty;
    return empty;
  }
  static const TSharedFileName& NoFileName() {
    static const TSharedFileName none;
    return none;
  }
  friend class TNodeMemoryRelease;
  // The arena in the header before the node; only for a node in an arena.
  const void* HeaderArena() const {
    uintptr_t word;
    std::memcpy(&word, reinterpret_cast<const char*>(this) - sizeof word, sizeof word);
    return reinterpret_cast<const void*>(word & ~uintptr_t(1));
  }
  // The node's arena, when it lies in one, else null.
  struct TSyntaxNodeArena* Arena() const;
  // The arena this thread is cutting from, when the node lies in it.
  struct TSyntaxNodeArena* ArenaBeingCut() const;
  // Told after the node took memory of the heap for itself.
  void NoteHeapMemory() noexcept {
    if (FInArena) NoteHeapMemoryInArena();
  }
  void NoteHeapMemoryInArena() noexcept;
  // For the tree builder's node stack, which names and places the nodes,
  // and for the conversion of its raw expression nodes.
  friend class TNodeStack;
  friend class TExpressionTools;
  // Where a new node stands: its position, and its file name as
  // SetFileName(ArenaName, *Name) takes it. Arena, when not null, is an
  // arena this thread cuts from (its scope still alive) that holds
  // ArenaName, or that needs none as Name is null: a new node is cut from
  // it with no more checks of the place. The node stack finds it, with the
  // name, once for each file of a run.
  struct TNewNodePlace {
    int32_t Line;
    int32_t Col;
    const TArenaFileName* ArenaName;
    const TSharedFileName* Name;
    struct TSyntaxNodeArena* Arena;
  };
  // The arena being cut on this thread, null for none.
  static struct TSyntaxNodeArena* ArenaOfThisThread();
  // A new node of class T, one of this unit's, at Place as the last child;
  // for a valued node with Value as its value; for a plain node named so,
  // with Text as its only attribute, Key.
  template <typename T>
  T* AddNewChild(TSyntaxNodeType typ, const TNewNodePlace& place);
  template <typename T>
  T* AddNewChild(TSyntaxNodeType typ, std::u16string_view value, const TNewNodePlace& place);
  TSyntaxNode* AddNewNamedChild(TSyntaxNodeType typ, TAttributeName key, std::u16string_view text,
                                const TNewNodePlace& place);
  // Where the text given to a new node goes.
  enum class TNewText : uint8_t { None, Value, Attribute };
  // AddNewChild in any case.
  template <typename T, TNewText Text>
  T* AddNewChildSlowly(TSyntaxNodeType typ, TAttributeName key, std::u16string_view text,
                       const TNewNodePlace& place);
  // AddNewChild: the common case on a short path, the others handed on
  // as tail calls, so that the common one needs no frame of its own.
  template <typename T, TNewText Text>
  T* AddNewChildQuickly(TSyntaxNodeType typ, TAttributeName key, std::u16string_view text,
                        const TNewNodePlace& place);
  // Appends Child, a new node, to children that need new memory for it;
  // their memory comes from ListArena (the heap when null). Returns Child.
  template <typename T>
  T* AppendGrowing(T* child, struct TSyntaxNodeArena* listArena);
  // MakeText, for this unit's own calls, with ArenaBeingCut() given.
  TNodeText MakeTextIn(struct TSyntaxNodeArena* arena, std::u16string_view text);
  // Appends Node (not null) as the last child; KnownClass: it is of one of
  // this unit's classes.
  template <bool KnownClass>
  TSyntaxNode* AdoptChild(TSyntaxNodePtr& node, const struct TSyntaxNodeArena* current);
  // Told after `child` joined this node's children; Current is the arena
  // this thread cuts from.
  template <bool KnownClass>
  void NoteChildAdded(const TSyntaxNode& child, const struct TSyntaxNodeArena* current);
  void NoteChildAddedSlowly(const TSyntaxNode& child);
  // Told when Children leave this node's children.
  void NoteChildrenRemoved(std::span<const TSyntaxNodePtr> children) noexcept;
  // Frees the subtree with its arena, when all the arena's nodes lie in it;
  // says whether it did.
  bool ReleaseWholeArena() noexcept;

  // The flags first: they are read with the arena's header, just before.
  TSyntaxNodeType FTyp;
  bool FInArena;              // the node was cut from an arena
  bool FHeapTexts = false;    // some text of the node is on the heap
  bool FNameCounted = false;  // FName is the node's own
  int32_t FCol = 0;
  // The file name: a counted reference the arena keeps for all its nodes
  // from one file (for a node named while its arena was cutting nodes on
  // this thread), or else one of the node's own on the heap (FNameCounted);
  // null for no name.
  const TSharedFileName* FName = nullptr;
  TAttributeList FAttributes;
  TChildList FChildNodes;
  TSyntaxNode* FParentNode = nullptr;
  // Last: the first field of a derived class, of 4-byte alignment, takes
  // the room after it.
  int32_t FLine = 0;
};

// A node that spans a region: the end position is set when the construct closes.
class TCompoundSyntaxNode : public TSyntaxNode {
 public:
  using TSyntaxNode::TSyntaxNode;
  int32_t EndCol() const { return FEndCol; }
  void SetEndCol(int32_t col) { FEndCol = col; }
  int32_t EndLine() const { return FEndLine; }
  void SetEndLine(int32_t line) { FEndLine = line; }

 protected:
  TSyntaxNodePtr CloneNode() const override;

 private:
  int32_t FEndCol = 0;
  int32_t FEndLine = 0;
};

// A node that carries a text such as a name or a literal.
class TValuedSyntaxNode : public TSyntaxNode {
 public:
  using TSyntaxNode::TSyntaxNode;
  ~TValuedSyntaxNode() override { FreeText(FValue); }
  // Valid until the value changes or the node goes.
  std::u16string_view Value() const { return FValue; }
  void SetValue(std::u16string_view value) { ReplaceText(FValue, value); }

 protected:
  TSyntaxNodePtr CloneNode() const override;

 private:
  friend class TSyntaxNode;  // which gives a new node its value
  TNodeText FValue;
};

// A comment; kept in the tree builder's comment list, not in the tree.
class TCommentNode : public TSyntaxNode {
 public:
  using TSyntaxNode::TSyntaxNode;
  ~TCommentNode() override { FreeText(FText); }
  // Valid until the text changes or the node goes.
  std::u16string_view Text() const { return FText; }
  void SetText(std::u16string_view text) { ReplaceText(FText, text); }

 protected:
  TSyntaxNodePtr CloneNode() const override;

 private:
  TNodeText FText;
};

// What a parse raises: a message at a line and column of a file.
class EParserException : public Exception {
 public:
  EParserException(int32_t line, int32_t col, std::u16string fileName, std::u16string_view msg);
  const std::u16string& FileName() const { return FFileName; }
  int32_t Line() const { return FLine; }
  int32_t Col() const { return FCol; }

 private:
  std::u16string FFileName;
  int32_t FLine;
  int32_t FCol;
};

// ---- Expression trees ----------------------------------------------------

enum TOperatorKind : uint8_t { okUnary, okBinary };
enum TOperatorAssocType : uint8_t { atLeft, atRight };

struct TOperatorInfo {
  TSyntaxNodeType Typ;
  uint8_t Priority;  // 1 binds tightest
  TOperatorKind Kind;
  TOperatorAssocType AssocType;
};

class TOperators {
 public:
  static bool IsOpName(TSyntaxNodeType typ);
  // The operator's row; only for kinds IsOpName accepts.
  static const TOperatorInfo& GetItem(TSyntaxNodeType typ);
};

// Turns the flat list of raw expression nodes that the tree builder collects
// into an operator tree.
class TExpressionTools {
 public:
  // Clones of the raw nodes with the implicit ntCall and ntGeneric operators
  // inserted; ntCall entries and ntAlignmentParam subtrees are left out.
  static TOwnedNodeList PrepareExpr(const TSyntaxNodeList& exprNodes);
  // The same, taking the raw nodes themselves instead of clones of them;
  // the nodes left out are freed.
  static TOwnedNodeList PrepareExpr(TOwnedNodeList exprNodes);
  // Reverse Polish order by operator priority; the bracket markers are freed.
  static TOwnedNodeList ExprToReverseNotation(TOwnedNodeList expr);
  // Folds a reverse Polish list into a tree appended as a child of `root`.
  static void NodeListToTree(TOwnedNodeList expr, TSyntaxNode* root);
  // The three steps in a row. The raw nodes stay with their owner; any
  // failure becomes an EParserException at the position of `newRoot`, and
  // every node made on the way is freed.
  static void RawNodeListToTree(TSyntaxNode* rawParentNode, const TSyntaxNodeList& rawNodeList,
                                TSyntaxNode* newRoot);
  // The same, taking the raw nodes themselves, which are no node's
  // children (the tree builder collects them apart) and of this unit's
  // classes: those that go into the tree are taken out of RawNodes, the
  // others are left there. RawParent, the node they were collected for,
  // gives the implicit operators their position.
  static void RawNodeListToTree(const TSyntaxNode& rawParent, std::span<TSyntaxNodePtr> rawNodes,
                                TSyntaxNode* newRoot);
  // Whether a raw node alone is its own tree: an operand, no operator and
  // no marker of brackets, calls or type arguments.
  static bool IsPlainOperand(const TSyntaxNode& node) { return PlainOperandKinds[node.Typ()]; }

 private:
  // IsPlainOperand by node kind.
  static const std::array<bool, SyntaxNodeTypeCount> PlainOperandKinds;
  // The three steps in a row, the nodes handed on one at a time; those that
  // go into the tree are taken out of Nodes. PlaceOf(i) gives the node
  // whose position an implicit operator in front of the i-th node takes;
  // Attach(Parent, First, Second) appends First and then Second (when not
  // null) to Parent's children.
  template <typename TPlaceOf, typename TAttach>
  static void ConvertRawNodes(std::span<TSyntaxNodePtr> nodes, TPlaceOf placeOf, TAttach attach,
                              TSyntaxNode* newRoot);
  // Attach for any nodes.
  static void AttachNodes(TSyntaxNode& parent, TSyntaxNodePtr&& first, TSyntaxNodePtr&& second);
  // Attach for the tree builder's raw nodes, which are of this unit's
  // classes; an operator gets room for exactly its two operands.
  static void AttachRawNodes(TSyntaxNode& parent, TSyntaxNodePtr&& first, TSyntaxNodePtr&& second);
  // AttachRawNodes for an operator's two operands.
  static void AttachOperands(TSyntaxNode& parent, TSyntaxNodePtr&& first, TSyntaxNodePtr&& second,
                             struct TSyntaxNodeArena* current);
  static TSyntaxNodePtr CreateNodeWithParentsPosition(TSyntaxNodeType typ, const TSyntaxNode* parent);
  // The tree of a raw list of a common short shape, made directly; false
  // (nothing done) for any other list.
  static bool ConvertCommonShape(const TSyntaxNode& rawParent, std::span<TSyntaxNodePtr> raw, TSyntaxNode* newRoot);
};
