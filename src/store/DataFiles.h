#pragma once

// Names of the data files in the program folder.
inline constexpr const char* kLibraryFileName = "FileInfo.fif";
inline constexpr const char* kLibraryTemplateName = "FileInfo1.fif";
inline constexpr const char* kBlankLibraryName = "Init.fif";
inline constexpr const char* kSettingsDatabaseName = "SetLib.cdb";
inline constexpr const char* kSettingsTemplateName = "SetLib1.cdb";
inline constexpr const char* kSecondLibraryTemplateName = "Sorrel1.cdb";
inline constexpr const char* kMyDbFolderName = "MyDb/";
inline constexpr const char* kSecondLibraryName = "Sorrel.cdb";
inline constexpr const char* kSettingsFileName = "DataSet.ini";
