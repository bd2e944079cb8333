// Stand-in for the VCL's image lists. Headless: an image is known by a name
// (what it shows), so that a test can tell which picture went where.
#pragma once

#include <string>
#include <vector>

#include "System.Classes.h"

class TCustomImageList : public TComponent {
 public:
  using TComponent::TComponent;
  int Width = 16;
  int Height = 16;

  int Count() const { return static_cast<int>(images_.size()); }
  // Adds an image (an icon taken from another list, for example) and returns its index.
  int AddIcon(const std::string& image) {
    images_.push_back(image);
    return Count() - 1;
  }
  // The image at Index; empty when there is none.
  std::string GetIcon(int index) const {
    return index >= 0 && index < Count() ? images_[static_cast<size_t>(index)] : std::string();
  }
  void Clear() { images_.clear(); }

 private:
  std::vector<std::string> images_;
};

class TImageList : public TCustomImageList {
 public:
  using TCustomImageList::TCustomImageList;
};
