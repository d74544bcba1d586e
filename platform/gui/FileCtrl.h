// The file controls: the drive box (the system's mount points), the file list
// of one folder filtered by masks, and the filter box that chooses the masks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/SysUtils.h"
#include "platform/gui/StdCtrls.h"

class QObject;

// The mount points of the system's disks: the root first, then by name.
std::vector<std::string> MountPoints();
// The mount point holding Path (the longest listed one that contains it).
std::string MountPointOf(const std::string& Path);

// ---------------------------------------------------------------------------

class TDriveComboBox : public TCustomComboBox {
 public:
  explicit TDriveComboBox(TComponent* AOwner);
  // The mount point shown.
  const std::string& Drive() const { return FDrive; }
  // Shows the mount point holding Path; fires OnChange when it changes.
  void SetDrive(const std::string& Path);

 protected:
  void Change() override;

 private:
  void ReadDrives();
  std::string FDrive;
};

// ---------------------------------------------------------------------------

// Kinds of entries a file list shows (a set, one bit each).
enum : unsigned {
  ftReadOnly = 0x01,
  ftHidden = 0x02,
  ftSystem = 0x04,
  ftVolumeID = 0x08,
  ftDirectory = 0x10,
  ftArchive = 0x20,
  ftNormal = 0x80,
};
using TFileType = unsigned;

class TFileListBox : public TCustomListBox {
 public:
  explicit TFileListBox(TComponent* AOwner);
  ~TFileListBox() override;

  // The folder listed, without a trailing separator (the root aside).
  const std::string& Directory() const { return FDirectory; }
  // Lists Dir (refills and fires OnChange).
  void SetDirectory(const std::string& Dir);
  // Patterns separated by ";" ("*.bmp;*.gif"), matched without regard to case.
  const std::string& Mask() const { return FMask; }
  void SetMask(const std::string& Value);
  TFileType FileType() const { return FFileType; }
  void SetFileType(TFileType Value);
  bool ShowGlyphs() const { return FShowGlyphs; }
  void SetShowGlyphs(bool Value);
  // The full path of the selected file, "" when none.
  std::string FileName() { return GetFileName(); }
  // Selects the item for the file FileName names (its folder becomes the
  // directory when it has one).
  void SetFileName(const std::string& Value);
  // An edit that shows the selected name, or the mask when none.
  TEdit* FileEdit() const { return FFileEdit; }
  void SetFileEdit(TEdit* Value);
  // Lists the folder again.
  void Update() { ReadFileNames(); }
  // Whether the folder is still to be read. A box made with a mask of its
  // own reads nothing until its folder is set, it is listed again (Update),
  // its items or selection are first asked for, or it is shown (then once
  // its window has been painted): the window that holds it usually sets
  // its own folder first. Until then a mask or type set is kept and told
  // (OnChange) without reading.
  bool ReadPending() const { return FReadPending; }

  TNotifyEvent OnChange;

 protected:
  // Fills the list from Directory, Mask and FileType; ends with Change.
  virtual void ReadFileNames();
  // The full path of the selected item.
  virtual std::string GetFileName();
  void DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) override;
  void SelectionChangedByUser() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Fires OnChange and updates FileEdit.
  virtual void Change();
  // Sets the mask from a constructor: the folder is read when first needed.
  void SetMaskPending(const std::string& Value);
  // Reads the folder now when it is still to be read; a folder that cannot
  // be read then leaves the list empty.
  void ItemsNeeded() const override;
  // The attribute word FindFirst is asked with, from FileType.
  int SearchAttributes() const;
  // Whether an entry found is listed: never a folder; otherwise when
  // FileType holds ftNormal or the entry shares an attribute with it.
  bool Listed(const TSearchRec& F) const;
  // The entries of Directory matching Mask, each once, sorted by name
  // without regard to case.
  std::vector<TSearchRec> FindFiles() const;

 private:
  std::string FDirectory;
  std::string FMask = "*.*";
  TFileType FFileType = ftNormal;
  bool FShowGlyphs = false;
  TEdit* FFileEdit = nullptr;
  int FLastSel = -1;
  mutable bool FReadPending = false;
  bool FQuietRead = false;
  // Reads a box still to be read once it is shown.
  std::unique_ptr<QObject> FShowWatch;
};

// ---------------------------------------------------------------------------

class TFilterComboBox : public TCustomComboBox {
 public:
  explicit TFilterComboBox(TComponent* AOwner);
  // "Description|pattern;pattern|Description|pattern..."
  const std::string& Filter() const { return FFilter; }
  void SetFilter(const std::string& Value);
  // The patterns of the selected item ("*.*" when none is selected).
  std::string Mask() const;
  // A file list whose Mask follows the user's choice.
  TFileListBox* FileList() const { return FFileList; }
  void SetFileList(TFileListBox* Value);

 protected:
  void Change() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  std::string FFilter;
  std::vector<std::string> FMasks;
  TFileListBox* FFileList = nullptr;
};
