/*
 * Keeps one text for the process behind a mutex. Each write replaces it and raises a counter that
 * clearing leaves alone; an empty string written still counts as text.
 */
#include "Vcl.Clipbrd.h"

std::string TClipboard::AsText() const {
  std::lock_guard lock(m_);
  return text_;
}

void TClipboard::SetAsText(const std::string& text) {
  std::lock_guard lock(m_);
  text_ = text;
  hasText_ = true;
  ++writes_;
}

bool TClipboard::HasText() const {
  std::lock_guard lock(m_);
  return hasText_;
}

void TClipboard::Clear() {
  std::lock_guard lock(m_);
  text_.clear();
  hasText_ = false;
}

int32_t TClipboard::WriteCount() const {
  std::lock_guard lock(m_);
  return writes_;
}

TClipboard& Clipboard() {
  static TClipboard clipboard;
  return clipboard;
}
