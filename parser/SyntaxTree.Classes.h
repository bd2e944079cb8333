// Unit SyntaxTree.Classes: the nodes of the syntax tree, the parse exception,
// and the conversion of flat operator lists into expression trees.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <span>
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
  TNodeText() = default;
  std::u16string_view View() const { return {FData, FSize}; }
  operator std::u16string_view() const { return View(); }
  bool empty() const { return FSize == 0; }
  size_t size() const { return FSize; }
  friend bool operator==(const TNodeText& a, std::u16string_view b) { return a.View() == b; }

 private:
  friend class TSyntaxNode;
  TNodeText(const char16_t* data, uint32_t size, bool onHeap) : FData(data), FSize(size), FOnHeap(onHeap) {}

  const char16_t* FData = u"";
  uint32_t FSize = 0;
  bool FOnHeap = false;
};

// A text that outlives every node (a constant): a node refers to it
// without a copy.
struct TFixedText {
  std::u16string_view Text;
};

using TAttributeEntry = std::pair<TAttributeName, TNodeText>;
// A file name shared by the many nodes that come from one file.
using TSharedFileName = std::shared_ptr<const std::u16string>;

// A list that holds its first item in place and moves all items to the
// heap only when a second one comes: most nodes have one attribute and one
// child at most. TSlot says which item value stands for "none".
template <typename T, typename TSlot>
class TFirstInPlaceList {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  TFirstInPlaceList() = default;
  TFirstInPlaceList(const TFirstInPlaceList&) = delete;
  TFirstInPlaceList& operator=(const TFirstInPlaceList&) = delete;
  TFirstInPlaceList(TFirstInPlaceList&& other) noexcept
      : FOne(std::exchange(other.FOne, TSlot::None())), FMore(std::move(other.FMore)) {}
  TFirstInPlaceList& operator=(TFirstInPlaceList&& other) noexcept {
    FOne = std::exchange(other.FOne, TSlot::None());
    FMore = std::move(other.FMore);
    return *this;
  }

  const_iterator begin() const { return FMore ? FMore->data() : &FOne; }
  const_iterator end() const { return FMore ? FMore->data() + FMore->size() : &FOne + (HasOne() ? 1 : 0); }
  iterator begin() { return const_cast<iterator>(std::as_const(*this).begin()); }
  iterator end() { return const_cast<iterator>(std::as_const(*this).end()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  size_t size() const { return FMore ? FMore->size() : (HasOne() ? 1 : 0); }
  bool empty() const { return FMore ? FMore->empty() : !HasOne(); }
  const T* data() const { return begin(); }
  const T& operator[](size_t i) const { return begin()[i]; }
  const T& front() const { return *begin(); }
  const T& back() const { return end()[-1]; }

  // Appends an item, which must not be the "none" value.
  void push_back(T&& item) {
    if (FMore) {
      FMore->push_back(std::move(item));
    } else if (!HasOne()) {
      FOne = std::move(item);
    } else {
      FMore = std::make_unique<std::vector<T>>();
      FMore->reserve(4);
      FMore->push_back(std::exchange(FOne, TSlot::None()));
      FMore->push_back(std::move(item));
    }
  }
  void reserve(size_t count) {
    if (count > 1 && !FMore && !HasOne()) {
      FMore = std::make_unique<std::vector<T>>();
      FMore->reserve(count);
    }
  }
  // Removes the item at `pos` and hands it over.
  T take(const_iterator pos) {
    if (!FMore) return std::exchange(FOne, TSlot::None());
    const auto index = pos - FMore->data();
    T item = std::move((*FMore)[index]);
    FMore->erase(FMore->begin() + index);
    return item;
  }
  // All items, handed over in order.
  std::vector<T> release() {
    std::vector<T> items;
    if (FMore)
      items = std::move(*std::exchange(FMore, nullptr));
    else if (HasOne())
      items.push_back(std::exchange(FOne, TSlot::None()));
    return items;
  }
  // Takes the items as the list's own, when it holds none yet.
  void adopt(std::vector<T> items) {
    if (items.size() == 1)
      FOne = std::move(items.front());
    else if (items.size() > 1)
      FMore = std::make_unique<std::vector<T>>(std::move(items));
  }
  void clear() {
    FOne = TSlot::None();
    FMore.reset();
  }

 private:
  bool HasOne() const { return !TSlot::IsNone(FOne); }

  // While FMore is null the list holds FOne or nothing; once it is made,
  // every item is in it (FOne stays "none").
  T FOne = TSlot::None();
  std::unique_ptr<std::vector<T>> FMore;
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

 private:
  struct TSyntaxNodeArena* FPrevious;
  struct TSyntaxNodeArena* FArena;
};

class TSyntaxNode {
 public:
  explicit TSyntaxNode(TSyntaxNodeType typ) : FTyp(typ) {}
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
  std::vector<TSyntaxNodePtr> ExtractChildren() { return FChildNodes.release(); }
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
  void SetAttribute(TAttributeName key, TFixedText value);
  // The value of the attribute, empty when it is missing; valid until the
  // attribute changes or the node goes.
  std::u16string_view GetAttribute(TAttributeName key) const;
  bool HasAttribute(TAttributeName key) const;
  void ClearAttributes();

  int32_t Col() const { return FCol; }
  void SetCol(int32_t col) { FCol = col; }
  int32_t Line() const { return FLine; }
  void SetLine(int32_t line) { FLine = line; }
  const std::u16string& FileName() const { return FFileName ? *FFileName : EmptyFileName(); }
  void SetFileName(std::u16string fileName) {
    FFileName = fileName.empty() ? nullptr : std::make_shared<const std::u16string>(std::move(fileName));
  }
  // The name held in common with other nodes (null for no name).
  const TSharedFileName& SharedFileName() const { return FFileName; }
  void SetFileName(TSharedFileName fileName) { FFileName = std::move(fileName); }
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
  TNodeText MakeText(std::u16string_view text) const;
  static TNodeText FixedText(std::u16string_view text) {
    return {text.data(), static_cast<uint32_t>(text.size()), false};
  }
  // Sets the attribute to Value, which the node takes over.
  void PutAttribute(TAttributeName key, TNodeText value);
  // Slot, a text of this node, becomes a copy of Text (which may be Slot's
  // own characters).
  void ReplaceText(TNodeText& slot, std::u16string_view text) const {
    TNodeText copy = MakeText(text);
    FreeText(slot);
    slot = copy;
  }
  static void FreeText(TNodeText& text) noexcept {
    if (text.FOnHeap) delete[] text.FData;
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

  int32_t FCol = 0;
  int32_t FLine = 0;
  TSharedFileName FFileName;
  TAttributeList FAttributes;
  TChildList FChildNodes;
  TSyntaxNodeType FTyp;
  bool FHeapTexts = false;  // some attribute text is on the heap
  TSyntaxNode* FParentNode = nullptr;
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
  // The same, taking the raw nodes themselves (for a caller that would
  // free them next); they are used up whether or not the conversion fails.
  static void RawNodeListToTree(TOwnedNodeList rawNodeList, TSyntaxNode* newRoot);

 private:
  static TSyntaxNodePtr CreateNodeWithParentsPosition(TSyntaxNodeType typ, const TSyntaxNode* parent);
};
