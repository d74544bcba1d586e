/*
 * Holds the library's numbered message table, with English, German, French, Dutch and Spanish
 * texts plus a spare column, and looks texts up by id in the column chosen by the global
 * PGLanguage. GetPGString indexes the table by position, so it relies on record i carrying id i,
 * which CheckPGLangStrEntries verifies. GetPGString1 to GetPGString3 build on each other: each
 * takes the previous level's result and fills one more placeholder, so a three-argument message
 * passes through all four functions.
 */
#include "imaging/PGMessages.h"

// Starts at column 0 (English). It is read on every lookup, so changing it affects only texts
// fetched afterwards. A value above 5 makes every lookup return an empty string.
Byte PGLanguage = 0;

// English, German, French, Dutch, Spanish, spare.
const TPGLangStrEntry PGLangStrEntries[PGLangStrEntryCount] = {
    {0, {"", "", "", "", "", ""}},
    {1, {"X, Y index out of range", "X-, Y-Index außerhalb des Bereichs", "Index X, Y hors limites",
         "X-, Y-index buiten bereik", "Índice X, Y fuera de rango", ""}},
    {2, {"No palette", "Keine Palette", "Pas de palette", "Geen palet", "Sin paleta", ""}},
    {3, {"Invalid palette index", "Ungültiger Palettenindex", "Index de palette non valide",
         "Ongeldige paletindex", "Índice de paleta no válido", ""}},
    {4, {"Unknown clipboard format", "Unbekanntes Zwischenablageformat", "Format de presse-papiers inconnu",
         "Onbekend klembordformaat", "Formato de portapapeles desconocido", ""}},
    {5, {"Invalid temporary file", "Ungültige temporäre Datei", "Fichier temporaire non valide",
         "Ongeldig tijdelijk bestand", "Archivo temporal no válido", ""}},
    {6, {"Unknown file format", "Unbekanntes Dateiformat", "Format de fichier inconnu", "Onbekend bestandsformaat",
         "Formato de archivo desconocido", ""}},
    {7, {"%S1 invalid", "%S1 ungültig", "%S1 non valide", "%S1 ongeldig", "%S1 no válido", ""}},
    {8, {"black and white", "schwarzweiß", "noir et blanc", "zwart-wit", "blanco y negro", ""}},
    {9, {"2 colors", "2 Farben", "2 couleurs", "2 kleuren", "2 colores", ""}},
    {10, {"16 shades of gray", "16 Graustufen", "16 niveaux de gris", "16 grijstinten", "16 tonos de gris", ""}},
    {11, {"16 system colors", "16 Systemfarben", "16 couleurs système", "16 systeemkleuren",
          "16 colores del sistema", ""}},
    {12, {"16 colors", "16 Farben", "16 couleurs", "16 kleuren", "16 colores", ""}},
    {13, {"256 shades of gray", "256 Graustufen", "256 niveaux de gris", "256 grijstinten", "256 tonos de gris",
          ""}},
    {14, {"256 colors", "256 Farben", "256 couleurs", "256 kleuren", "256 colores", ""}},
    {15, {"16.7 million colors", "16,7 Millionen Farben", "16,7 millions de couleurs", "16,7 miljoen kleuren",
          "16,7 millones de colores", ""}},
    {16, {"%S1 is empty", "%S1 ist leer", "%S1 est vide", "%S1 is leeg", "%S1 está vacío", ""}},
    {17,
     {"The graphic cannot be saved to a %S1 file with the current color resolution (%S2).\r\r"
      "The graphic will be saved with a different color resolution (%S3).",
      "Die Grafik kann nicht mit der aktuellen Farbauflösung (%S2) als %S1-Datei gespeichert werden.\r\r"
      "Die Grafik wird mit einer anderen Farbauflösung (%S3) gespeichert.",
      "L'image ne peut pas être enregistrée dans un fichier %S1 avec la résolution de couleurs actuelle (%S2).\r\r"
      "L'image sera enregistrée avec une autre résolution de couleurs (%S3).",
      "De afbeelding kan niet met de huidige kleurresolutie (%S2) als %S1-bestand worden opgeslagen.\r\r"
      "De afbeelding wordt met een andere kleurresolutie (%S3) opgeslagen.",
      "El gráfico no se puede guardar en un archivo %S1 con la resolución de color actual (%S2).\r\r"
      "El gráfico se guardará con otra resolución de color (%S3).",
      ""}},
    {18,
     {"The graphic cannot be saved with to a %S1 file with the current color resolution (%S2)",
      "Die Grafik kann nicht mit der aktuellen Farbauflösung (%S2) als %S1-Datei gespeichert werden",
      "L'image ne peut pas être enregistrée dans un fichier %S1 avec la résolution de couleurs actuelle (%S2)",
      "De afbeelding kan niet met de huidige kleurresolutie (%S2) als %S1-bestand worden opgeslagen",
      "El gráfico no se puede guardar en un archivo %S1 con la resolución de color actual (%S2)", ""}},
    {19, {"Unknown file extension \"%S1\"", "Unbekannte Dateierweiterung \"%S1\"",
          "Extension de fichier inconnue \"%S1\"", "Onbekende bestandsextensie \"%S1\"",
          "Extensión de archivo desconocida \"%S1\"", ""}},
    {20, {"Invalid value for %S1", "Ungültiger Wert für %S1", "Valeur non valide pour %S1",
          "Ongeldige waarde voor %S1", "Valor no válido para %S1", ""}},
    {21, {"Negative height", "Negative Höhe", "Hauteur négative", "Negatieve hoogte", "Altura negativa", ""}},
    {22, {"Negative width", "Negative Breite", "Largeur négative", "Negatieve breedte", "Anchura negativa", ""}},
    {23, {"Cannot apply this filter to a source that is identical to the target",
          "Dieser Filter kann nicht auf eine Quelle angewendet werden, die mit dem Ziel identisch ist",
          "Impossible d'appliquer ce filtre à une source identique à la cible",
          "Dit filter kan niet worden toegepast op een bron die gelijk is aan het doel",
          "No se puede aplicar este filtro a un origen idéntico al destino", ""}},
    {24, {"bit", "Bit", "bit", "bit", "bit", ""}},
    {25, {"Image files", "Bilddateien", "Fichiers image", "Afbeeldingsbestanden", "Archivos de imagen",
          "Image files"}},
    {26, {"All files", "Alle Dateien", "Tous les fichiers", "Alle bestanden", "Todos los archivos", ""}},
    {27, {"Invalid size of %S1", "Ungültige Größe von %S1", "Taille de %S1 non valide", "Ongeldige grootte van %S1",
          "Tamaño de %S1 no válido", ""}},
    {28, {"Warning", "Warnung", "Avertissement", "Waarschuwing", "Advertencia", ""}},
    {29, {"Operation aborted on user request", "Vorgang auf Benutzerwunsch abgebrochen",
          "Opération interrompue à la demande de l'utilisateur", "Bewerking op verzoek van de gebruiker afgebroken",
          "Operación cancelada a petición del usuario", ""}},
    {30, {"Not supported subformat", "Nicht unterstütztes Unterformat", "Sous-format non pris en charge",
          "Niet ondersteund subformaat", "Subformato no admitido", ""}},
    {31, {"%S1 failed", "%S1 fehlgeschlagen", "Échec de %S1", "%S1 mislukt", "%S1 ha fallado", ""}},
    {32, {"Unexpected end of file", "Unerwartetes Dateiende", "Fin de fichier inattendue",
          "Onverwacht einde van bestand", "Fin de archivo inesperado", ""}},
    {33, {"Unknown subformat", "Unbekanntes Unterformat", "Sous-format inconnu", "Onbekend subformaat",
          "Subformato desconocido", ""}},
    {34, {"Not a %S1 file", "Keine %S1-Datei", "Pas un fichier %S1", "Geen %S1-bestand", "No es un archivo %S1",
          ""}},
    {35, {"Width = 0 or Height = 0", "Breite = 0 oder Höhe = 0", "Largeur = 0 ou hauteur = 0",
          "Breedte = 0 of hoogte = 0", "Anchura = 0 o altura = 0", ""}},
    {36, {"Invalid color resolution", "Ungültige Farbauflösung", "Résolution de couleurs non valide",
          "Ongeldige kleurresolutie", "Resolución de color no válida", ""}},
    {37, {"Unsupported field type %S1", "Nicht unterstützter Feldtyp %S1", "Type de champ %S1 non pris en charge",
          "Niet ondersteund veldtype %S1", "Tipo de campo %S1 no admitido", ""}},
    {38, {"Invalid count of bytes in row %S1", "Ungültige Anzahl Bytes in Zeile %S1",
          "Nombre d'octets non valide dans la ligne %S1", "Ongeldig aantal bytes in rij %S1",
          "Número de bytes no válido en la fila %S1", ""}},
    {39, {"Unsupported Compression", "Nicht unterstützte Kompression", "Compression non prise en charge",
          "Niet ondersteunde compressie", "Compresión no admitida", ""}},
    {40, {"Saturation=0 and Hue defined", "Sättigung=0 und Farbton definiert", "Saturation=0 et teinte définie",
          "Verzadiging=0 en tint gedefinieerd", "Saturación=0 y tono definido", ""}},
    {41, {"%S1 out of range", "%S1 außerhalb des Bereichs", "%S1 hors limites", "%S1 buiten bereik",
          "%S1 fuera de rango", ""}},
    {42, {"OK", "OK", "OK", "OK", "Aceptar", ""}},
    {43, {"Cancel", "Abbrechen", "Annuler", "Annuleren", "Cancelar", ""}},
    {44, {"RGB Filter", "RGB-Filter", "Filtre RVB", "RGB-filter", "Filtro RGB", ""}},
    {45, {"R", "R", "R", "R", "R", ""}},
    {46, {"G", "G", "V", "G", "G", ""}},
    {47, {"B", "B", "B", "B", "B", ""}},
    {48, {"CMY Filter", "CMY-Filter", "Filtre CMJ", "CMY-filter", "Filtro CMY", ""}},
    {49, {"C", "C", "C", "C", "C", ""}},
    {50, {"M", "M", "M", "M", "M", ""}},
    {51, {"Y", "Y", "J", "Y", "Y", ""}},
    {52, {"YCbCr Filter", "YCbCr-Filter", "Filtre YCbCr", "YCbCr-filter", "Filtro YCbCr", ""}},
    {53, {"Y", "Y", "Y", "Y", "Y", ""}},
    {54, {"Cb", "Cb", "Cb", "Cb", "Cb", ""}},
    {55, {"Cr", "Cr", "Cr", "Cr", "Cr", ""}},
    {56, {"HLS Filter", "HLS-Filter", "Filtre TLS", "HLS-filter", "Filtro HLS", ""}},
    {57, {"H", "H", "T", "H", "H", ""}},
    {58, {"L", "L", "L", "L", "L", ""}},
    {59, {"S", "S", "S", "S", "S", ""}},
    {60, {"HSV Filter", "HSV-Filter", "Filtre TSV", "HSV-filter", "Filtro HSV", ""}},
    {61, {"V", "V", "V", "V", "V", ""}},
    {62, {"Negative Filter", "Negativfilter", "Filtre négatif", "Negatieffilter", "Filtro negativo", ""}},
    {63, {"Gamma", "Gamma", "Gamma", "Gamma", "Gamma", ""}},
    {64, {"RGB", "RGB", "RVB", "RGB", "RGB", ""}},
    {65, {"Y", "Y", "Y", "Y", "Y", ""}},
    {66, {"Brightness", "Helligkeit", "Luminosité", "Helderheid", "Brillo", ""}},
    {67, {"Contrast", "Kontrast", "Contraste", "Contrast", "Contraste", ""}},
    {68, {"Apply on", "Anwenden auf", "Appliquer à", "Toepassen op", "Aplicar a", ""}},
    {69, {"Brightness, Contrast, Gamma Filter", "Helligkeits-, Kontrast-, Gammafilter",
          "Filtre luminosité, contraste, gamma", "Helderheid-, contrast-, gammafilter",
          "Filtro de brillo, contraste y gamma", ""}},
    {70, {"Grayscale Filter", "Graustufenfilter", "Filtre niveaux de gris", "Grijstintenfilter",
          "Filtro de escala de grises", ""}},
    {71, {"RGB weighting", "RGB-Gewichtung", "Pondération RVB", "RGB-weging", "Ponderación RGB", ""}},
    {72, {"Std. deviation", "Standardabw.", "Écart type", "Std.-afwijking", "Desv. estándar", ""}},
    {73, {"Strength", "Stärke", "Force", "Sterkte", "Intensidad", ""}},
    {74, {"Sharpen", "Schärfen", "Netteté", "Verscherpen", "Enfocar", ""}},
    {75, {"Detail", "Detail", "Détail", "Detail", "Detalle", ""}},
    {76, {"Smooth", "Glätten", "Lisser", "Vloeiend", "Suavizar", ""}},
    {77, {"Radius", "Radius", "Rayon", "Straal", "Radio", ""}},
    {78, {"Blur", "Weichzeichnen", "Flou", "Vervagen", "Desenfocar", ""}},
    {79, {"Contour", "Kontur", "Contour", "Contour", "Contorno", ""}},
    {80, {"White", "Weiß", "Blanc", "Wit", "Blanco", ""}},
    {81, {"Black", "Schwarz", "Noir", "Zwart", "Negro", ""}},
    {82, {"±", "±", "±", "±", "±", ""}},
    {83, {"°", "°", "°", "°", "°", ""}},
    {84, {"", "", "", "", "", ""}},
};

