// One document type of the program and its entries under HKEY_CLASSES_ROOT in the registry
// store, plus the first-run registration of all the program's types (registry store and the
// desktop's shared-mime-info and desktop-entry files).
#pragma once

#include "CString.h"

#include <string>

class CFileAssociation {
public:
    CFileAssociation() = default;
    virtual ~CFileAssociation() = default;

    // Every non-null argument replaces its field.
    void Set(const char16_t* executablePath, const char16_t* description, const char16_t* progId,
             const char16_t* extension);

    // True when the extension key exists and has a default value; sameProgId is false when
    // that value is empty or names another ProgID (compared ignoring case).
    bool IsRegistered(bool& sameProgId) const;
    // Deletes the extension key and the ProgID key with all their subkeys.
    bool Unregister() const;
    // Extension key, ProgID key and, unless iconIndex is -1, DefaultIcon and an empty shell key.
    bool Register(int iconIndex) const;
    // shell\<verb>\command = "\"exe\" arguments"; true without writing when there is no shell key.
    bool RegisterVerb(const CString& verb, const CString& arguments, bool makeDefault) const;
    bool RegisterOpenVerb(const CString& arguments) const;
    bool RegisterAll(int iconIndex, const CString& arguments) const;
    // applications\<file name of the executable>; false when "applications" is missing.
    bool RegisterApplication() const;

    const CString& GetDescription() const { return m_strDescription; }
    const CString& GetProgId() const { return m_strProgId; }
    const CString& GetExecutablePath() const { return m_strExecutablePath; }
    const CString& GetExtension() const { return m_strExtension; }

    // The first-run registration of the program's five document types for the given program
    // file, in the registry store; then the desktop files under $XDG_DATA_HOME and the desktop
    // databases refreshed (when the tools exist; failures are ignored).
    static void RegisterProgramFileTypes(const std::string& executablePath);

    // An argument of a desktop entry's Exec key, quoted by the Desktop Entry rules and escaped
    // as a string value of the file.
    static std::string QuoteDesktopExecArgument(const std::string& argument);

private:
    CString m_strDescription;
    CString m_strProgId;
    CString m_strExecutablePath;
    CString m_strExtension;
};
