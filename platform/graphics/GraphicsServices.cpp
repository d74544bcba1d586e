// The real implementations of the graphics services.
#include "platform/graphics/GraphicsServices.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>

#include "platform/graphics/GraphicsQt.h"

namespace {

// A white page with a folded corner, for files the theme has no icon for.
QImage GenericDocumentIcon() {
  // Drawn at 16x16 with antialiasing off, so each one-pixel outline falls on whole pixels.
  QImage Img(16, 16, QImage::Format_ARGB32);
  Img.fill(Qt::transparent);
  QPainter P(&Img);
  P.setRenderHint(QPainter::Antialiasing, false);
  P.setPen(QColor(96, 96, 96));
  P.setBrush(Qt::white);
  // The page runs from x 2 to 13 with the top-right corner cut from (10,0) to (13,3); the polyline
  // below then draws the fold over that cut.
  P.drawPolygon(QPolygon({QPoint(2, 0), QPoint(10, 0), QPoint(13, 3), QPoint(13, 15), QPoint(2, 15)}));
  P.drawPolyline(QPolygon({QPoint(10, 0), QPoint(10, 3), QPoint(13, 3)}));
  P.setPen(QColor(160, 160, 160));
  // Four grey text lines, at y 6, 8, 10 and 12.
  for (int Y = 6; Y <= 12; Y += 2) P.drawLine(4, Y, 11, Y);
  return Img;
}

bool ThemeFileIcon(const std::string& Path, TIcon* Icon) {
  // A null Icon is the only case that returns false; every other path ends with some image.
  if (!Icon) return false;
  QImage Img;
  // With no application instance the theme is not asked at all, and the generic icon below is
  // used.
  if (QGuiApplication::instance()) {
    QMimeDatabase Db;
    QString Name = QString::fromStdString(Path);
    // An existing file is typed by its content and name; any other path, such as a bare "x.png",
    // is typed by its extension alone.
    QMimeType Type = QFileInfo(Name).isFile() ? Db.mimeTypeForFile(Name) : Db.mimeTypeForFile(Name, QMimeDatabase::MatchExtension);
    QIcon I = QIcon::fromTheme(Type.iconName());
    if (I.isNull()) I = QIcon::fromTheme(Type.genericIconName());
    if (!I.isNull()) Img = I.pixmap(16, 16).toImage();
  }
  if (Img.isNull()) Img = GenericDocumentIcon();
  // A theme pixmap can come back at another size, so it is scaled to make every result exactly
  // 16x16.
  if (Img.width() != 16 || Img.height() != 16) Img = Img.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  Icon->SetImage(Img);
  return true;
}

}  // namespace

TGraphicsServices& GraphicsServices() {
  // Built once, on the first call, as a function-local static; later calls return the same object,
  // whose fields tests may overwrite in place.
  static TGraphicsServices Services = [] {
    TGraphicsServices S;
    S.DisplayDepth = [] { return 24; };
    S.ScreenPixelsPerInch = [] { return 96; };
    S.SmallFileIcon = ThemeFileIcon;
    return S;
  }();
  return Services;
}

// Sets the same three defaults as the initializer above and must stay in step with it; it also
// empties PrinterBackend, which the initializer never sets.
void ResetGraphicsServices() {
  TGraphicsServices& S = GraphicsServices();
  S.DisplayDepth = [] { return 24; };
  S.ScreenPixelsPerInch = [] { return 96; };
  S.SmallFileIcon = ThemeFileIcon;
  S.PrinterBackend = nullptr;
}

// Each wrapper calls whatever function the field holds at that moment, so a replacement takes
// effect on the next call; an empty field throws std::bad_function_call.
int DisplayDepth() { return GraphicsServices().DisplayDepth(); }
int ScreenPixelsPerInch() { return GraphicsServices().ScreenPixelsPerInch(); }
bool GetSmallFileIcon(const std::string& Path, TIcon* Icon) { return GraphicsServices().SmallFileIcon(Path, Icon); }
