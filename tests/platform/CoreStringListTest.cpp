/*
 * Exercises TStringList and TList through their public calls: name=value lookup, index errors,
 * sorted lists and duplicate modes, comma text quoting, change events inside nested updates,
 * ownership of attached objects, and loading and saving files with mixed line ends and encodings.
 * Each test builds a fresh list and compares its lines, taken with Lines from CoreTestUtil.h,
 * against a V vector.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/Classes.h"
#include "tests/platform/CoreTestUtil.h"

namespace {

// Raises the shared counter when built and lowers it when destroyed, so the counter tells how many
// instances are alive and shows which objects a list has deleted.
struct Counted : TObject {
  explicit Counted(int* Live) : FLive(Live) { ++*FLive; }
  ~Counted() override { --*FLive; }
  int* FLive;
};

}  // namespace

TEST(StringList, ValuesAndNamesIgnoreCase) {
  TStringList L;
  // CRLF, a lone LF and a lone CR each end a line; in "LastPath=/home/a=b" only the first '='
  // splits name from value.
  L.SetText("Width=640\r\nheight=480\nnovalue\rLastPath=/home/a=b\n");
  EXPECT_EQ(Lines(L), V({"Width=640", "height=480", "novalue", "LastPath=/home/a=b"}));
  EXPECT_EQ(L.Values("WIDTH"), "640");
  EXPECT_EQ(L.Values("lastpath"), "/home/a=b");
  // A line without '=' has an empty value and an empty name (see Names(2)), yet IndexOf still
  // finds it as a whole line, ignoring case.
  EXPECT_EQ(L.Values("novalue"), "");
  EXPECT_EQ(L.Names(1), "height");
  EXPECT_EQ(L.Names(2), "");
  EXPECT_EQ(L.IndexOfName("Height"), 1);
  EXPECT_EQ(L.IndexOf("NOVALUE"), 2);
  // SetValues rewrites the whole line, name case included ("height=480" becomes "HEIGHT=600"); an
  // unknown name is appended at the end and an empty value deletes the line, which removes Width.
  L.SetValues("HEIGHT", "600");
  L.SetValues("Top", "5");
  L.SetValues("width", "");
  EXPECT_EQ(Lines(L), V({"HEIGHT=600", "novalue", "LastPath=/home/a=b", "Top=5"}));
  // Text ends every line with a lone LF, the last one included.
  EXPECT_EQ(L.Text(), "HEIGHT=600\nnovalue\nLastPath=/home/a=b\nTop=5\n");
}

TEST(StringList, IndexErrorsRaise) {
  TStringList L;
  L.Add("a");
  struct {
    std::function<void()> Call;
    const char* Message;
  } Cases[] = {
      {[&] { L.Strings(1); }, "List index out of bounds (1)"},
      {[&] { L.Delete(-1); }, "List index out of bounds (-1)"},
      {[&] { L.Put(3, "x"); }, "List index out of bounds (3)"},
      {[&] { L.Insert(2, "x"); }, "List index out of bounds (2)"},
      {[&] { L.Objects(5); }, "List index out of bounds (5)"},
  };
  for (auto& C : Cases) {
    try {
      C.Call();
      // Reached only when the call raised nothing.
      ADD_FAILURE() << C.Message;
    } catch (const EStringListError& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
  // Insert accepts an index equal to Count, unlike Put and Strings.
  L.Insert(1, "b");  // at the end is allowed
  EXPECT_EQ(L.Count(), 2);
}

TEST(StringList, SortedFindAndDuplicates) {
  TStringList L;
  L.SetCommaText("pear,Apple,banana,apple");
  L.SetSorted(true);
  EXPECT_EQ(Lines(L), V({"Apple", "apple", "banana", "pear"}));
  int I;
  EXPECT_TRUE(L.Find("BANANA", I));
  EXPECT_EQ(I, 2);
  EXPECT_FALSE(L.Find("cherry", I));
  EXPECT_EQ(I, 3);
  EXPECT_EQ(L.Add("Banana"), 2);  // dupIgnore: the existing one
  EXPECT_EQ(L.Count(), 4);
  L.SetDuplicates(dupError);
  EXPECT_THROW(L.Add("PEAR"), EStringListError);
  L.SetDuplicates(dupAccept);
  L.Add("cherry");
  EXPECT_EQ(L.IndexOf("Cherry"), 3);
  // A sorted list refuses Insert at a chosen position.
  EXPECT_THROW(L.Insert(0, "x"), EStringListError);
  L.SetSorted(false);
  // The comparator returns the difference in length, so after sorting pear (4) comes first, then
  // the 5-letter and 6-letter lines.
  L.CustomSort([](TStringList* S, int A, int B) {
    return static_cast<int>(S->Strings(A).size()) - static_cast<int>(S->Strings(B).size());
  });
  EXPECT_EQ(Lines(L), V({"pear", "Apple", "apple", "banana", "cherry"}));
}

TEST(StringList, CommaTextQuotes) {
  TStringList L;
  // Unquoted items are split by spaces too ("d e" gives two lines); quoted items keep their
  // spaces, a doubled quote inside quotes becomes one quote, and two commas in a row give an empty
  // line.
  L.SetCommaText(R"(a, "b c" ,"say ""hi""",,d e)");
  EXPECT_EQ(Lines(L), V({"a", "b c", "say \"hi\"", "", "d", "e"}));
  // Writing back quotes only the items holding a space, a quote, or nothing.
  EXPECT_EQ(L.CommaText(), R"(a,"b c","say ""hi""","",d,e)");
}

TEST(StringList, ChangeEventsAndUpdates) {
  TStringList L;
  std::vector<std::string> Log;
  L.OnChanging = [&](TObject*) { Log.push_back("changing"); };
  L.OnChange = [&](TObject*) { Log.push_back("change"); };
  L.Add("x");
  EXPECT_EQ(Log, V({"changing", "change"}));
  Log.clear();
  // Updates nest: OnChanging fires at the first change inside them, the inner EndUpdate fires
  // nothing, and OnChange waits for the outermost EndUpdate.
  L.BeginUpdate();
  L.Add("y");
  L.BeginUpdate();
  L.Delete(0);
  L.EndUpdate();
  EXPECT_EQ(Log, V({"changing"}));
  L.EndUpdate();
  EXPECT_EQ(Log, V({"changing", "change"}));
}

TEST(StringList, ObjectsOwnedOnlyWhenAsked) {
  int Live = 0;
  Counted Keep(&Live);
  {
    TStringList L;
    // A list built without an argument does not own its objects, so Keep is still alive after the
    // list is destroyed.
    L.AddObject("k", &Keep);
    EXPECT_EQ(L.Objects(0), &Keep);
    EXPECT_EQ(L.IndexOfObject(&Keep), 0);
  }
  EXPECT_EQ(Live, 1);
  {
    // Built with true, the list frees an object when its line is deleted and frees the rest when
    // it is destroyed, which brings Live back to 1 (only Keep).
    TStringList L(true);
    L.AddObject("a", new Counted(&Live));
    L.AddObject("b", new Counted(&Live));
    L.AddObject("c", new Counted(&Live));
    EXPECT_EQ(Live, 4);
    L.Delete(0);
    EXPECT_EQ(Live, 3);
    TStringList Copy;
    Copy.Assign(&L);
    EXPECT_EQ(Lines(Copy), V({"b", "c"}));
    // Moving a line keeps its object alive.
    TObject* B = L.Objects(0);
    L.Move(0, 1);
    EXPECT_EQ(Lines(L), V({"c", "b"}));
    EXPECT_EQ(L.Objects(1), B);
    EXPECT_EQ(Live, 3);
  }
  EXPECT_EQ(Live, 1);
}

TEST(StringList, FilesLineEndsAndEncodings) {
  TTempDir T;
  T.Write("crlf.txt", "one\r\ntwo\r\n\r\nfour");
  // Lines ended by lone CRs, with bytes that aren't valid UTF-8, must load as the text the cases
  // below show.
  T.Write("cp1252.txt", "caf\xE9\rna\xEFve\r");
  T.Write("utf8.txt", "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9\n");
  struct {
    const char* Name;
    V Want;
  } Cases[] = {
      {"crlf.txt", V{"one", "two", "", "four"}},
      {"cp1252.txt", V{"café", "naïve"}},
      {"utf8.txt", V{"été"}},
  };
  for (auto& C : Cases) {
    TStringList L;
    L.LoadFromFile(T / C.Name);
    EXPECT_EQ(Lines(L), C.Want) << C.Name;
  }
  TStringList L;
  L.SetText("a\r\nb");
  L.SaveToFile(T / "out.txt");
  // SaveToFile writes LF endings and ends the last line with LF as well.
  EXPECT_EQ(T.Read("out.txt"), "a\nb\n");
  // A failed load raises EFOpenError and leaves the two lines already in the list untouched.
  EXPECT_THROW(L.LoadFromFile(T / "missing.txt"), EFOpenError);
  EXPECT_EQ(L.Count(), 2);
}

TEST(List, PointerList) {
  TList L;
  int A, B, C;
  L.Add(&A);
  L.Add(&B);
  L.Insert(0, &C);
  EXPECT_EQ(L.IndexOf(&A), 1);
  // Remove returns the index at which the pointer was found, here 1 because C was inserted in
  // front.
  EXPECT_EQ(L.Remove(&A), 1);
  EXPECT_EQ(L.Last(), &B);
  EXPECT_THROW(L.Items(2), EListError);
  L.Add(nullptr);
  // Pack drops the nil entries, leaving C and B.
  L.Pack();
  EXPECT_EQ(L.Count(), 2);
}
