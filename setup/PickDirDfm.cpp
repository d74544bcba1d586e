// The directory picker's definition.
#include "setup/PickDir.h"

void TPickDirDlg::CreateWindowDefinition() {
  SetName("PickDirDlg");
  SetCaption("Pick Directory");
  SetBorderStyle(bsDialog);
  SetBorderIcons(0);
  SetPosition(poScreenCenter);
  SetClientWidth(300);
  SetClientHeight(330);
  Font()->SetName("MS Sans Serif");
  Font()->SetSize(8);

  edPath = new TEdit(this);
  edPath->SetName("edPath");
  edPath->SetParent(this);
  // The edit spans the top; the tree, aligned to the client, fills what the edit, the drive box
  // and the button panel leave.
  edPath->SetAlign(alTop);

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetAlign(alBottom);
  Panel1->SetHeight(41);
  Panel1->SetBevelOuter(bvNone);
  Panel1->SetCaption("");

  btnOK = new TButton(this);
  btnOK->SetName("btnOK");
  btnOK->SetParent(Panel1);
  // Bounds are relative to the panel: 130+75 and 214+75 end at 205 and 289, 11 pixels short of the
  // 300-wide client's right edge.
  btnOK->SetBounds(130, 8, 75, 25);
  btnOK->SetCaption("OK");
  btnOK->SetModalResult(mrOk);
  btnOK->SetDefault(true);

  btnCancel = new TButton(this);
  btnCancel->SetName("btnCancel");
  btnCancel->SetParent(Panel1);
  btnCancel->SetBounds(214, 8, 75, 25);
  btnCancel->SetCaption("Cancel");
  btnCancel->SetModalResult(mrCancel);
  btnCancel->SetCancel(true);

  DriveBox = new TDriveComboBox(this);
  DriveBox->SetName("DriveBox");
  DriveBox->SetParent(this);
  DriveBox->SetAlign(alBottom);
  // A drive choice moves the tree, and each tree change overwrites the edit with the tree's
  // folder, replacing anything typed there.
  DriveBox->OnChange = [this](TObject* S) { DriveBoxChange(S); };

  DirBox = new TDirectoryOutline(this);
  DirBox->SetName("DirBox");
  DirBox->SetParent(this);
  DirBox->SetAlign(alClient);
  DirBox->OnChange = [this](TObject* S) { DirBoxChange(S); };

  // Assigned before the constructor's AfterConstruction call; FormCreate places the drive box and
  // the tree at the program's folder.
  OnCreate = [this](TObject* S) { FormCreate(S); };
}
