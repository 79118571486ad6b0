#pragma once
// The application's folders: the build's data folder and its "StreamingAssets", and the per-user
// persistent-data and cache folders named after the player settings' company and product.
//
// Earlier players cleaned those names by other rules, and their folders may already hold a
// user's data, so every rule is reproduced byte for byte and its folder is looked up first:
//   rule 0  after each character that is not plain, the next character becomes '_'
//           (scanned from the end, so a '_' written is never examined again);
//   rule 1  every character that is not plain becomes '_';
//   rule 2  the company's path-hostile characters become '_'; the product is kept as it is;
//   rule 3  the path-hostile characters of both become '_'.
// Plain: an ASCII letter, digit or white space. Path-hostile: NUL " % * . / : < > ? \ |.
// New folders are only ever created under rule 3. A looked-up name with a "." or ".." component
// (rules 0 and 2 keep such characters) is skipped, so no result lies outside its base. The folder
// functions report nothing; a folder that cannot be created yields the empty text. Main thread
// (they read the player settings).
#include "Runtime/Memory/Containers/StringFwd.h"

/// The number of naming rules.
constexpr int kApplicationNamingRuleCount = 4;

/// A copy of the text cleaned by the rule (0 to 3); isCompany selects the company's side of rule 2.
core::string CleanApplicationName(const core::string& text, int rule, bool isCompany);
/// The cleaned company and product joined by one '/'. Any thread.
core::string MakeCompanyProductFolder(const core::string& company, const core::string& product, int rule);
/// The cleaned company, "_" and the cleaned product. Any thread.
core::string MakeCompanyProductName(const core::string& company, const core::string& product, int rule);

/// MakeCompanyProductFolder of the player settings' company and product.
core::string GetCompanyProductFolder(int rule);
/// MakeCompanyProductName of the player settings' company and product.
core::string GetCompanyProductName(int rule);
/// The asset-bundle cache's folder name: the first of rules 0 and 1 whose name exists as a folder
/// relative to the current directory, else the rule-3 name (not created).
core::string GetCacheFolderName();
/// Looks for base joined with the rule-1, then the rule-2 folder; true with that path in out when
/// one exists as a folder, else false with the rule-3 path in out.
bool FindLegacyCompanyProductFolder(const core::string& base, core::string& out);
/// The company/product folder under base: the rule-0 folder when it exists, else a legacy one,
/// else the rule-3 folder created with its parents; empty when base is empty or creation fails.
core::string FindOrCreateCompanyProductFolder(const core::string& base);

/// A copy of the data folder path.
core::string GetDataPath();
/// The data folder joined with "StreamingAssets".
core::string GetStreamingAssetsPath();
/// The company/product folder under the per-user configuration folder.
core::string GetPersistentDataPath();
/// The company/product folder under the per-user cache folder.
core::string GetTemporaryCachePath();
