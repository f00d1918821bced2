// Loading plug-ins: dlopen of an absolute path with RTLD_NOW | RTLD_LOCAL, dlsym, dlclose.
#pragma once

#include <string>

namespace mq {

class CDynamicLibrary {
public:
    CDynamicLibrary() = default;
    ~CDynamicLibrary();  // does NOT close the library: ownership is explicit (Close)
    CDynamicLibrary(const CDynamicLibrary&) = delete;
    CDynamicLibrary& operator=(const CDynamicLibrary&) = delete;

    // Refuses a relative path. `error` receives dlerror()'s text on failure.
    bool Open(const std::string& absolutePath, std::string* error = nullptr);
    // Looks a symbol up; the decorated export name "?GetPluginClass@@YAPAXXZ" maps to "GetPluginClass".
    void* Symbol(const std::string& name) const;
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }
    void* Handle() const { return m_handle; }
    // Takes ownership of the raw handle away from this object.
    void* Release() {
        void* h = m_handle;
        m_handle = nullptr;
        return h;
    }

    static void* SymbolOf(void* handle, const std::string& name);
    static void CloseHandle(void* handle);

private:
    void* m_handle = nullptr;
};

}  // namespace mq