// Looks the record up by its position in the array rather than by searching for a matching Id
// field. A record placed out of order therefore returns another message's text without raising any
// error.
std::string GetPGString(int Id) {
  // Guards the array index: negative ids, ids of 85 or more, and columns past the last all yield
  // an empty string instead of reading outside the table. Records 0 and 84 hold empty texts, and
  // the spare column is empty in every record except 25, so an empty result can also come from a
  // valid id.
  if (Id < 0 || Id >= PGLangStrEntryCount || PGLanguage > 5) return {};
  // Copies the selected C string into a new std::string. For example, GetPGString(28) with
  // PGLanguage 1 gives "Warnung".
  return PGLangStrEntries[Id].Texts[PGLanguage];
}

namespace {
// Replaces the first occurrence of Place, if any.
void ReplaceFirst(std::string& Text, const char* Place, const std::string& By) {
  // Only the first match is found. A text with the placeholder twice keeps the second one
  // literally, and a text without it is returned unchanged.
  std::size_t P = Text.find(Place);
  // The length 3 is the length of every placeholder passed here ("%S1", "%S2", "%S3"); a Place of
  // another length would replace the wrong number of characters. Example: "%S1 invalid" with By
  // "Index" gives "Index invalid".
  if (P != std::string::npos) Text.replace(P, 3, By);
}
}  // namespace

