/*
 * Packs the nine texts of a reported result into one reference-counted heap block and gives the
 * record pointers into it. Building a record from a TTestResult measures, allocates and fills the
 * block; copies add a reference, moves hand theirs over, and the last holder to go frees it. A
 * record's text fields and its block pointer therefore have to change together, since the fields
 * own nothing.
 */
#include <cstdlib>
#include <new>

#include "Bramblecast.GUI.ResultsFrame.h"
#include "Bramblecast.TestResult.Helper.h"

// A block: its count of holders, then each distinct text as its length (32
// bits) followed by its characters.
class TResultTexts {
 public:
  uint32_t Refs = 0;
};

namespace {

constexpr size_t LengthSize = sizeof(uint32_t);

struct TEmptyText {
  // Length must sit right before Chars, because TResultText::size() reads the four bytes ahead of
  // the characters; here it finds 0.
  uint32_t Length = 0;
  char Chars[1] = {'\0'};
};
// Constant initialization lets a default TResultText in a static object point here before dynamic
// initialization has run.
constinit const TEmptyText EmptyText{};

void Acquire(TResultTexts* texts) {
  if (texts) ++texts->Refs;
}

void Release(TResultTexts* texts) {
  if (texts && --texts->Refs == 0) {
    texts->~TResultTexts();
    ::operator delete(texts);
  }
}

// The texts of a result in the order of TNodeResult's fields.
constexpr size_t TextCount = 9;
using TTextFields = std::array<TResultText TNodeResult::*, TextCount>;
constexpr TTextFields Fields = {&TNodeResult::TestName,   &TNodeResult::FixtureName,     &TNodeResult::TestKey,
                                &TNodeResult::UnitName,   &TNodeResult::ClassName,       &TNodeResult::MethodName,
                                &TNodeResult::Path,       &TNodeResult::ExceptionMessage, &TNodeResult::Status};

}  // namespace

const char* TResultText::EmptyChars() { return EmptyText.Chars; }

TNodeResult::TNodeResult(const TTestResult& r)
    : ResultType(r.ResultType), HasResult(r.HasResult), Duration(r.Duration), LineNumber(r.LineNumber) {
  // Must keep the order of Fields, as one index i addresses both arrays.
  const std::string* texts[TextCount] = {&r.TestName,  &r.FixtureName, &r.TestKey,
                                         &r.UnitName,  &r.ClassName,   &r.MethodName,
                                         &r.Path,      &r.ExceptionMessage, &r.Status};
  // Each text that an earlier one repeats (a class named as its fixture, a
  // method as its test) or that is empty takes no room of its own.
  size_t same[TextCount];
  size_t bytes = sizeof(TResultTexts);
  for (size_t i = 0; i < TextCount; ++i) {
    same[i] = i;
    if (texts[i]->empty()) continue;
    for (size_t j = 0; j < i; ++j)
      if (*texts[j] == *texts[i]) {
        // The scan starts at 0, so j is the first occurrence and has its own copy; the filling
        // loop sets field j before field i needs it.
        same[i] = j;
        break;
      }
    // With "Adds" as both TestName and MethodName and the rest empty, bytes is 4 + 4 + 4 = 12, and
    // same[5] is 0.
    if (same[i] == i) bytes += LengthSize + texts[i]->size();
  }
  // With no text at all, texts_ stays null and the fields keep pointing at EmptyText.
  if (bytes == sizeof(TResultTexts)) return;
  // The lengths are at most the listener's body size: they fit 32 bits.
  char* block = static_cast<char*>(::operator new(bytes));
  texts_ = ::new (block) TResultTexts();
  texts_->Refs = 1;
  char* at = block + sizeof(TResultTexts);
  for (size_t i = 0; i < TextCount; ++i) {
    if (texts[i]->empty()) continue;
    if (same[i] != i) {
      this->*Fields[i] = this->*Fields[same[i]];
      continue;
    }
    const auto length = static_cast<uint32_t>(texts[i]->size());
    // Copied bytewise because a length that follows, say, a five-character text is not aligned for
    // uint32_t.
    std::memcpy(at, &length, LengthSize);
    at += LengthSize;
    // No terminator is written, so data() is only meaningful together with size().
    std::memcpy(at, texts[i]->data(), length);
    this->*Fields[i] = TResultText(at);
    at += length;
  }
}

TNodeResult TNodeResult::Named(std::string_view name) {
  TTestResult r;
  r.ResultType = TResultType::Skipped;
  r.TestName = name;
  return TNodeResult(r);
}

// Copies share the block; the fields are copied member by member.
TNodeResult::TNodeResult(const TNodeResult& other)
    : ResultType(other.ResultType),
      HasResult(other.HasResult),
      Duration(other.Duration),
      LineNumber(other.LineNumber),
      TestName(other.TestName),
      FixtureName(other.FixtureName),
      TestKey(other.TestKey),
      UnitName(other.UnitName),
      ClassName(other.ClassName),
      MethodName(other.MethodName),
      Path(other.Path),
      ExceptionMessage(other.ExceptionMessage),
      Status(other.Status),
      texts_(other.texts_) {
  Acquire(texts_);
}

// Delegating first leaves texts_ null, which the assignment's Release needs.
TNodeResult::TNodeResult(TNodeResult&& other) noexcept : TNodeResult() { *this = std::move(other); }

TNodeResult& TNodeResult::operator=(const TNodeResult& other) {
  if (this == &other) return *this;
  TNodeResult copy(other);
  return *this = std::move(copy);
}

TNodeResult& TNodeResult::operator=(TNodeResult&& other) noexcept {
  if (this == &other) return *this;
  // If both records share the block, other's reference still keeps it alive here.
  Release(texts_);
  ResultType = other.ResultType;
  HasResult = other.HasResult;
  Duration = other.Duration;
  LineNumber = other.LineNumber;
  for (TResultText TNodeResult::*field : Fields) {
    this->*field = other.*field;
    // Without this reset the source's views could outlast the block it no longer holds.
    other.*field = TResultText();
  }
  texts_ = other.texts_;
  other.texts_ = nullptr;
  return *this;
}

TNodeResult::~TNodeResult() { Release(texts_); }

TTestResult TNodeResult::ToTestResult() const {
  TTestResult r;
  r.ResultType = ResultType;
  r.TestName = TestName;
  r.FixtureName = FixtureName;
  r.TestKey = TestKey;
  r.Duration = Duration;
  r.UnitName = UnitName;
  r.ClassName = ClassName;
  r.MethodName = MethodName;
  r.Path = Path;
  r.LineNumber = LineNumber;
  r.ExceptionMessage = ExceptionMessage;
  r.Status = Status;
  r.HasResult = HasResult;
  return r;
}

// The :: is needed, since the member of the same name hides the free function.
std::string TNodeResult::DisplayMessage() const { return ::DisplayMessage(ExceptionMessage); }
