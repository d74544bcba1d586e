/*
 * Checks the message table behind GetPGString and its one-, two- and three-parameter forms, which
 * fill the places %S1 to %S3 one step per place. Ids 0, -1, 84 and 85 give empty text, PGLanguage
 * picks the language column, CheckPGLangStrEntries verifies entry order and the exception classes
 * carry their message.
 */
#include <gtest/gtest.h>

#include <vector>

#include "imaging/PGMessages.h"

TEST(PGMessages, TextsWithParameters) {
  struct Case {
    int Id;
    std::vector<std::string> Params;
    std::string Expected;
  } Cases[] = {
      {1, {}, "X, Y index out of range"},
      {0, {}, ""},
      {84, {}, ""},
      {85, {}, ""},
      {-1, {}, ""},
      {84, {"x"}, ""},  // substitution into an empty text does nothing
      {19, {"xyz"}, "Unknown file extension \"xyz\""},
      {16, {"FileFormatWriters"}, "FileFormatWriters is empty"},
      {31, {"CreateDIBSection"}, "CreateDIBSection failed"},
      {2, {"a", "b"}, "No palette"},  // missing places are skipped
      {18, {"Bitmap", "256 colors"},
       "The graphic cannot be saved with to a Bitmap file with the current color resolution (256 colors)"},
      {17, {"Bitmap", "256 colors", "black and white"},
       "The graphic cannot be saved to a Bitmap file with the current color resolution (256 colors).\r\r"
       "The graphic will be saved with a different color resolution (black and white)."},
      // A replacement that itself holds a place is searched by the next step.
      {7, {"%S2", "two"}, "two invalid"},
  };
  for (const Case& C : Cases) {
    std::string Got;
    // The number of parameters picks the function; the default branch serves three, the most any
    // case has.
    switch (C.Params.size()) {
      case 0: Got = GetPGString(C.Id); break;
      case 1: Got = GetPGString1(C.Id, C.Params[0]); break;
      case 2: Got = GetPGString2(C.Id, C.Params[0], C.Params[1]); break;
      default: Got = GetPGString3(C.Id, C.Params[0], C.Params[1], C.Params[2]);
    }
    EXPECT_EQ(Got, C.Expected) << "id " << C.Id;
  }
}

TEST(PGMessages, OnlyTheFirstOccurrenceOfAPlaceIsReplaced) {
  // No record holds a place twice; the first replacement makes one that does.
  EXPECT_EQ(GetPGString3(7, "%S2 %S2", "a", "b"), "a %S2 invalid");
  // The inserted %S1 stays because each place is replaced once.
  EXPECT_EQ(GetPGString1(27, "%S1"), "Invalid size of %S1");
}

TEST(PGMessages, EveryLanguageHasTheEnglishPlaces) {
  // Languages 1 to 4 must hold exactly the places column 0 holds; column 5 is checked only for the
  // two entries below.
  for (const TPGLangStrEntry& E : PGLangStrEntries)
    for (int L = 1; L < 5; ++L)
      for (const char* Place : {"%S1", "%S2", "%S3"})
        EXPECT_EQ(std::string(E.Texts[0]).find(Place) == std::string::npos,
                  std::string(E.Texts[L]).find(Place) == std::string::npos)
            << "id " << int(E.Id) << " language " << L << " " << Place;
  EXPECT_EQ(std::string(PGLangStrEntries[25].Texts[5]), "Image files");
  EXPECT_EQ(std::string(PGLangStrEntries[24].Texts[5]), "");
}

TEST(PGMessages, LanguageColumn) {
  PGLanguage = 1;
  EXPECT_EQ(GetPGString(2), "Keine Palette");
  // PGLanguage is global, so it is set back to 0 for the tests that follow.
  PGLanguage = 0;
  EXPECT_EQ(GetPGString(2), "No palette");
}

TEST(PGMessages, OrderCheck) {
  EXPECT_NO_THROW(CheckPGLangStrEntries());
  std::vector<TPGLangStrEntry> Swapped(std::begin(PGLangStrEntries), std::end(PGLangStrEntries));
  // Swapping entries 1 and 2 breaks the order; the check must throw and name both positions.
  std::swap(Swapped[1], Swapped[2]);
  try {
    CheckPGLangStrEntries(Swapped);
    FAIL() << "no exception";
  } catch (const EPixelGraphic& E) {
    EXPECT_EQ(E.Message(), "PGLangStrEntries order wrong 1 and 2 are not identical");
  }
}

TEST(PGMessages, ExceptionFamily) {
  try {
    throw EPGInvalidSize(GetPGString(22));
  } catch (const EPixelGraphic& E) {
    EXPECT_EQ(E.Message(), "Negative width");
  }
  EXPECT_THROW(throw EPGBMPFileFormatReader("BMP: x"), Exception);
}
