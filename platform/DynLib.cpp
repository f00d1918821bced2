/*
 * Wraps one dlopen handle. Open closes any earlier handle before loading, and Symbol and SymbolOf
 * pass names through PlainName. The destructor leaves the library loaded until Close or
 * CloseHandle runs.
 */
#include "DynLib.h"

#include <dlfcn.h>

namespace mq {
namespace {

// A decorated Windows export name ("?GetPluginClass@@YAPAXXZ") names the plain C symbol.
std::string PlainName(const std::string& name) {
    // "?Foo@@YAXXZ" gives "Foo"; a name with nothing between "?" and "@@" is returned unchanged.
    if (name.size() > 1 && name[0] == '?') {
        const auto end = name.find("@@");
        if (end != std::string::npos && end > 1) return name.substr(1, end - 1);
    }
    return name;
}

}  // namespace

CDynamicLibrary::~CDynamicLibrary() = default;

bool CDynamicLibrary::Open(const std::string& absolutePath, std::string* error) {
    // A relative path fails before Close runs, so a library already open stays open.
    if (absolutePath.empty() || absolutePath[0] != '/') {
        if (error) *error = "not an absolute path: " + absolutePath;
        return false;
    }
    Close();
    // Clears any earlier message, so the dlerror text read below belongs to this dlopen.
    dlerror();
    m_handle = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* text = dlerror();
        if (error) *error = text ? text : "dlopen failed";
        return false;
    }
    return true;
}

void* CDynamicLibrary::Symbol(const std::string& name) const { return SymbolOf(m_handle, name); }

void CDynamicLibrary::Close() {
    CloseHandle(m_handle);
    m_handle = nullptr;
}

void* CDynamicLibrary::SymbolOf(void* handle, const std::string& name) {
    if (!handle || name.empty()) return nullptr;
    return dlsym(handle, PlainName(name).c_str());
}

void CDynamicLibrary::CloseHandle(void* handle) {
    if (handle) dlclose(handle);
}

}  // namespace mq
