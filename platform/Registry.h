// The per-user registry store: one XML file under $XDG_CONFIG_HOME holding the keys the
// program would keep under HKEY_CURRENT_USER and HKEY_CLASSES_ROOT. Key paths use "\" as on
// Windows and compare ignoring case. Every change is written atomically; readers in other
// processes see either the old or the new store.
#pragma once

#include "CString.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace mq::registry {

enum class Root { CurrentUser, ClassesRoot };

// The store's file: $XDG_CONFIG_HOME/my-quorrel/registry.xml.
std::string StorePath();

bool KeyExists(Root root, const CString& key);
// Creates the key and its missing parents. True when it exists afterwards.
bool CreateKey(Root root, const CString& key);
// Deletes the key with all its subkeys and values.
bool DeleteKey(Root root, const CString& key);

// String values. An empty value name is the key's default value.
std::optional<CString> ReadString(Root root, const CString& key, const CString& valueName);
// Writes a value into an existing key (false when the key is missing, as RegSetValueEx on an
// unopened key would be).
bool WriteString(Root root, const CString& key, const CString& valueName, const CString& value);
std::optional<uint32_t> ReadDword(Root root, const CString& key, const CString& valueName);
bool WriteDword(Root root, const CString& key, const CString& valueName, uint32_t value);
bool DeleteValue(Root root, const CString& key, const CString& valueName);

// Names as stored (original case), sorted ignoring case.
std::vector<CString> EnumSubKeys(Root root, const CString& key);
std::vector<CString> EnumValueNames(Root root, const CString& key);

// Text export of a key and everything below it (for crash reports); values of names listed in
// `hiddenValues` (compared ignoring case) are written as "<hidden>".
CString ExportKey(Root root, const CString& key, const std::vector<CString>& hiddenValues = {});

}  // namespace mq::registry
