// Feeds arbitrary bytes to the core's text readers: an ini file, a registry
// store file, string-list text and comma text, text decoding and the number
// and date parsers. The first byte picks the reader.
// fuzz-link: platform_core
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/IniFiles.h"
#include "platform/core/Registry.h"
#include "platform/core/Services.h"

namespace {

// Made once, removed at exit (kept on the heap so that it outlives the exit handler).
const std::string& Folder() {
  // Runs once. It sets PIXMIRA_REGISTRY_DIR before any TRegistry is made, so every case shares one
  // private folder. The atexit handler calls Folder() again and gets the same heap string, which
  // is never destroyed.
  static const std::string* Dir = [] {
    auto* D = new std::string(CreatePrivateTempDir("pmfuzz"));
    setenv("PIXMIRA_REGISTRY_DIR", D->c_str(), 1);
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return D;
  }();
  return *Dir;
}

// A failed open writes nothing, and the reader then sees whatever file is already there.
void WriteFile(const std::string& Name, const std::string& Bytes) {
  if (std::FILE* F = std::fopen(Name.c_str(), "wb")) {
    std::fwrite(Bytes.data(), 1, Bytes.size(), F);
    std::fclose(F);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // An empty input has no selector byte.
  if (Size == 0) return 0;
  // The text is everything after the selector byte.
  std::string Text(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  try {
    // For example, a first byte of 0x07 gives 3 and lands in the number and date parsers.
    switch (Data[0] % 4) {
      case 0: {
        std::string Name = Folder() + "/f.ini";
        WriteFile(Name, Text);
        TIniFile Ini(Name);
        TStringList Sections, Values;
        Ini.ReadSections(&Sections);
        for (int I = 0; I < Sections.Count(); ++I) {
          Ini.ReadSectionValues(Sections.Strings(I), &Values);
          for (int K = 0; K < Values.Count(); ++K) Ini.ReadBool(Sections.Strings(I), Values.Names(K), false);
        }
        break;
      }
      case 1: {
        // Folder() has already pointed the registry at this folder before TRegistry below is
        // created.
        WriteFile(Folder() + "/HKEY_USERS.reg", Text);
        TRegistry R(KEY_READ);
        R.SetRootKey(HKEY_USERS);
        TStringList Keys, Values;
        if (R.OpenKey("", false)) R.GetKeyNames(&Keys);
        // At most 16 subkeys are read, which bounds the work per input.
        for (int I = 0; I < Keys.Count() && I < 16; ++I) {
          TRegistry Sub(KEY_READ);
          Sub.SetRootKey(HKEY_USERS);
          if (!Sub.OpenKey(Keys.Strings(I), false)) continue;
          Sub.GetValueNames(&Values);
          for (int K = 0; K < Values.Count(); ++K) {
            // Each value has its own catch, so one bad value does not stop the rest from being
            // read.
            try {
              Sub.GetDataType(Values.Strings(K)) == rdInteger ? (void)Sub.ReadInteger(Values.Strings(K))
                                                              : (void)Sub.ReadString(Values.Strings(K));
            } catch (const ERegistryException&) {
            }
          }
        }
        break;
      }
      case 2: {
        TStringList L;
        L.SetText(DecodeText(Text));
        L.Values("Width");
        // Writes the list out as comma text and parses it back, then parses the raw text as comma
        // text too.
        L.SetCommaText(L.CommaText());
        L.SetCommaText(Text);
        L.SetSorted(true);
        break;
      }
      default: {
        StrToIntDef(Text, 0);
        // Each parser has its own try, so all four run even when an earlier one throws.
        for (auto* Parse : {StrToFloat, StrToDate, StrToTime, StrToDateTime}) {
          try {
            Parse(Text);
          } catch (const EConvertError&) {
          }
        }
        FormatFloat(Text, 1234.5);
        FormatDateTime(Text, 45000.75);
        MatchesMask(Text, "*.b?p");
        break;
      }
    }
  } catch (const EConvertError&) {
  }
  return 0;
}
