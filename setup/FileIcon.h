// TFileIcon: where a shortcut's icon comes from, a file and an index in it.
#pragma once

#include <string>

#include "platform/core/Classes.h"

class TFileIcon : public TPersistent {
 public:
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  int IconIndex() const { return FIconIndex; }
  void SetIconIndex(int Value) { FIconIndex = Value; }
  // Copies both from another TFileIcon.
  void Assign(TPersistent* Source) override;

 private:
  std::string FFileName;
  int FIconIndex = 0;
};