// Fills %S1 in the current language's text. For example, id 34 with "BMP" gives "Not a BMP file"
// in English.
std::string GetPGString1(int Id, const std::string& S1) {
  std::string Result = GetPGString(Id);
  ReplaceFirst(Result, "%S1", S1);
  return Result;
}

// Fills %S1 first and then %S2, wherever each stands in the text. The German text of record 18
// puts %S2 before %S1 and still gets both replaced.
std::string GetPGString2(int Id, const std::string& S1, const std::string& S2) {
  std::string Result = GetPGString1(Id, S1);
  ReplaceFirst(Result, "%S2", S2);
  return Result;
}

// Only record 17 holds all three placeholders. With S1 "BMP", S2 "24 bit" and S3 "8 bit", its
// English text names all three values across its two sentences.
std::string GetPGString3(int Id, const std::string& S1, const std::string& S2, const std::string& S3) {
  std::string Result = GetPGString2(Id, S1, S2);
  ReplaceFirst(Result, "%S3", S3);
  return Result;
}

// Walks the whole span once and stops at the first record whose Id differs from its position. For
// example, a table missing record 5 fails at position 5, where it finds 6. The message is built in
// English directly, not from the table being checked. Because GetPGString trusts positions, this
// check is what catches a reordered or gapped table.
void CheckPGLangStrEntries(std::span<const TPGLangStrEntry> Entries) {
  // Id is a Byte, so a match is only possible for positions up to 255; any longer table would
  // throw at position 256. The current 85 records stay well inside that.
  for (std::size_t I = 0; I < Entries.size(); ++I)
    if (Entries[I].Id != I)
      throw EPixelGraphic("PGLangStrEntries order wrong " + std::to_string(I) + " and " +
                          std::to_string(Entries[I].Id) + " are not identical");
}
