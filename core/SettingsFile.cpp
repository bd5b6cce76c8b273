/*
 * Stores the settings record in an INI file and reads it back. Each toolbar and window placement
 * lives in a section named by its layout's Name, and the scalar options live in "ControlState",
 * driven by a table that ties each key to a member of the record. LoadSettings resets a record to
 * the defaults and then reads the file. WriteSettingsIni starts a new file, fills it and writes it
 * out. A callback set through SetLayoutCapture runs just before the placement sections are
 * written.
 */
#include "SettingsFile.h"

#include <filesystem>
#include <system_error>
#include <variant>

#include "IniFile.h"
#include "PathRules.h"
#include "RecentDocs.h"

namespace {

const std::string ControlState = "ControlState";

// Empty until SetLayoutCapture is called; an empty one is skipped when writing.
TLayoutCapture LayoutCapture;

// A key of "ControlState" and the field of the record it stores.
struct TControlKey {
    const char* Name;
    // std::visit picks the ReadValue and WriteValue overload by the member's type. A uint8_t
    // member is written through the int32_t overload, reached by integer promotion, so it is
    // stored as a number.
    std::variant<std::string TSettings::*, bool TSettings::*, uint8_t TSettings::*, int32_t TSettings::*> Field;
    // IsSet compares with a value-initialised value, so for TransformMemoryLimitMB a 0 is left out
    // as well.
    bool WrittenOnlyWhenSet = false;  // a false value leaves the key out of the file
};

// The keys in the order they are read and written.
const TControlKey ControlStateKeys[] = {
    {"WorkPath", &TSettings::WorkPath},
    {"DataPath", &TSettings::DataPath},
    {"TemporaryPath", &TSettings::TemporaryPath},
    {"LogPath", &TSettings::LogPath},
    {"AutoCreateDirs", &TSettings::AutoCreateDirs},
    {"ServiceXSLTFile", &TSettings::ServiceXSLTFile},
    {"BrowserFontSize", &TSettings::BrowserFontSize},
    {"AllowCopyFromBrowser", &TSettings::AllowCopyFromBrowser, true},
    {"DebugLevel", &TSettings::DebugLevel},
    {"WriteLogToWindow", &TSettings::WriteLogToWindow},
    {"WriteLogToFile", &TSettings::WriteLogToFile},
    {"UseTimeStamp", &TSettings::UseTimeStamp},
    {"OnStartAction", &TSettings::OnStartAction},
    {"OnStartDoc", &TSettings::OnStartDoc},
    {"ShowSplashScreen", &TSettings::ShowSplashScreen},
    {"ShowWelcomeScreen", &TSettings::ShowWelcomeScreen},
    {"UseSettings", &TSettings::UseSettings},
    {"KeepShellDesign", &TSettings::KeepShellDesign},
    {"KeepControlState", &TSettings::KeepControlState},
    {"TOCisExpanded", &TSettings::TOCisExpanded},
    {"UseAlphaBlendForExternalWindows", &TSettings::UseAlphaBlendForExternalWindows},
    {"AlphaBlendValueUnactive", &TSettings::AlphaBlendValueUnactive},
    {"AlphaBlendValueActive", &TSettings::AlphaBlendValueActive},
    {"UseInTOCOneClickAsDblClick", &TSettings::UseInTOCOneClickAsDblClick},
    {"TransformMemoryLimitMB", &TSettings::TransformMemoryLimitMB, true},
};

// A string key that is missing or empty leaves the field as it is.
void ReadValue(const TIniFile& ini, const char* key, std::string& field) {
    // An empty default makes a missing key and an empty value alike, so neither can clear a path
    // the record already holds.
    std::string value = ini.ReadString(ControlState, key, "");
    if (!value.empty()) field = std::move(value);
}

// The field's current value is the default, so a missing key keeps it; the integer readers below
// do the same.
void ReadValue(const TIniFile& ini, const char* key, bool& field) { field = ini.ReadBool(ControlState, key, field); }

// An 8-bit field keeps the low 8 bits of the number read.
void ReadValue(const TIniFile& ini, const char* key, uint8_t& field) {
    // For example 300 is kept as 44 and -1 as 255.
    field = static_cast<uint8_t>(ini.ReadInteger(ControlState, key, field));
}

void ReadValue(const TIniFile& ini, const char* key, int32_t& field) {
    field = ini.ReadInteger(ControlState, key, field);
}

void WriteValue(TIniFile& ini, const char* key, const std::string& value) { ini.WriteString(ControlState, key, value); }

void WriteValue(TIniFile& ini, const char* key, bool value) { ini.WriteBool(ControlState, key, value); }

void WriteValue(TIniFile& ini, const char* key, int32_t value) { ini.WriteInteger(ControlState, key, value); }

template <typename T>
bool IsSet(const T& value) {
    return value != T{};
}

void ReadControlState(const TIniFile& ini, TSettings& s) {
    for (const TControlKey& key : ControlStateKeys)
        std::visit([&](auto field) { ReadValue(ini, key.Name, s.*field); }, key.Field);
}

void WriteControlState(TIniFile& ini, const TSettings& s) {
    for (const TControlKey& key : ControlStateKeys)
        std::visit(
            [&](auto field) {
                // A key marked WrittenOnlyWhenSet is skipped when false or 0; every other key is
                // written even when false, 0 or empty.
                if (!key.WrittenOnlyWhenSet || IsSet(s.*field)) WriteValue(ini, key.Name, s.*field);
            },
            key.Field);
}

}  // namespace

