// The settings store: the program's named settings, read from and written to "settings.xml".
// QLMain owns the one writable copy; every plug-in keeps a read-only copy of the same file that
// it reloads whenever the host hands it the settings path again.
#pragma once

#include "CString.h"
#include "CommonFunctions.h"
#include "Types.h"

#include <cstdint>
#include <map>
#include <shared_mutex>

// One setting.
class CSettingParam {
public:
    CSettingParam() = default;
    CSettingParam(const CSettingParam&) = default;
    CSettingParam& operator=(const CSettingParam&) = default;
    virtual ~CSettingParam() = default;

    CString m_strName;     // the key, compared case-sensitively
    CString m_strValue;    // the current value
    CString m_strDefault;  // the default the installation gave
    CString m_strVersion;  // the "ver" of the group it was read from
    bool m_bEditable = false;
};

// Name -> setting, ordered by the names' UTF-16 code units.
using CSettingParamMap = std::map<CString, CSettingParam>;

// Values are kept as texts; the typed operations convert on every call. The store never adds or
// removes a setting: only the names the file lists can be set.
//
// Every operation is safe to call from several threads: readers share a lock that LoadSettings
// and the setters take exclusively, so a plug-in's reload never overlaps a worker's read.
class CXMLAppSettings : public CCommonFunctions {
public:
    CXMLAppSettings() = default;
    CXMLAppSettings(const CXMLAppSettings& other);
    CXMLAppSettings& operator=(const CXMLAppSettings& other);
    ~CXMLAppSettings() = default;

    // Replaces every setting by the file's content. False, with the store empty, when the file
    // cannot be read or is not XML. The modified flag is left as it is. `version` is accepted
    // for compatibility and not used: each setting keeps the version of its group.
    bool LoadSettings(const CString& path, const CString& version);
    // Writes the file when something changed since the last successful save; true when nothing
    // had changed or the file was written. The file is replaced whole (mode 0600); when the
    // write fails the old file stays as it was and the store stays modified.
    bool SaveSettings(const CString& path);

    // Empty text, 0, false or null for a name the store does not hold. `useDefault` reads the
    // default value instead of the current one.
    CString GetValue(const CString& name, bool useDefault = false) const;
    int32_t GetInt(const CString& name, bool useDefault = false) const;
    // True for "yes" in any case and for "1".
    bool GetBool(const CString& name, bool useDefault = false) const;
    // The bytes of a byte list ("1;200;0;"): a new array owned by the caller (delete[]), or null
    // when the text holds no byte; the count goes to `length` when given.
    BYTE* GetBinary(const CString& name, bool useDefault = false, UINT* length = nullptr) const;
    CString GetProtectedString(const CString& name, bool useDefault = false) const;

    // False, changing nothing, for a name the store does not hold; otherwise the value is
    // replaced and the store marked modified (also when the value stays the same).
    bool SetValue(const CString& name, const CString& value);
    bool SetInt(const CString& name, int32_t value);
    bool SetBool(const CString& name, bool value);
    // False for a null pointer; a count of 0 stores the empty text.
    bool SetBinary(const CString& name, const BYTE* bytes, UINT count);
    bool SetProtectedString(const CString& name, const CString& text);

    // XOR of every UTF-16 code unit with the scrambling table; the same call scrambles and
    // descrambles.
    static CString ScrambleText(const CString& text);

    // True while a change has not been written.
    bool IsModified() const;

protected:
    mutable std::shared_mutex m_SettingsLock;
    CSettingParamMap m_Settings;
    bool m_bModified = false;

private:
    const CSettingParam* FindLocked(const CString& name) const;
};
