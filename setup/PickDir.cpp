/*
 * Runs the directory picker: it starts at the program's folder, a drive choice moves the tree, and
 * each tree choice is copied into the path edit. GetPath returns that edit's text, which SetPath
 * may set to a path that does not exist yet.
 */
#include "setup/PickDir.h"

#include "platform/core/Services.h"

TPickDirDlg::TPickDirDlg(TComponent* AOwner) : TForm(AOwner) {
  CreateWindowDefinition();
  AfterConstruction();
}

std::string NearestExistingFolder(const std::string& Path) {
  std::string P = Path;
  // Walks up one step at a time: /opt/app/sub with only /opt existing becomes /opt/app/, then
  // /opt/app, then /opt/.
  while (!P.empty() && P != "/" && !DirectoryExists(P)) {
    if (P.back() == '/') {
      P.pop_back();  // a trailing separator first
      continue;
    }
    const std::size_t Slash = P.rfind('/');
    P = Slash == std::string::npos ? std::string() : P.substr(0, Slash + 1);
  }
  if (P.empty()) P = "/";
  while (P.size() > 1 && P.back() == '/') P.pop_back();
  return P;
}

void TPickDirDlg::FormCreate(TObject*) {
  const std::string Start = ExcludeTrailingPathDelimiter(Services().ProgramFolder());
  DriveBox->SetDrive(Start);
  DirBox->SetDirectory(Start);
}

void TPickDirDlg::DriveBoxChange(TObject*) { DirBox->SetDrive(DriveBox->Drive()); }

void TPickDirDlg::DirBoxChange(TObject*) { edPath->SetText(DirBox->Directory()); }

void TPickDirDlg::SetPath(const std::string& Path) {
  const std::string P = !Path.empty() && Path[0] == '/' ? Path : std::string("/");
  const std::string Folder = NearestExistingFolder(P);
  DriveBox->SetDrive(Folder);
  DirBox->SetDirectory(Folder);
  edPath->SetText(P);
}

std::string TPickDirDlg::GetPath() const { return edPath->Text(); }