void LoadSettings(TSettings& target, const TSettings& defaults) {
    std::error_code ec;
    // The decision uses the incoming record's UseSettings and SettingsPath, so it must come before
    // the reset overwrites them. An error from exists comes back through ec, not as an exception,
    // and counts as no file. UseSettings 1 reads even when no file is there.
    const bool read = target.UseSettings == 1 || std::filesystem::exists(ToOsPath(target.SettingsPath), ec);
    target = defaults;
    // The file read is the one named by the defaults' SettingsPath, since target now holds the
    // defaults.
    if (read) ReadSettingsIni(target);
}

void ReadSettingsIni(TSettings& settings) { ReadSettingsFrom(TIniFile(settings.SettingsPath), settings); }

void ReadSettingsFrom(const TIniFile& ini, TSettings& settings) {
    ReadToolbarLayout(ini, settings.DebugToolbar);
    ReadToolbarLayout(ini, settings.SearchToolbar);
    ReadToolbarLayout(ini, settings.StdToolbar);
    ReadWindowLayout(ini, settings.MainWindow);
    ReadWindowLayout(ini, settings.DebugWindow);
    ReadControlState(ini, settings);
    // A record without a list gets a new empty one for ReadRecentDocs to fill; an existing list is
    // filled in place, and every copy sharing it sees that.
    if (!settings.LastDocs) settings.LastDocs = TRecentDocs(std::make_shared<std::vector<std::string>>());
    ReadRecentDocs(ini, *settings.LastDocs);
}

// Taken by copy, so the layout capture changes only this copy's placements; LastDocs stays shared
// with the caller's record.
void WriteSettingsIni(TSettings settings) {
    TIniFile ini = TIniFile::NewFile(settings.SettingsPath);
    WriteSettingsTo(ini, settings);
    ini.UpdateFile();
}

void WriteSettingsTo(TIniFile& ini, TSettings& settings) {
    // With KeepShellDesign off, no placement section is written and the capture does not run.
    if (settings.KeepShellDesign) {
        if (LayoutCapture) LayoutCapture(settings);
        WriteToolbarLayout(ini, settings.StdToolbar);
        WriteToolbarLayout(ini, settings.SearchToolbar);
        WriteToolbarLayout(ini, settings.DebugToolbar);
        WriteWindowLayout(ini, settings.MainWindow);
        WriteWindowLayout(ini, settings.DebugWindow);
    }
    WriteControlState(ini, settings);
    if (settings.LastDocs) WriteRecentDocs(ini, *settings.LastDocs);
}

void SaveSettingsOnExit(const TSettings& settings) {
    // Saves only when UseSettings is 1 and KeepControlState or KeepShellDesign is on; for example,
    // UseSettings 2 never saves.
    if (!(settings.KeepControlState || settings.KeepShellDesign) || settings.UseSettings != 1) return;
    // The new file replaces the old one as a whole; there is no separate delete, so a
    // failed write keeps the previous settings.
    WriteSettingsIni(settings);
}

void SetLayoutCapture(TLayoutCapture capture) { LayoutCapture = std::move(capture); }

void ReadToolbarLayout(const TIniFile& ini, TToolbarLayout& layout) {
    // Unlike the ControlState keys, a missing placement key does not keep the field: it falls back
    // to visible, docked, at 0, 0.
    layout.Visible = ini.ReadBool(layout.Name, "Visible", true);
    layout.Docked = ini.ReadBool(layout.Name, "Docked", true);
    layout.Left = ini.ReadInteger(layout.Name, "Left", 0);
    layout.Top = ini.ReadInteger(layout.Name, "Top", 0);
}

void ReadWindowLayout(const TIniFile& ini, TWindowLayout& layout) {
    // The stored number keeps its low 8 bits before it becomes a state, so 258 reads as 2,
    // Maximised.
    layout.WindowState =
        static_cast<TWindowState>(static_cast<uint8_t>(ini.ReadInteger(layout.Name, "WindowState", 0)));
    layout.Visible = ini.ReadBool(layout.Name, "Visible", true);
    layout.Docked = ini.ReadBool(layout.Name, "Docked", true);
    layout.Left = ini.ReadInteger(layout.Name, "Left", 0);
    layout.Top = ini.ReadInteger(layout.Name, "Top", 0);
    layout.Width = ini.ReadInteger(layout.Name, "Width", 0);
    layout.Height = ini.ReadInteger(layout.Name, "Height", 0);
}

void WriteToolbarLayout(TIniFile& ini, const TToolbarLayout& layout) {
    ini.WriteBool(layout.Name, "Visible", layout.Visible);
    ini.WriteBool(layout.Name, "Docked", layout.Docked);
    ini.WriteInteger(layout.Name, "Left", layout.Left);
    ini.WriteInteger(layout.Name, "Top", layout.Top);
}

void WriteWindowLayout(TIniFile& ini, const TWindowLayout& layout) {
    ini.WriteInteger(layout.Name, "WindowState", static_cast<uint8_t>(layout.WindowState));
    ini.WriteBool(layout.Name, "Visible", layout.Visible);
    ini.WriteBool(layout.Name, "Docked", layout.Docked);
    ini.WriteInteger(layout.Name, "Left", layout.Left);
    ini.WriteInteger(layout.Name, "Top", layout.Top);
    ini.WriteInteger(layout.Name, "Width", layout.Width);
    ini.WriteInteger(layout.Name, "Height", layout.Height);
}
