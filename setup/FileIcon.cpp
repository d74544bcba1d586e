/*
 * Copies name and index from a TFileIcon; other sources go to TPersistent::Assign.
 */
#include "setup/FileIcon.h"

void TFileIcon::Assign(TPersistent* Source) {
  if (auto* Icon = dynamic_cast<TFileIcon*>(Source)) {
    FFileName = Icon->FFileName;
    FIconIndex = Icon->FIconIndex;
    return;
  }
  TPersistent::Assign(Source);
}
