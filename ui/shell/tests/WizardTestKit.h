// Settings and folder actions in memory for the tests of the start wizard.
#pragma once

#include "AppPropertySheetModel.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace mq::test {

using mq::shell::ISettingsStore;
using mq::shell::ISheetActions;

// Settings in memory; every write is logged as "name=value" in order.
class CFakeStore : public ISettingsStore {
public:
    // Keyed by the UTF-8 name and holding the latest text written, so SetBool stores "yes" or "no"
    // and SetProtectedString keeps its "protected:" prefix, which GetProtectedString returns as it
    // stands.
    std::map<std::string, std::string> values;
    std::vector<std::string> writes;

    CString GetValue(const CString& name) const override {
        const auto found = values.find(name.ToUtf8());
        return found == values.end() ? CString() : CString(found->second);
    }
    // atoi makes a missing name or non-numeric text read as 0.
    int GetInt(const CString& name) const override { return std::atoi(GetValue(name).ToUtf8().c_str()); }
    // Only "yes", in any letter case, reads true; a missing name reads false.
    bool GetBool(const CString& name) const override { return GetValue(name).CompareNoCase(u"yes") == 0; }
    CString GetProtectedString(const CString& name) const override { return GetValue(name); }
    void SetValue(const CString& name, const CString& value) override { Write(name, value.ToUtf8()); }
    void SetInt(const CString& name, int value) override { Write(name, std::to_string(value)); }
    void SetBool(const CString& name, bool value) override { Write(name, value ? "yes" : "no"); }
    void SetProtectedString(const CString& name, const CString& value) override {
        Write(name, "protected:" + value.ToUtf8());
    }

private:
    // Repeated writes to one name leave only the last in values, but every one of them in writes.
    void Write(const CString& name, const std::string& value) {
        values[name.ToUtf8()] = value;
        writes.push_back(name.ToUtf8() + "=" + value);
    }
};

// Records each folder it makes, in order; a path equal to failing yields false with an error text
// and is not recorded, while SetAutostart always succeeds.
class CFakeActions : public ISheetActions {
public:
    std::vector<std::string> made;
    std::string failing;  // this folder cannot be made
    bool MakeFolder(const CString& path, CString& error) override {
        if (path.ToUtf8() == failing) {
            error = u"Not a directory";
            return false;
        }
        made.push_back(path.ToUtf8());
        return true;
    }
    bool SetAutostart(bool, CString&) override { return true; }
};

}  // namespace mq::test
