// The directory picker of the path page: a folder tree, the drive (mount
// point) it shows and the chosen path.
#pragma once

#include <string>

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/FileCtrl.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Outline.h"
#include "platform/gui/StdCtrls.h"

class TPickDirDlg : public TForm {
 public:
  explicit TPickDirDlg(TComponent* AOwner);

  TEdit* edPath;
  TDirectoryOutline* DirBox;
  TDriveComboBox* DriveBox;
  TPanel* Panel1;
  TButton* btnOK;
  TButton* btnCancel;

  void FormCreate(TObject* Sender);
  void DriveBoxChange(TObject* Sender);
  void DirBoxChange(TObject* Sender);
  // Shows the nearest existing folder of Path in the tree and Path itself in
  // the edit. A path that is not absolute becomes "/".
  void SetPath(const std::string& Path);
  std::string GetPath() const;

 private:
  void CreateWindowDefinition();
};

// The folder SetPath shows for Path: the nearest existing one, walking up
// one component at a time and stopping at "/".
std::string NearestExistingFolder(const std::string& Path);
